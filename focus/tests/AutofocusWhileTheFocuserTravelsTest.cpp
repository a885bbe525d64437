// What the autofocus window does while the focuser travels, in the program's
// own time: the real clock run faster, the camera's events on the library's
// own thread, and a focuser slow enough to be caught on its way. The window's
// position is checked against where the simulated sky's focuser stands.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "focus/frmAutofocus.h"
#include "focus/tests/AutofocusOnTheSimulators.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/sim/SimSky.h"
#include "testing/TestEnv.h"

using namespace zelmora;
using namespace zelmora::focus;
using namespace zelmora::focus::e2e;

namespace {

class AutofocusInItsOwnTime : public AutofocusEndToEnd {
protected:
    void SetUp() override {
        onTheProgramsOwnClock();
        AutofocusEndToEnd::SetUp();
    }

    // Steps a second the focuser travels: slow enough to be caught moving.
    static void slowDown(frmAutofocus* af, double stepsPerSecond) {
        auto cfg = simOf(af)->config();
        cfg.stepsPerSecond = stepsPerSecond;
        simOf(af)->setConfig(cfg);
    }
    static void click(frmAutofocus* af, const char* button) {
        auto* b = af->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        EXPECT_TRUE(b->isEnabled()) << button;
        b->click();
    }
    static QString progress(frmAutofocus* af) {
        return af->findChild<QLabel*>(QStringLiteral("lblProg1"))->text();
    }
    static QString shownPosition(frmAutofocus* af) {
        return af->findChild<QLineEdit*>(QStringLiteral("txtpos"))->text();
    }
    bool focuserStandsStill(frmAutofocus* af) {
        return passUntil([af] { return !af->focuser().moving(); }, kGenerousMs);
    }
    // What the window said while the focuser travelled, looked at until it
    // stood: how often it did not say that it waits for it.
    struct Watch {
        int looks = 0;
        int notSaid = 0;
        QString saidInstead;
        std::size_t framesTaken = 0;  // by the camera, when the focuser was last seen moving
    };
    Watch watchTheTravel(frmAutofocus* af) {
        Watch w;
        w.framesTaken = simrc::captures().size();
        const bool stood = passUntil(
            [&] {
                if (!simOf(af)->IsMoving()) return true;
                ++w.looks;
                w.framesTaken = simrc::captures().size();
                if (progress(af) != frmAutofocus::kWaitingForFocuserText) {
                    ++w.notSaid;
                    w.saidInstead = progress(af);
                }
                return false;
            },
            kGenerousMs);
        EXPECT_TRUE(stood) << "the focuser never stood still";
        return w;
    }
    // Every move was sent to a focuser that stood still.
    static void noMoveSentWhileMoving() {
        for (const auto& m : RecordingSimulator::moves)
            EXPECT_FALSE(m.whileMoving) << "Move(" << m.value << ") sent from " << m.from
                                        << " while the focuser still moved";
    }
};

// The relative focuser, whose position the window counts from the moves it
// sent: Stop while the run's move is under way waits for the focuser, says so,
// takes no move by hand meanwhile, and then shows where the focuser stands;
// the next move by hand counts from there.
TEST_F(AutofocusInItsOwnTime, ARelativeRunStoppedMidMoveShowsWhereTheFocuserStands) {
    constexpr int kOrigin = kBest + 1000;
    sim::SimSky& sky = sim::SimSky::instance();
    sky.setFocuserPosition(kOrigin);
    ASSERT_NO_FATAL_FAILURE(connectCameraAndPickStar());
    QPointer<frmAutofocus> af = openAutofocus(kRecRel);
    ASSERT_TRUE(af->focuser().linked());
    configure(af, true, 0);
    setText(af, "txtNoInterations", "3");
    setText(af, "txtNoImages", "1");
    setText(af, "txtMoveAmount", "900");
    slowDown(af, 100);  // a step of the run takes nine seconds
    // The relative focuser's truth, counted from where it stood at the link.
    const auto truth = [&] { return sky.focuserPosition() - kOrigin; };

    click(af, "cbStartAutoFocus");
    ASSERT_TRUE(passUntil([&] { return af->focuser().moving() && truth() <= -200; }, kGenerousMs))
        << "the run never moved the focuser";
    const int stoppedAt = truth();
    ASSERT_TRUE(simOf(af)->IsMoving());
    click(af, "cbStartAutoFocus");  // Stop, mid-move
    EXPECT_FALSE(af->running());
    EXPECT_EQ(af->findChild<QPushButton*>("cbStartAutoFocus")->text(), frmAutofocus::kStartCaption);

    // A move by hand at once, while the focuser still travels: refused, and said.
    setText(af, "txtMoveAmount", "100");
    EXPECT_EQ(progress(af), frmAutofocus::kWaitingForFocuserText);
    testenv::dialogs().expectMsgBox(frmAutofocus::kStillMovingText);
    click(af, "cbMoveIn");
    EXPECT_TRUE(testenv::dialogs().allUsed()) << "the move by hand was taken while it travelled";

    // While the focuser travels the window says that it waits for it.
    const Watch watch = watchTheTravel(af);
    EXPECT_GT(watch.looks, 0);
    EXPECT_EQ(watch.notSaid, 0) << "said instead: " << qPrintable(watch.saidInstead);
    ASSERT_TRUE(focuserStandsStill(af));
    std::printf("stopped at %d on the way to -900; stands at %d; the window shows %s\n", stoppedAt,
                truth(), qPrintable(shownPosition(af)));
    EXPECT_EQ(truth(), -900) << "the move under way was finished, not cut";
    EXPECT_EQ(af->GetFocuserPosition(), truth());
    EXPECT_EQ(shownPosition(af), QString::number(truth()));
    EXPECT_NE(progress(af), frmAutofocus::kWaitingForFocuserText);

    // The next move by hand counts from where the focuser stands.
    click(af, "cbMoveIn");
    ASSERT_TRUE(focuserStandsStill(af));
    EXPECT_EQ(truth(), -1000);
    EXPECT_EQ(af->GetFocuserPosition(), truth());
    EXPECT_EQ(shownPosition(af), QString::number(truth()));
    noMoveSentWhileMoving();
}

// Start AutoFocus while the focuser still travels, whatever set it going: the
// run waits until it stands, and says so meanwhile; no frame is taken on the
// way; the run's frames are charted where the focuser stood for them, and the
// run's own moves are sent, so that it runs to its end.
enum class Travel { AMoveByHand, TheOffersYes, AStoppedRunsMove };

class AutofocusStartedWhileTheFocuserTravels : public AutofocusInItsOwnTime,
                                               public ::testing::WithParamInterface<Travel> {};

TEST_P(AutofocusStartedWhileTheFocuserTravels, WaitsForItAndTakesNoFrameOnTheWay) {
    sim::SimSky& sky = sim::SimSky::instance();
    sky.setFocuserPosition(kBest);
    ASSERT_NO_FATAL_FAILURE(connectCameraAndPickStar());
    QPointer<frmAutofocus> af = openAutofocus(kRecAbs);
    ASSERT_TRUE(af->focuser().linked());
    configure(af, false, 0);  // outward, 450 a step
    setText(af, "txtNoInterations", "2");
    setText(af, "txtNoImages", "1");
    slowDown(af, 50);  // 450 steps take nine seconds

    // Where the move under way as Start is pressed takes the focuser.
    int target = 0;
    switch (GetParam()) {
        case Travel::AMoveByHand:
            setText(af, "txtMoveAmount", "900");
            click(af, "cbMoveOut");
            setText(af, "txtMoveAmount", QString::number(kStep));
            target = kBest + 900;
            break;
        case Travel::TheOffersYes:
            // From best focus out one step; the vote sends it back in.
            testenv::dialogs().expectMsgBox(
                QStringLiteral("Autofocus data collected. Move focuser to best focus position:"),
                platform::Msg::Yes);
            click(af, "cbStartAutoFocus");
            ASSERT_TRUE(passUntil([&] { return !af->running(); }, kGenerousMs));
            target = af->GetBestFocusPosition();
            ASSERT_EQ(target, kBest);
            break;
        case Travel::AStoppedRunsMove:
            click(af, "cbStartAutoFocus");
            ASSERT_TRUE(passUntil([&] { return af->focuser().moving(); }, kGenerousMs));
            click(af, "cbStartAutoFocus");  // Stop
            target = kBest + kStep;
            break;
    }
    ASSERT_TRUE(simOf(af)->IsMoving()) << "the focuser has stopped before Start";
    const std::size_t framesBefore = simrc::captures().size();

    testenv::dialogs().expectMsgBox(QStringLiteral("Autofocus data collected."), platform::Msg::No);
    click(af, "cbStartAutoFocus");
    EXPECT_TRUE(af->running());
    EXPECT_EQ(af->findChild<QPushButton*>("cbStartAutoFocus")->text(), frmAutofocus::kStopCaption);
    // Nobody moves the focuser under the run.
    for (const char* b : {"cbMoveIn", "cbMoveOut", "cbMoveTo"})
        EXPECT_FALSE(af->findChild<QPushButton*>(QLatin1String(b))->isEnabled()) << b;

    // While the focuser travels: the run says it waits, and no frame is taken.
    const Watch watch = watchTheTravel(af);
    EXPECT_GT(watch.looks, 0);
    EXPECT_EQ(watch.notSaid, 0) << "said instead: " << qPrintable(watch.saidInstead);
    EXPECT_EQ(watch.framesTaken, framesBefore) << "frames taken while it travelled";

    ASSERT_TRUE(passUntil([&] { return !af->running(); }, kGenerousMs));
    // Each frame was taken where the focuser stood for its row.
    std::vector<int> at;
    const auto frames = simrc::captures();
    for (std::size_t i = framesBefore; i < frames.size(); ++i)
        at.push_back(frames[i].focuserPosition);
    EXPECT_EQ(at, (std::vector<int>{target, target + kStep}));
    ASSERT_EQ(af->aIterationData().size(), 2u);
    EXPECT_EQ(af->aIterationData()[0].label, positionLabel(target));
    EXPECT_EQ(af->aIterationData()[1].label, positionLabel(target + kStep));
    EXPECT_FALSE(testenv::traceLines().contains(QStringLiteral("Focuser busy: move not sent")));
    noMoveSentWhileMoving();
    for (const char* b : {"cbMoveIn", "cbMoveOut", "cbMoveTo"})
        EXPECT_TRUE(af->findChild<QPushButton*>(QLatin1String(b))->isEnabled()) << b;
}

const char* const kTravelNames[] = {"AMoveByHand", "TheOffersYes", "AStoppedRunsMove"};

void PrintTo(Travel t, std::ostream* os) {
    *os << kTravelNames[int(t)];
}

std::string travelName(const ::testing::TestParamInfo<Travel>& info) {
    return kTravelNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Travels, AutofocusStartedWhileTheFocuserTravels,
                         ::testing::Values(Travel::AMoveByHand, Travel::TheOffersYes,
                                           Travel::AStoppedRunsMove),
                         travelName);

}  // namespace
