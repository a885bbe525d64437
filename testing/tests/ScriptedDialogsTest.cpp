#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/os/Dialogs.h"
#include "shell/ProgramState.h"
#include "shell/RunUnderWay.h"
#include "testing/TestEnv.h"

using namespace zelmora;
namespace Msg = platform::Msg;

// A handler that runs while a box is up may show a box of its own; each box
// gets the answer scripted for it.
TEST(ScriptedDialogsTest, ABoxShownWhileAnotherIsUpGetsItsOwnAnswer) {
    int inner = 0;
    bool flagWhileInnerUp = false;
    testenv::dialogs()
        .expectMsgBox("Stop the run?", Msg::Yes)
        .whileShowing(
            [&] { inner = platform::Dialogs::msgBox("Camera disconnected", Msg::OKCancel); })
        .expectMsgBox("Camera disconnected", Msg::Cancel)
        .whileShowing([&] { flagWhileInnerUp = state().bMsgBoxShowing; });

    EXPECT_EQ(platform::Dialogs::msgBox("Stop the run?", Msg::YesNo), Msg::Yes);
    EXPECT_EQ(inner, Msg::Cancel);
    EXPECT_TRUE(flagWhileInnerUp);
    EXPECT_TRUE(testenv::dialogs().allUsed());
    ASSERT_EQ(testenv::dialogs().shown().size(), 2u);
    EXPECT_EQ(testenv::dialogs().shown()[1].text, "Camera disconnected");
}

// A box that comes up while a run is under way fails the test that showed it,
// even an expected one; outside a run, or expected by name as the user's own
// while one goes on, it does not.
TEST(ScriptedDialogsTest, ABoxWhileARunIsUnderWayFailsTheTest) {
    const auto expectedDuringALongRun = [] {
        RunUnderWay run(QStringLiteral("a Long run"));
        testenv::dialogs().expectMsgBox("Com Port COM2");
        platform::Dialogs::msgBox("Com Port COM2: not available", Msg::Exclamation);
    };
    EXPECT_NONFATAL_FAILURE(expectedDuringALongRun(), "came up while a Long run was under way");
    const auto unexpectedDuringASequence = [] {
        RunUnderWay run(QStringLiteral("a sequence"));
        platform::Dialogs::msgBox("Frame 1 not taken", Msg::OKOnly);
    };
    EXPECT_NONFATAL_FAILURE(unexpectedDuringASequence(), "while a sequence was under way");

    {
        RunUnderWay run(QStringLiteral("folder monitoring"));
        testenv::dialogs().expectMsgBoxDuringRun("Passed: Port");
        EXPECT_EQ(platform::Dialogs::msgBox("Passed: Port 378h is ECP."), Msg::OK);
    }
    // Ended: the same box asks nothing of the guard.
    RunUnderWay ended(QStringLiteral("a Short run"));
    ended.end();
    testenv::dialogs().expectMsgBox("Passed: Port");
    EXPECT_EQ(platform::Dialogs::msgBox("Passed: Port 378h is ECP."), Msg::OK);
    EXPECT_TRUE(RunUnderWay::all().isEmpty());
    EXPECT_TRUE(testenv::dialogs().allUsed());
}

// Each run holds its place for as long as it lives, also when it is moved.
TEST(ScriptedDialogsTest, RunsUnderWayAreThoseStillHeld) {
    std::optional<RunUnderWay> sequence(std::in_place, QStringLiteral("a sequence"));
    RunUnderWay step(QStringLiteral("a Long run"));
    EXPECT_EQ(RunUnderWay::all(), (QStringList{"a sequence", "a Long run"}));
    RunUnderWay moved = std::move(step);
    EXPECT_FALSE(step.active());
    sequence.reset();
    EXPECT_EQ(RunUnderWay::all(), QStringList{"a Long run"});
    moved = RunUnderWay();
    EXPECT_TRUE(RunUnderWay::all().isEmpty());
}
