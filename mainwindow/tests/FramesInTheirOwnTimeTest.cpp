// Every frame the camera takes lands under its own name, in the program's own
// time: the real clock (run faster), the camera's events on the library's own
// thread and each picture coming some time after its shutter has closed. The
// user leaves, closes the camera's window or stops and starts again while the
// camera exposes; whatever the camera was firing lands, under the name of the
// frame that fired it, and nothing fires the camera once the user has left.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>

#include "camera/frmCameraControl.h"
#include "capture/frmCapture.h"
#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/sim/SimSky.h"
#include "platform/time/Clock.h"
#include "shell/AppPaths.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"
#include "vosquin/VosquinHost.h"

using namespace zelmora;

namespace {

const QString kCompleteLine = QStringLiteral("EVENT: frmCameraControl: Vosquin1_OnComplete: ");

class FramesInTheirOwnTime : public testenv::ProgramOnTheSimulators {
protected:
    void SetUp() override {
        onTheProgramsOwnClock();
        ProgramOnTheSimulators::SetUp();
    }

    // Pictures the camera handed to the program (each release here gives one).
    static int picturesHandedOver() {
        int n = 0;
        for (const QString& line : testenv::traceLines())
            if (line.startsWith(kCompleteLine) && !line.contains(QLatin1String("Error:"))) ++n;
        return n;
    }
    static bool traced(const QString& line) { return testenv::traceLines().contains(line); }
    static bool tracedStart(const QString& start) {
        for (const QString& line : testenv::traceLines())
            if (line.startsWith(start)) return true;
        return false;
    }

    void setTv(const char* tv) {
        camera::frmCameraControl* cam = cameraWindow();
        ASSERT_NE(cam, nullptr);
        cam->Vosquin1()->setTv(QString::fromLatin1(tv));
        deliver();
        ASSERT_EQ(cam->Vosquin1()->Tv(), QString::fromLatin1(tv));
    }
    capture::frmCapture* shortRun(const char* prefix, int frames) {
        capture::frmCapture* cap = captureWindow();
        if (!cap) return nullptr;
        cap->TabStrip1->setCurrentIndex(0);  // "Short"
        cap->txtObjPrefix->setText(QString::fromLatin1(prefix));
        cap->txtExpCount->setText(QString::number(frames));
        cap->txtLeadIn->setText(QStringLiteral("0"));
        cap->txtTimeBetween->setText(QStringLiteral("0"));
        click(cap, "cbExpStart");
        return cap;
    }
    capture::frmCapture* bulbRun(const char* prefix, int frames, int seconds) {
        capture::frmCapture* cap = captureWindow();
        if (!cap) return nullptr;
        cap->txtObjPrefix->setText(QString::fromLatin1(prefix));
        startLongRun(cap, frames, seconds);
        return cap;
    }
    // Stop on Image Capture; the run has ended at once.
    bool stopped(capture::frmCapture* cap) {
        click(cap, "cbExpStop");
        return passUntil([cap] { return !cap->runActive(); }, 2000);
    }
    // The run has ended (within two minutes), and what follows it has come.
    bool ranToItsEnd(capture::frmCapture* cap) {
        const bool ended = passUntil([cap] { return !cap->runActive(); }, 120'000);
        pass(3000);
        return ended;
    }

    // Application -> Exit; the program's time it took.
    qint64 exitTheProgram() {
        const qint64 from = platform::clock().monotonicMs();
        menu("mnuExit");
        EXPECT_FALSE(main->isVisible());
        EXPECT_TRUE(traced(QStringLiteral("Zelmora closed")));
        return platform::clock().monotonicMs() - from;
    }
};

// Continuous focusing at a 1 s interval: once Exit is chosen the camera is not
// fired again, Exit does not sit out a wait of its own, and the last frame's
// picture lands before the camera's session ends.
TEST_F(FramesInTheirOwnTime, ExitDuringContinuousFocusingFiresNothingMore) {
    connectToTheCamera();
    setTv("1/10");
    main->lbInterval()->setText(QStringLiteral("1"));
    toolbar(13);  // "Start Continuous Focus Capture"
    pass(3500);
    const int fired = simrc::callCount("RCCapture");
    ASSERT_GE(fired, 3);
    const qint64 took = exitTheProgram();
    EXPECT_EQ(simrc::callCount("RCCapture"), fired) << "the camera was fired after Exit";
    EXPECT_LT(took, 10'000);
    EXPECT_EQ(picturesHandedOver(), int(simrc::captures().size()));
    EXPECT_FALSE(tracedStart(QStringLiteral("Left with pictures still on their way")));
}

enum class Exposing { ShortFrame, SavedFocusFrame, BulbFrame };

class ExitWhileTheCameraExposes : public FramesInTheirOwnTime,
                                  public ::testing::WithParamInterface<Exposing> {};

// Exit while the camera exposes a frame: the program waits, saying so, for the
// picture the camera takes anyway, and it lands where its frame puts it.
TEST_P(ExitWhileTheCameraExposes, ThePictureLandsBeforeTheProgramEnds) {
    const QString focusImages = AppPaths::join(testenv::appDir(), QStringLiteral("FocusImages"));
    switch (GetParam()) {
        case Exposing::ShortFrame:
            connectToTheCamera();
            switchToCaptureMode();
            setTv("4''");
            ASSERT_NE(shortRun("M31", 1), nullptr);
            pass(2000);
            break;
        case Exposing::SavedFocusFrame:
            connectToTheCamera();
            setTv("4''");
            click(cameraWindow(), "chSaveFocus");
            ASSERT_TRUE(control<QCheckBox>(cameraWindow(), "chSaveFocus")->isChecked());
            toolbar(19);  // "Shutter Release"
            pass(2000);
            break;
        case Exposing::BulbFrame:
            captureOnTheSerialCable();
            ASSERT_NE(bulbRun("M31", 1, 20), nullptr);
            pass(5000);
            break;
    }
    ASSERT_FALSE(HasFatalFailure());
    // The camera exposes: a bulb frame is on record once the cable lets go.
    if (GetParam() == Exposing::BulbFrame)
        ASSERT_TRUE(sim::SimSky::instance().shutterOpen());
    else
        ASSERT_EQ(simrc::captures().size(), 1u);
    ASSERT_EQ(picturesHandedOver(), 0) << "Exit must come while the camera exposes";
    exitTheProgram();
    EXPECT_TRUE(
        tracedStart(QStringLiteral("Waiting for the pictures on their way from the camera")));
    EXPECT_EQ(picturesHandedOver(), 1);
    if (GetParam() == Exposing::SavedFocusFrame) {
        const QStringList kept =
            QDir(focusImages).entryList({QStringLiteral("*Focus.jpg")}, QDir::Files);
        EXPECT_TRUE(kept.size() >= 2 || (kept.size() == 1 && kept[0] != "Focus.jpg"))
            << kept.join(' ').toStdString();
    } else {
        EXPECT_EQ(filesIn(lights()).size(), 1) << filesIn(lights()).join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ExitWhileTheCameraExposes,
                         ::testing::Values(Exposing::ShortFrame, Exposing::SavedFocusFrame,
                                           Exposing::BulbFrame),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Exposing::ShortFrame:
                                     return "AShortFrame";
                                 case Exposing::SavedFocusFrame:
                                     return "AFocusFrameThatIsSaved";
                                 case Exposing::BulbFrame:
                                     return "ABulbFrame";
                             }
                             return "";
                         });

class ClosingCameraControl : public FramesInTheirOwnTime,
                             public ::testing::WithParamInterface<bool> {};

// Camera Control closed while a run's frame exposes: the run ends as a Stop
// would, Image Capture says why and shows the camera as it is, nothing more is
// fired or pressed, and the frame being exposed still lands.
TEST_P(ClosingCameraControl, EndsTheRunAndKeepsTheFrameBeingExposed) {
    const bool longRun = GetParam();
    int opened = 0;
    const int listener = sim::SimSky::instance().addShutterListener(
        [&opened](const sim::ShutterEvent& e) { opened += e.open ? 1 : 0; });
    capture::frmCapture* cap = nullptr;
    if (longRun) {
        captureOnTheSerialCable();
        // Named for its seconds: a frame cut short is named for those it had.
        captureWindow()->chkUseISO->setChecked(true);
        cap = bulbRun("M31", 3, 6);
    } else {
        connectToTheCamera();
        switchToCaptureMode();
        setTv("4''");
        cap = shortRun("M31", 3);
    }
    ASSERT_NE(cap, nullptr);
    pass(2000);
    ASSERT_TRUE(cap->runActive());
    // The camera exposes frame 1 (a bulb frame is on record once the cable lets go).
    if (longRun)
        ASSERT_TRUE(sim::SimSky::instance().shutterOpen());
    else
        ASSERT_EQ(simrc::captures().size(), 1u);
    frameOf(cameraWindow())->close();
    EXPECT_TRUE(passUntil([cap] { return !cap->runActive(); }, 3000)) << "the run went on";
    EXPECT_EQ(cap->lblRunNotice->text(),
              QStringLiteral("Stopped: the camera is no longer connected"));
    EXPECT_TRUE(cap->frConnectionStatus[0]->isVisible()) << "Image Capture still shows a camera";
    EXPECT_FALSE(cap->frConnectionStatus[1]->isVisible());
    pass(15'000);
    EXPECT_EQ(simrc::captures().size(), 1u);
    EXPECT_EQ(opened, longRun ? 1 : 0) << "the cable was pressed again";
    EXPECT_FALSE(windows().isLoaded(Win::frmCameraControl));
    EXPECT_EQ(picturesHandedOver(), 1);
    EXPECT_EQ(filesIn(lights()).size(), 1) << filesIn(lights()).join(' ').toStdString();
    if (longRun) {
        ASSERT_EQ(landedNames().size(), 1);
        EXPECT_TRUE(landedNames()[0].contains(QRegularExpression("^M31-2s-\\d+-1$")))
            << landedNames()[0].toStdString() << ": not named for the 2 s it was open";
    }
    sim::SimSky::instance().removeShutterListener(listener);
}

INSTANTIATE_TEST_SUITE_P(Runs, ClosingCameraControl, ::testing::Bool(), [](const auto& info) {
    return info.param ? "DuringALongRun" : "DuringAShortRun";
});

// A 30'' frame stopped while it exposes, and a 30 s bulb run started at once
// (the camera, still busy, ignores the cable): the stopped frame's picture is
// its own run's, and the bulb run, whose own picture never came, says so.
TEST_F(FramesInTheirOwnTime, APictureStillExposingIsNotTheNextFramesPicture) {
    captureOnTheSerialCable();
    setTv("30''");
    capture::frmCapture* cap = shortRun("A", 1);
    ASSERT_NE(cap, nullptr);
    pass(2000);
    ASSERT_TRUE(stopped(cap));
    bulbRun("B", 1, 30);
    ASSERT_TRUE(ranToItsEnd(cap));
    EXPECT_TRUE(traced(QStringLiteral("Frame 1 downloaded after the stop")));
    EXPECT_TRUE(cap->lblRunNotice->text().startsWith(QStringLiteral("Frames missing: 1 of 1")))
        << qPrintable(cap->lblRunNotice->text());
    EXPECT_EQ(landedNames(), QStringList{QStringLiteral("A-1")});
}

// A Short run stopped while its first frame exposes and another started at
// once, under a new prefix: the camera answers busy until the first frame is
// done; the new run waits for it, then takes all its frames, and every
// picture carries its own frame's name.
TEST_F(FramesInTheirOwnTime, ARunStartedWhileTheCameraIsBusyWaitsAndNamesItsOwnFrames) {
    connectToTheCamera();
    switchToCaptureMode();
    setTv("4''");
    capture::frmCapture* cap = shortRun("A", 10);
    ASSERT_NE(cap, nullptr);
    pass(1500);
    ASSERT_TRUE(stopped(cap));
    shortRun("B", 5);
    ASSERT_TRUE(ranToItsEnd(cap));
    EXPECT_FALSE(cap->lblRunNotice->text().contains(QStringLiteral("missing")))
        << qPrintable(cap->lblRunNotice->text());
    QStringList names = landedNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"A-1", "B-1", "B-2", "B-3", "B-4", "B-5"}));
}

// The control's own Release, refused by the camera (card full) while a run's
// frame exposes: the refusal is that click's, and the run's frame is taken.
TEST_F(FramesInTheirOwnTime, TheControlsOwnRefusedReleaseIsNotTheWaitingFramesFailure) {
    connectToTheCamera();
    switchToCaptureMode();
    setTv("4''");
    capture::frmCapture* cap = shortRun("M31", 1);
    ASSERT_NE(cap, nullptr);
    pass(1000);
    simrc::failCall("RCCapture", RC_COMP_CAMERA | RC_ERR_CARD_FULL);
    auto* own = control<QPushButton>(cameraWindow(), "cmdRelease");
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->isEnabled());
    own->click();
    ASSERT_TRUE(passUntil([cap] { return !cap->runActive(); }, 30'000));
    pass(2000);
    EXPECT_FALSE(cap->lblRunNotice->text().contains(QStringLiteral("not downloaded")))
        << qPrintable(cap->lblRunNotice->text());
    EXPECT_EQ(filesIn(lights()).size(), 1) << filesIn(lights()).join(' ').toStdString();
}

}  // namespace
