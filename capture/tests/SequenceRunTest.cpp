// A sequence without a window: a plan, the virtual clock, the exposure run it
// takes its frames with, a recording cable and a fake camera.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "capture/SequenceRun.h"
#include "capture/tests/RunFakes.h"
#include "shell/ProgramState.h"

using namespace zelmora;
using namespace zelmora::capture;
using namespace zelmora::capture::testing;
using Outcome = SequenceRun::StepResult::Outcome;

namespace {

class SequenceRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::enableTrace();
        notices.clear();
        started.clear();
        finished = 0;
        runner = true;
        camera = std::make_shared<DownloadingCamera>();
        camera->downloadMs = 500;
        camera->isConnected = true;
        camera->windowLoaded = true;
        camera->iso = "400";
        CameraLink::setInstance(camera);
        cable = std::make_shared<RecordingShutter>();
        ShutterCable::setInstance(cable);
        // The camera's picture follows each bulb frame.
        cable->onRelease = [this] { camera->deliverLater(); };
        run = std::make_unique<PlannedRun>(display);
        sequence = std::make_unique<SequenceRun>([this] { return runner ? run.get() : nullptr; });
        QObject::connect(sequence.get(), &SequenceRun::notice,
                         [this](const QString& text) { notices << text; });
        QObject::connect(sequence.get(), &SequenceRun::stepStarted,
                         [this](int number) { started << number; });
        QObject::connect(sequence.get(), &SequenceRun::finished, [this] { ++finished; });
    }
    void TearDown() override {
        sequence.reset();
        run.reset();
    }
    // A fresh sequence, run, camera and cable, for the next row of a table.
    void afresh() {
        TearDown();
        testenv::resetEnvironment();
        SetUp();
    }

    // A bulb step of list row and file line `number`.
    static SequenceStep bulb(int number, int count, int seconds, int delay, QString iso = {},
                             QString leftOut = {}) {
        SequenceStep s;
        s.number = s.line = number;
        s.count = count;
        s.seconds = seconds;
        s.delay = delay;
        s.iso = std::move(iso);
        s.leftOut = std::move(leftOut);
        return s;
    }
    // Bulb steps on the camera, their frames named "M31-" with seconds and ISO.
    static SequencePlan plan(std::vector<SequenceStep> steps) {
        SequencePlan p;
        p.steps = std::move(steps);
        p.run.leadIn = "0";
        p.run.picturesToPc = true;
        p.prefix = "M31";
        p.useIso = true;
        p.onItsCamera = true;
        return p;
    }
    void start(const SequencePlan& p) {
        cable->t0 = nowMs();
        ASSERT_TRUE(sequence->start(p));
    }
    QStringList presses() const { return cable->calls.filter("press"); }
    // Time passes a tenth of a second at a time: what the loop has been handed
    // between two timers is handled in its time.
    static void pass(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 100) testenv::vclock().advance(100);
    }

    NotingDisplay display;
    std::shared_ptr<DownloadingCamera> camera;
    std::shared_ptr<RecordingShutter> cable;
    std::unique_ptr<PlannedRun> run;
    std::unique_ptr<SequenceRun> sequence;
    bool runner = true;
    QStringList notices;
    QList<int> started;
    int finished = 0;
};

}  // namespace

// Step by step, as planned at Start: a step's ISO set and settled for 2 s, its
// frames named for their seconds and the camera's ISO, its delay also after
// its last frame but the sequence's last; a step left out at Start is not run
// and is named at the end; every frame of the plan is accounted for.
TEST_F(SequenceRunTest, TakesItsStepsAsPlannedAndAccountsForEveryFrame) {
    QStringList names;
    cable->onPress = [this, &names] { names << camera->fileName; };
    bool lastInStep1 = true;
    testenv::vclock().scheduleIn(1000, [&] { lastInStep1 = state().bLastSequenceStep; });
    start(plan({bulb(1, 2, 3, 5, "1600"), bulb(2, 0, 3, 5, {}, "a count of 0"), bulb(3, 1, 2, 4)}));
    pass(60'000);
    EXPECT_EQ(cable->calls.join(", ").toStdString(),
              "press 2000, release 5000, press 10500, release 13500, press 19000, release 21000");
    EXPECT_EQ(names, (QStringList{"M31-3s-1600-1", "M31-3s-1600-2", "M31-2s-1600-1"}));
    EXPECT_EQ(camera->calls.filter("setISO"), QStringList{"setISO 1600"});
    EXPECT_FALSE(lastInStep1);
    EXPECT_TRUE(state().bLastSequenceStep);
    EXPECT_EQ(started, (QList<int>{1, 3}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(sequence->end(), SequenceRun::End::Complete);
    std::vector<Outcome> outcomes;
    for (const auto& r : sequence->results()) outcomes.push_back(r.outcome);
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Run, Outcome::LeftOut, Outcome::Run}));
    EXPECT_EQ(sequence->framesPlanned(), 3);
    EXPECT_EQ(sequence->framesTaken(), 3);
    EXPECT_EQ(notices, QStringList{"Sequence ended: 3 of 3 frames taken. Left out at the start: "
                                   "line 2."});
    EXPECT_TRUE(runTrace().contains("Sequence: step 2 (line 2) left out: a count of 0"));
}

// A step the camera does not take as written (an ISO it keeps, a shutter speed
// it does not set) is skipped at once, said, and its frames counted missing.
TEST_F(SequenceRunTest, AStepTheCameraDoesNotTakeIsSkippedSaidAndCountedMissing) {
    struct Row {
        const char* what;
        bool shortSteps;
        SequenceStep second;
        const char* why;
    };
    SequenceStep speed = bulb(2, 2, 0, 0);
    speed.speed = "1''3";
    SequenceStep first = bulb(1, 1, 2, 0);
    const Row rows[] = {
        {"an ISO the camera does not offer", false, bulb(2, 2, 2, 0, "6400"),
         "the camera did not take ISO 6400"},
        {"a shutter speed the camera does not set", true, speed,
         "the camera did not take the shutter speed 1''3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        afresh();
        camera->isoNotOffered = {"6400"};
        camera->onSetTv = [this] {
            if (camera->tv == "1''3") camera->tv = "1/125";
        };
        SequencePlan p = plan({first, r.second, bulb(3, 1, 2, 0)});
        if (r.shortSteps)
            for (SequenceStep& s : p.steps) s.speed = s.number == 2 ? QString("1''3") : "1/125";
        p.shortSteps = r.shortSteps;
        start(p);
        pass(60'000);
        const QString skipped = QStringLiteral("Sequence: step 2 (line 2) skipped: %1.").arg(r.why);
        ASSERT_GE(notices.size(), 2);
        EXPECT_EQ(notices[0], skipped);
        EXPECT_EQ(notices.last(), QStringLiteral("Sequence ended: 2 of 4 frames taken, 2 missing. "
                                                 "Skipped: line 2 (%1).")
                                      .arg(r.why));
        EXPECT_EQ(started, (QList<int>{1, 2, 3}));
        EXPECT_EQ(presses().size() + camera->calls.count("Release"), 2);
        EXPECT_EQ(sequence->results()[1].outcome, Outcome::Skipped);
    }
}

// The camera going ends the sequence, whatever it was doing; nothing is
// pressed after it, and the end says why and what was taken.
TEST_F(SequenceRunTest, ItsCameraGoingEndsItAndNothingIsPressedAfter) {
    struct Row {
        const char* when;
        qint64 at;
        const char* presses;
        const char* notice;
    };
    // Step 1: ISO 800 settles 2 s, then three 5-s frames; step 2 after.
    const Row rows[] = {
        {"while its ISO settles", 1000, "",
         "Sequence stopped in step 1 of 2: the camera is no longer connected. 0 of 4 frames "
         "taken, 4 missing."},
        // The frame being exposed still lands, and is counted when it does.
        {"during a frame", 5000, "press 2000",
         "Sequence stopped in step 1 of 2: the camera is no longer connected. 0 of 4 frames "
         "taken, 4 missing. / Sequence stopped in step 1 of 2: the camera is no longer "
         "connected. 1 of 4 frames taken, 3 missing."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.when);
        afresh();
        // As Image Capture hears it: the camera is gone, and the run stops.
        testenv::vclock().scheduleIn(r.at, [this] {
            camera->isConnected = false;
            if (run->running()) run->stop(true);
        });
        start(plan({bulb(1, 3, 5, 0, "800"), bulb(2, 1, 5, 0)}));
        pass(120'000);
        EXPECT_EQ(presses().join(", ").toStdString(), r.presses);
        EXPECT_EQ(sequence->end(), SequenceRun::End::CameraGone);
        EXPECT_EQ(notices.join(" / ").toStdString(), r.notice);
        EXPECT_EQ(finished, 1);
    }
}

// "Only connect  to change ISO": each step with an ISO connects again to the
// camera chosen before, silently, puts it back in Bulb, sets the ISO and lets
// the camera go before the cable takes the step. A camera that cannot be
// connected again ends the sequence.
TEST_F(SequenceRunTest, ConnectingForAnIsoIsSilentAndTheCameraIsLetGoBeforeTheStep) {
    struct Row {
        const char* what;
        bool connects, window;
        const char* calls;
        const char* notice;
    };
    const Row rows[] = {
        {"the camera connects", true, true,
         "silent on, doconnect, silent off, setTv Bulb, setISO 800, Disconnect",
         "Sequence complete: 2 of 2 frames taken."},
        {"Camera Control was closed", true, false, "",
         "Sequence stopped in step 1 of 2: Camera Control was closed. 0 of 2 frames taken, 2 "
         "missing."},
        {"the camera does not connect", false, true, "silent on, doconnect, silent off",
         "Sequence stopped in step 1 of 2: the camera did not connect to set ISO 800. 0 of 2 "
         "frames taken, 2 missing."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        afresh();
        camera->isConnected = false;
        camera->connectsOnAsk = r.connects;
        camera->windowLoaded = r.window;
        SequencePlan p = plan({bulb(1, 1, 2, 0, "800"), bulb(2, 1, 2, 0)});
        p.connectForIso = true;
        p.onItsCamera = false;
        start(p);
        pass(120'000);
        EXPECT_EQ(camera->calls.join(", ").toStdString(), r.calls);
        EXPECT_EQ(notices.join(" / ").toStdString(), r.notice);
        EXPECT_EQ(presses().size(), r.connects && r.window ? 2 : 0);
        EXPECT_FALSE(camera->isConnected);
    }
}

// Cancel: a step waiting for its ISO ends at once; a frame stopped in its
// download wait is counted when its picture lands after the end, and the end
// is said again with it.
TEST_F(SequenceRunTest, CancelEndsItAndAPictureLandingAfterIsCounted) {
    camera->downloadMs = 3000;
    testenv::vclock().scheduleIn(3000, [this] { sequence->cancel(); });  // in the download wait
    start(plan({bulb(1, 2, 2, 0), bulb(2, 1, 2, 0)}));
    pass(30'000);
    EXPECT_EQ(presses().size(), 1);
    EXPECT_EQ(sequence->end(), SequenceRun::End::Cancelled);
    EXPECT_EQ(notices.join(" / ").toStdString(),
              "Sequence cancelled in step 1 of 2: 0 of 3 frames taken, 3 missing. / Sequence "
              "cancelled in step 1 of 2: 1 of 3 frames taken, 2 missing.");

    afresh();
    testenv::vclock().scheduleIn(1000, [this] { sequence->cancel(); });  // while ISO 800 settles
    start(plan({bulb(1, 1, 2, 0, "800")}));
    EXPECT_TRUE(sequence->running());
    pass(1000);
    EXPECT_FALSE(sequence->running());
    pass(30'000);
    EXPECT_TRUE(presses().isEmpty());
    EXPECT_EQ(notices.join(" / ").toStdString(),
              "Sequence cancelled in step 1 of 1: 0 of 1 frames taken, 1 missing.");
}

// Stopped in a frame's download wait as its window closes (the sequence goes
// on alone), or as Image Capture closes (the run that took the frame goes
// too): the picture that lands after the end is counted and said all the same,
// and a sequence on its own is deleted once no picture is on its way.
TEST_F(SequenceRunTest, ItsAccountOutlivesItsWindowAndTheRunThatTookTheFrame) {
    for (const bool runGoes : {false, true}) {
        SCOPED_TRACE(runGoes ? "Image Capture closed" : "Exposure Sequencing closed");
        if (runGoes) afresh();
        camera->downloadMs = 3000;
        QPointer<SequenceRun> alone;
        testenv::vclock().scheduleIn(3000, [&] {
            if (runGoes) {
                // As Image Capture's close: Stop, then the window goes once its run has.
                runner = false;
                run->stop(true);
                testenv::vclock().scheduleIn(500, [this] { run.reset(); });
            } else {
                alone = sequence.release();
                alone->cancel();
                alone->goOnAlone();
            }
        });
        start(plan({bulb(1, 2, 2, 0), bulb(2, 1, 2, 0)}));
        pass(30'000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(presses().size(), 1);
        const QString end = runGoes ? "Sequence stopped in step 1 of 2: Image Capture was closed. "
                                    : "Sequence cancelled in step 1 of 2: ";
        EXPECT_EQ(notices.join(" / ").toStdString(), (end + "0 of 3 frames taken, 3 missing. / " +
                                                      end + "1 of 3 frames taken, 2 missing.")
                                                         .toStdString());
        EXPECT_FALSE(alone) << "the sequence on its own outlived its account";
    }
}

// Without a run to take its steps (Image Capture closed between them), the
// sequence ends and says why.
TEST_F(SequenceRunTest, WithoutARunToTakeItsStepsItEnds) {
    QObject::connect(run.get(), &PlannedRun::finished, [this] { runner = false; });
    start(plan({bulb(1, 1, 2, 0), bulb(2, 1, 2, 0)}));
    pass(30'000);
    EXPECT_EQ(presses().size(), 1);
    EXPECT_EQ(sequence->end(), SequenceRun::End::CaptureGone);
    EXPECT_EQ(notices.join(" / ").toStdString(),
              "Sequence stopped in step 1 of 2: Image Capture was closed. 1 of 2 frames taken, 1 "
              "missing.");
}
