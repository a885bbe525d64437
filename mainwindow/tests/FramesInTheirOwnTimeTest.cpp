// Every frame the camera takes lands under its own name, in the program's own
// time: the real clock (run faster), the camera's events on the library's own
// thread and each picture coming some time after its shutter has closed. The
// user leaves, closes the camera's window or stops and starts again while the
// camera exposes; whatever the camera was firing lands, under the name of the
// frame that fired it, and nothing fires the camera once the user has left.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QWindow>
#include <optional>
#include <tuple>

#include "camera/frmCameraControl.h"
#include "capture/frmAutomate.h"
#include "capture/frmCapture.h"
#include "focus/frmAutofocus.h"
#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "mainwindow/tests/WaysToBegin.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/sim/SimSky.h"
#include "platform/time/Clock.h"
#include "shell/AppPaths.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"
#include "testing/WhatHappened.h"
#include "vosquin/VosquinHost.h"

using namespace zelmora;
namespace Msg = zelmora::platform::Msg;

namespace {

class FramesInTheirOwnTime : public testenv::ProgramOnTheSimulators {
protected:
    void SetUp() override {
        onTheProgramsOwnClock();
        ProgramOnTheSimulators::SetUp();
    }

    static qint64 now() { return platform::clock().monotonicMs(); }
    static bool traced(const QString& line) { return testenv::traceLines().contains(line); }

    capture::frmCapture* bulbRun(const char* prefix, int frames, int seconds) {
        capture::frmCapture* cap = captureWindow();
        if (!cap) return nullptr;
        cap->txtObjPrefix->setText(QString::fromLatin1(prefix));
        startLongRun(cap, frames, seconds);
        return cap;
    }
    // Stop on Image Capture; the run ends at its next look at the clock.
    bool stopped(capture::frmCapture* cap) {
        click(cap, "cbExpStop");
        return passUntil([cap] { return !cap->runActive(); }, kGenerousMs);
    }
    // The run has ended, and what follows it has come: the camera has
    // answered every exposure it began, and the program has handled it.
    bool ranToItsEnd(capture::frmCapture* cap) {
        const bool ended =
            passUntil([cap] { return !cap->runActive() && everyExposureAnswered(); }, kGenerousMs);
        settle();
        return ended;
    }
    // Until the frame begun `since` (program clock, -1: not yet) has been
    // exposing for a second.
    bool exposingForASecond(const std::function<qint64()>& since) {
        return passUntil(
            [&since] {
                const qint64 began = since();
                return began >= 0 && now() >= began + 1000;
            },
            kGenerousMs);
    }
    // When the camera began its n-th exposure (-1: not yet).
    static qint64 cameraExposureBegan(std::size_t n) {
        const std::vector<simrc::CaptureRecord> all = simrc::captures();
        return all.size() >= n ? all[n - 1].beganMs : -1;
    }

    // Application -> Exit.
    void exitTheProgram() {
        exitBeganMs_ = now();
        menu("mnuExit");
        exitEndedMs_ = now();
        EXPECT_FALSE(main->isVisible());
        EXPECT_TRUE(traced(QStringLiteral("Zelmora closed")));
    }
    // Exit sat out no wait of its own: none of the waits it ran for events
    // lasted its whole time (its short sleeps are its looks at the pictures
    // still to come), and it neither gave up on a picture nor left one behind.
    void expectExitSatOutNoWait() {
        for (const testenv::RecordingClock::Wait& w :
             clockRecord->waitsBegunBetween(exitBeganMs_, exitEndedMs_))
            EXPECT_FALSE(w.pumped && w.ranOut) << "Exit sat out a wait of " << w.askedMs << " ms";
        EXPECT_FALSE(tracedStart(QStringLiteral("A frame's picture did not come in its time")));
        EXPECT_FALSE(tracedStart(QStringLiteral("Left with pictures still on their way")));
    }

    // A bulb frame cut short lands as `prefix`-<seconds>s-<ISO>-`k`, named for
    // the seconds its shutter was open: asked for at `askedMs`, ended at
    // `endedMs`, its press the first on the shutter's record.
    static void expectNamedForItsSeconds(const QString& name, const QString& prefix, int k,
                                         const testenv::ShutterRecord& shutter, qint64 askedMs,
                                         qint64 endedMs) {
        const QRegularExpressionMatch m =
            QRegularExpression(u'^' + QRegularExpression::escape(prefix) +
                               QStringLiteral("-(\\d+)s-\\d+-") + QString::number(k) + u'$')
                .match(name);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        EXPECT_TRUE(shutter.maybeNamedFor(m.captured(1).toInt(), 0, askedMs, endedMs))
            << name.toStdString() << ": asked for at " << askedMs << " ms, pressed at "
            << shutter.opened.value(0) << ", ended at " << endedMs << ", let go at "
            << shutter.closed.value(0);
    }

    qint64 exitBeganMs_ = 0, exitEndedMs_ = 0;
};

// Continuous focusing at a 1 s interval: once Exit is chosen the camera is not
// fired again, Exit does not sit out a wait of its own, and the last frame's
// picture lands before the camera's session ends.
TEST_F(FramesInTheirOwnTime, ExitDuringContinuousFocusingFiresNothingMore) {
    connectToTheCamera();
    setTv("1/10");
    main->lbInterval()->setText(QStringLiteral("1"));
    toolbar(13);  // "Start Continuous Focus Capture"
    ASSERT_TRUE(passUntil([] { return simrc::callCount("RCCapture") >= 3; }, kGenerousMs));
    const int fired = simrc::callCount("RCCapture");
    exitTheProgram();
    EXPECT_EQ(simrc::callCount("RCCapture"), fired) << "the camera was fired after Exit";
    expectExitSatOutNoWait();
    EXPECT_EQ(picturesHandedOver(), int(simrc::captures().size()));
}

enum class Exposing { ShortFrame, SavedFocusFrame, BulbFrame };

class ExitWhileTheCameraExposes : public FramesInTheirOwnTime,
                                  public ::testing::WithParamInterface<Exposing> {};

// Exit while the camera exposes a frame: the program waits, saying so, for the
// picture the camera takes anyway, and it lands where its frame puts it.
TEST_P(ExitWhileTheCameraExposes, ThePictureLandsBeforeTheProgramEnds) {
    const QString focusImages = AppPaths::join(testenv::appDir(), QStringLiteral("FocusImages"));
    testenv::ShutterRecord shutter;
    switch (GetParam()) {
        case Exposing::ShortFrame:
            connectToTheCamera();
            switchToCaptureMode();
            setTv("4''");
            ASSERT_NE(shortRun("M31", 1), nullptr);
            break;
        case Exposing::SavedFocusFrame:
            connectToTheCamera();
            setTv("4''");
            click(cameraWindow(), "chSaveFocus");
            ASSERT_TRUE(control<QCheckBox>(cameraWindow(), "chSaveFocus")->isChecked());
            toolbar(19);  // "Shutter Release"
            break;
        case Exposing::BulbFrame:
            captureOnTheSerialCable();
            ASSERT_NE(bulbRun("M31", 1, 20), nullptr);
            break;
    }
    ASSERT_FALSE(HasFatalFailure());
    // The camera has been exposing the frame for a second (a bulb frame is on
    // the camera's record only once the cable lets go).
    if (GetParam() == Exposing::BulbFrame) {
        ASSERT_TRUE(exposingForASecond([&] { return shutter.presses() ? shutter.opened[0] : -1; }));
        ASSERT_TRUE(sim::SimSky::instance().shutterOpen());
    } else {
        ASSERT_TRUE(exposingForASecond([] { return cameraExposureBegan(1); }));
    }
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
    testenv::ShutterRecord shutter;
    capture::frmCapture* cap = nullptr;
    qint64 askedMs = 0;
    if (longRun) {
        captureOnTheSerialCable();
        // Named for its seconds: a frame cut short is named for those it had.
        captureWindow()->chkUseISO->setChecked(true);
        askedMs = now();
        cap = bulbRun("M31", 3, 60);
    } else {
        connectToTheCamera();
        switchToCaptureMode();
        setTv("4''");
        cap = shortRun("M31", 3);
    }
    ASSERT_NE(cap, nullptr);
    // Frames begun: pressed on the cable, or fired on the camera.
    const auto begun = [&] { return longRun ? shutter.presses() : int(simrc::captures().size()); };
    // The camera has been exposing frame 1 for a second (a bulb frame is on
    // the camera's record only once the cable lets go).
    if (longRun)
        ASSERT_TRUE(exposingForASecond([&] { return shutter.presses() ? shutter.opened[0] : -1; }));
    else
        ASSERT_TRUE(exposingForASecond([] { return cameraExposureBegan(1); }));
    ASSERT_TRUE(cap->runActive());
    ASSERT_EQ(begun(), 1);
    ASSERT_EQ(picturesHandedOver(), 0) << "the close must come while frame 1 is exposed";
    const qint64 endedMs = now();
    frameOf(cameraWindow())->close();
    // The run ends before it begins another frame.
    passUntil([&] { return !cap->runActive() || begun() > 1; }, kGenerousMs);
    EXPECT_FALSE(cap->runActive()) << "the run went on";
    EXPECT_EQ(cap->lblRunNotice->text(),
              QStringLiteral("Stopped: the camera is no longer connected"));
    EXPECT_TRUE(cap->frConnectionStatus[0]->isVisible()) << "Image Capture still shows a camera";
    EXPECT_FALSE(cap->frConnectionStatus[1]->isVisible());
    // The frame being exposed lands, and the window goes once it has.
    EXPECT_TRUE(passUntil(
        [] { return picturesHandedOver() == 1 && !windows().isLoaded(Win::frmCameraControl); },
        kGenerousMs));
    pass(15'000);  // in which nothing more may be fired or pressed
    EXPECT_EQ(simrc::captures().size(), 1u);
    EXPECT_EQ(shutter.presses(), longRun ? 1 : 0) << "the cable was pressed again";
    EXPECT_FALSE(windows().isLoaded(Win::frmCameraControl));
    EXPECT_EQ(picturesHandedOver(), 1);
    EXPECT_EQ(filesIn(lights()).size(), 1) << filesIn(lights()).join(' ').toStdString();
    if (longRun) {
        ASSERT_EQ(landedNames().size(), 1);
        ASSERT_LT(shutter.heldMs(0), 59'000) << "the frame was not cut short";
        expectNamedForItsSeconds(landedNames()[0], QStringLiteral("M31"), 1, shutter, askedMs,
                                 endedMs);
    }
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
    ASSERT_TRUE(passUntil([] { return simrc::captures().size() == 1; }, kGenerousMs));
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
    ASSERT_TRUE(passUntil([] { return simrc::captures().size() == 1; }, kGenerousMs));
    ASSERT_EQ(picturesHandedOver(), 0) << "the stop must come while frame 1 is exposed";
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
    ASSERT_TRUE(passUntil([] { return simrc::captures().size() == 1; }, kGenerousMs));
    ASSERT_EQ(picturesHandedOver(), 0) << "the click must come while the run's frame is exposed";
    simrc::failCall("RCCapture", RC_COMP_CAMERA | RC_ERR_CARD_FULL);
    auto* own = control<QPushButton>(cameraWindow(), "cmdRelease");
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->isEnabled());
    own->click();
    ASSERT_TRUE(ranToItsEnd(cap));
    EXPECT_FALSE(cap->lblRunNotice->text().contains(QStringLiteral("not downloaded")))
        << qPrintable(cap->lblRunNotice->text());
    EXPECT_EQ(filesIn(lights()).size(), 1) << filesIn(lights()).join(' ').toStdString();
}

// Disconnect during a Short run's 4'' frame: Camera Control waits for the
// picture, saying so all the while, and then disconnects; connected again, the
// status bar shows the camera as it is and the next frame takes the next number.
TEST_F(FramesInTheirOwnTime, DisconnectWaitsForTheFrameAndSpendsNoNumber) {
    connectToTheCamera();
    switchToCaptureMode();
    setTv("4''");
    // The picture stays on the camera until the test lets it come: the wait
    // lasts for as long as the test looks at it.
    simrc::holdPictures(true);
    capture::frmCapture* cap = shortRun("A", 1);
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(passUntil([] { return simrc::captures().size() == 1; }, kGenerousMs));
    // What the status line says while Disconnect waits: at every pass of the
    // program's loop and every slice of the test's from the moment the wait
    // begins until the picture comes.
    const auto waiting = [] {
        return tracedStart(
            QStringLiteral("The camera is let go of once the last picture has come"));
    };
    testenv::Readings line([this] { return main->statusPanel(1)->text(); });
    platform::setEventPassListener([&] {
        if (waiting()) line.read();
    });
    click(cameraWindow(), "cmdDisconnect");
    ASSERT_TRUE(passUntil(waiting, kGenerousMs)) << "Disconnect did not wait for the frame";
    passUntil(
        [&] {
            line.read();
            return false;
        },
        1000);
    ASSERT_TRUE(cameraWindow()->Vosquin1()->Connected()) << "Disconnect did not wait for the frame";
    platform::setEventPassListener({});
    letThePicturesCome();
    ASSERT_TRUE(passUntil([this] { return !cameraWindow()->Vosquin1()->Connected(); }, kGenerousMs))
        << "Disconnect did not disconnect";
    EXPECT_EQ(picturesHandedOver(), 1);
    EXPECT_EQ(line.seen, QStringList{camera::frmCameraControl::kLastPictureText});
    EXPECT_EQ(cap->lblRunNotice->text(), capture::frmCapture::kCameraGoneText);
    pass(3000);
    testenv::dialogs().expectChoice(QStringLiteral("Communication setting"), 0);
    click(cameraWindow(), "cmdConnect");
    deliver();
    ASSERT_TRUE(oMainCamera()->connected());
    EXPECT_NE(main->statusPanel(1)->text(), QStringLiteral("Taking Picture"));
    shortRun("B", 1);
    ASSERT_TRUE(ranToItsEnd(cap));
    EXPECT_EQ(filesIn(lights()), (QStringList{"A-10001.JPG", "B-10002.JPG"}));
}

// The toolbar's camera button says "Disconnect from Camera" while a camera is
// connected: pressed during a Short frame it disconnects, once the frame has
// landed.
TEST_F(FramesInTheirOwnTime, TheToolbarsCameraButtonDisconnectsAsItSays) {
    connectToTheCamera();
    switchToCaptureMode();
    setTv("4''");
    ASSERT_EQ(main->button(17)->toolTip(), QStringLiteral("Disconnect from Camera"));
    capture::frmCapture* cap = shortRun("A", 2);
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(passUntil([] { return simrc::captures().size() == 1; }, kGenerousMs));
    ASSERT_EQ(picturesHandedOver(), 0) << "the button must be pressed while frame 1 is exposed";
    toolbar(17);
    EXPECT_TRUE(passUntil([this] { return !cameraWindow()->Vosquin1()->Connected(); }, kGenerousMs))
        << "the camera is still connected";
    pass(3000);  // in which nothing more may be fired
    EXPECT_EQ(landedNames(), QStringList{QStringLiteral("A-1")});
    EXPECT_EQ(simrc::captures().size(), 1u);
    EXPECT_EQ(main->button(17)->toolTip(), QStringLiteral("Connect to Camera"));
}

// Continuous focusing ends with a Disconnect: connected again, nothing is
// fired until the user starts it again.
TEST_F(FramesInTheirOwnTime, ContinuousFocusingEndsWithADisconnect) {
    connectToTheCamera();
    setTv("1/10");
    main->lbInterval()->setText(QStringLiteral("2"));
    toolbar(13);  // "Start Continuous Focus Capture"
    ASSERT_TRUE(passUntil([] { return simrc::callCount("RCCapture") >= 2; }, kGenerousMs));
    click(cameraWindow(), "cmdDisconnect");
    ASSERT_TRUE(
        passUntil([this] { return !cameraWindow()->Vosquin1()->Connected(); }, kGenerousMs));
    EXPECT_FALSE(cameraWindow()->model().bContinuousFocus());
    EXPECT_FALSE(main->button(15)->isEnabled()) << "Stop is still on";
    pass(5000);
    EXPECT_FALSE(
        traced(QStringLiteral("Release refused: ") + camera::CameraControlModel::kNotReadyText))
        << "the loop went on without a camera";
    testenv::dialogs().expectChoice(QStringLiteral("Communication setting"), 0);
    click(cameraWindow(), "cmdConnect");
    deliver();
    const int fired = simrc::callCount("RCCapture");
    pass(6000);
    EXPECT_EQ(simrc::callCount("RCCapture"), fired) << "the old loop fired the camera again";
}

// A frame released by hand in capture mode (Camera Control's own Release
// after a 3 s bulb run, the toolbar's Shutter Release after a 4'' Short run)
// names its picture for the camera's own shutter speed and ISO, not for the
// last run's.
TEST_F(FramesInTheirOwnTime, AFrameReleasedByHandIsNamedForItsOwnExposure) {
    for (const bool toolbarRelease : {false, true}) {
        SCOPED_TRACE(toolbarRelease ? "the toolbar's Shutter Release" : "Camera Control's Release");
        if (toolbarRelease) {
            TearDown();
            testenv::resetEnvironment();
            SetUp();
        }
        capture::frmCapture* cap = captureOnTheSerialCable();
        ASSERT_NE(cap, nullptr);
        cap->chkUseISO->setChecked(true);
        if (toolbarRelease) {
            setTv("4''");
            shortRun("M31", 1);
        } else {
            bulbRun("M31", 1, 3);
        }
        ASSERT_TRUE(ranToItsEnd(cap));
        const QStringList run = landedNames();
        ASSERT_EQ(run.size(), 1);
        ASSERT_TRUE(run[0].startsWith(toolbarRelease ? "M31-4s-" : "M31-3s-"))
            << run[0].toStdString();
        setTv("1/100");
        cameraWindow()->Vosquin1()->setISO(QStringLiteral("1600"));
        deliver();
        if (toolbarRelease)
            toolbar(19);  // "Shutter Release"
        else
            click(cameraWindow(), "cmdRelease");
        ASSERT_TRUE(passUntil([] { return picturesHandedOver() == 2; }, kGenerousMs));
        settle();
        EXPECT_EQ(landedNames(), (QStringList{QStringLiteral("M31-0.01s-1600-1"), run[0]}));
    }
}

// After a run that keeps its pictures on the camera's card (their thumbnails
// in the application folder's Thumbs), Camera Control's own Release, with
// Image Capture's pictures to the PC again, lands in the capture folder, and
// Camera Control's save folder shows it.
TEST_F(FramesInTheirOwnTime, AfterARunToTheCardCameraControlsReleaseLandsInTheCaptureFolder) {
    connectToTheCamera();
    switchToCaptureMode();
    setTv("1/10");
    capture::frmCapture* cap = captureWindow();
    cap->chPictoCam->setChecked(true);
    shortRun("M31", 1);
    ASSERT_TRUE(ranToItsEnd(cap));
    ASSERT_TRUE(cameraWindow()->Vosquin1()->SavePath().contains(QStringLiteral("Thumbs")));
    cap->chPictoPC->setChecked(true);
    click(cameraWindow(), "cmdRelease");
    ASSERT_TRUE(passUntil([] { return picturesHandedOver() == 2; }, kGenerousMs));
    settle();
    EXPECT_EQ(filesIn(lights()).size(), 1) << filesIn(lights()).join(' ').toStdString();
    EXPECT_EQ(QDir(cameraWindow()->Vosquin1()->SavePath()).absolutePath(), lights());
    EXPECT_EQ(picturesHandedOver(), 2);
}

// A 30'' Short frame A is stopped as it exposes; a bulb run B is started and
// pressed while the camera is still busy with A (it ignores the press), and
// stopped late in A's exposure, before its shutter closes; a 1 s bulb run C
// starts once the camera is free. C's picture is C's, and B's ignored press
// is said as such.
TEST_F(FramesInTheirOwnTime, ACablePressTheCameraIgnoredGetsNoPicture) {
    captureOnTheSerialCable();
    setTv("30''");
    testenv::ShutterRecord shutter;
    capture::frmCapture* cap = shortRun("A", 1);
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(passUntil([] { return simrc::captures().size() == 1; }, kGenerousMs));
    // The camera's 30'' lasts 32 s.
    const qint64 aCloses = simrc::captures()[0].beganMs + simrc::captures()[0].exposureMs;
    ASSERT_TRUE(stopped(cap));
    bulbRun("B", 1, 60);
    ASSERT_TRUE(passUntil([&] { return shutter.presses() == 1; }, kGenerousMs));
    passUntil([aCloses] { return now() >= aCloses - 10'000; }, kGenerousMs);
    ASSERT_EQ(picturesHandedOver(), 0);
    ASSERT_TRUE(stopped(cap));
    // B was pressed and let go while the camera exposed A, by the shutter's record.
    ASSERT_EQ(shutter.closed.size(), 1);
    ASSERT_LT(shutter.closed[0], aCloses) << "B was let go after A's shutter closed";
    ASSERT_TRUE(passUntil([] { return picturesHandedOver() == 1; }, kGenerousMs))
        << "A's picture did not come";
    bulbRun("C", 1, 1);
    ASSERT_TRUE(ranToItsEnd(cap));
    EXPECT_FALSE(cap->lblRunNotice->text().contains(QStringLiteral("missing")))
        << qPrintable(cap->lblRunNotice->text());
    EXPECT_EQ(cap->lblExpTaken->text(), QStringLiteral("Exposures Taken:1"));
    EXPECT_EQ(landedNames(), (QStringList{"A-1", "C-1"}));
    EXPECT_TRUE(tracedStart(QStringLiteral("Frame 1 not taken: the camera ignored the press")))
        << "B's ignored press was not said";
}

enum class FolderGoes { Deleted, ReplacedByAFile };

class ACaptureFolderThatGoes : public FramesInTheirOwnTime,
                               public ::testing::WithParamInterface<FolderGoes> {};

// The capture folder goes during a run: the pictures after it are written
// where the user can find them, the folder made again or, when it cannot be,
// the application folder, and Image Capture says where.
TEST_P(ACaptureFolderThatGoes, LosesNoPicture) {
    connectToTheCamera();
    switchToCaptureMode();
    setTv("1/10");
    const bool remade = GetParam() == FolderGoes::Deleted;
    // The folder goes as soon as the first picture has landed.
    bool gone = false;
    int landedBefore = 0;
    atTheFirstPassWhere([] { return picturesHandedOver() >= 1; },
                        [&] {
                            landedBefore = picturesHandedOver();
                            ASSERT_TRUE(QDir(lights()).removeRecursively());
                            if (!remade) {
                                QFile blocker(lights());
                                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                            }
                        },
                        gone);
    capture::frmCapture* cap = shortRun("A", 3);
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(ranToItsEnd(cap));
    ASSERT_TRUE(gone);
    ASSERT_LT(landedBefore, 3) << "the folder must go while the run goes on";
    EXPECT_FALSE(cap->lblRunNotice->text().contains(QStringLiteral("missing")))
        << qPrintable(cap->lblRunNotice->text());
    EXPECT_EQ(cap->lblExpTaken->text(), QStringLiteral("Exposures Taken:3"));
    const QString where = remade ? lights() : testenv::appDir();
    const QStringList landed =
        QDir(where).entryList({QStringLiteral("A-*.JPG")}, QDir::Files, QDir::Name);
    // Every picture that came after the folder went.
    QStringList after;
    for (int k = landedBefore + 1; k <= 3; ++k)
        after << QStringLiteral("A-%1%2.JPG").arg(k).arg(k, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(landed, after);
    // Where Image Capture says its pictures go, or in a notice that says where.
    const QString says = remade ? cap->lblSaveTarget->text() : cap->lblRunNotice->text();
    EXPECT_TRUE(says.contains(where)) << "Image Capture does not say where: " << qPrintable(says);
}

INSTANTIATE_TEST_SUITE_P(Folders, ACaptureFolderThatGoes,
                         ::testing::Values(FolderGoes::Deleted, FolderGoes::ReplacedByAFile),
                         [](const auto& info) {
                             return info.param == FolderGoes::Deleted ? "Deleted"
                                                                      : "ReplacedByAFile";
                         });

// A folder chosen with Browse that the program cannot write into is not
// taken: the box says so, and the folder in use stays.
TEST_F(FramesInTheirOwnTime, AFolderThatCannotBeWrittenIsNotTakenAtBrowse) {
    connectToTheCamera();
    switchToCaptureMode();
    capture::frmCapture* cap = captureWindow();
    testenv::dialogs().expectFolder(QStringLiteral("/proc"));
    testenv::dialogs().expectMsgBox(QStringLiteral("cannot be written"));
    click(cap, "cmdBrowse");
    EXPECT_EQ(cap->txtDirectory->text(), lights());
}

// A second Exit (the close box) while Exit waits for the frame being exposed
// is ignored: the window stays on show with its waiting line until the
// picture has landed and the program ends.
TEST_F(FramesInTheirOwnTime, ASecondExitWhileExitWaitsKeepsTheWindowAndItsLine) {
    connectToTheCamera();
    switchToCaptureMode();
    setTv("4''");
    // The picture stays on the camera until the test lets it come: Exit waits
    // for it for as long as the test looks.
    simrc::holdPictures(true);
    ASSERT_NE(shortRun("M31", 1), nullptr);
    ASSERT_TRUE(passUntil([] { return simrc::captures().size() == 1; }, kGenerousMs));
    testenv::Readings line([this] { return main->statusPanel(1)->text(); });
    bool secondSent = false, secondHandled = false, looked = false, shownAfterTheSecond = false;
    // At each pass of Exit's wait for the picture: the line is read; the
    // second Exit comes at the first; once it has been handled the window is
    // looked at, and then the picture comes.
    platform::setEventPassListener([&] {
        if (looked ||
            !tracedStart(QStringLiteral("Waiting for the pictures on their way from the camera")))
            return;
        line.read();
        if (!secondSent) {
            secondSent = true;
            asUser([&] {
                QWindow* window = main->windowHandle();
                ASSERT_NE(window, nullptr);
                QCloseEvent close;
                QCoreApplication::sendEvent(window, &close);
                secondHandled = true;
            });
        } else if (secondHandled) {
            looked = true;
            shownAfterTheSecond = main->isVisible() && main->windowHandle() &&
                                  main->windowHandle()->handle() != nullptr;
            letThePicturesCome();
        }
    });
    exitTheProgram();
    platform::setEventPassListener({});
    ASSERT_TRUE(looked) << "the second Exit did not come while Exit waited";
    EXPECT_TRUE(shownAfterTheSecond) << "the window went with the second Exit";
    EXPECT_GE(line.count, 2);
    EXPECT_EQ(line.seen, QStringList{camera::frmCameraControl::kLastPictureText});
    EXPECT_EQ(filesIn(lights()).size(), 1);
}

// --- Every way of beginning a frame, ended every way --------------------------------

// Whoever began it, a frame the camera has begun stays owed until its picture
// lands or its time is up, however the taking ends.
using testenv::Begun;
using testenv::kBegun;
using testenv::kBegunNames;
enum class Ended {
    Stop,                // the Stop of whatever took it
    CloseImageCapture,   //
    CloseCameraControl,  //
    Disconnect,          // the camera control's Disconnect
    End,                 // the camera control's End
    Exit,                // Application -> Exit
    CameraError,         // the camera's own fault in the exposure: no picture
};
constexpr Ended kEnded[] = {
    Ended::Stop, Ended::CloseImageCapture, Ended::CloseCameraControl, Ended::Disconnect, Ended::End,
    Ended::Exit, Ended::CameraError};
const char* const kEndedNames[] = {
    "Stop", "ClosingImageCapture", "ClosingCameraControl", "Disconnect", "End",
    "Exit", "ACameraError"};

void PrintTo(Ended e, std::ostream* os) {
    *os << kEndedNames[int(e)];
}

// The pairs where a way of ending cannot apply to a way of beginning, and why.
std::optional<const char*> doesNotApply(Begun begun, Ended ended) {
    const bool focusMode = testenv::inFocusMode(begun);
    if (ended == Ended::Stop &&
        (begun == Begun::FocusFrame || begun == Begun::CameraControlRelease))
        return "a single frame released by hand has no Stop: it ends with its exposure";
    if (ended == Ended::CloseImageCapture && focusMode)
        return "focus frames are taken in focus mode, where Image Capture is not open";
    return std::nullopt;
}

using BegunEnded = std::tuple<Begun, Ended>;

class EveryFrameBegun : public FramesInTheirOwnTime,
                        public ::testing::WithParamInterface<BegunEnded> {
protected:
    Begun begun() const { return std::get<0>(GetParam()); }
    Ended ended() const { return std::get<1>(GetParam()); }
    bool cameraError() const { return ended() == Ended::CameraError; }

    static int fired() { return simrc::callCount("RCCapture"); }
    static int exposures() { return int(simrc::captures().size()); }
    QString focusImages() const {
        return AppPaths::join(testenv::appDir(), QStringLiteral("FocusImages"));
    }
    // The focus frames kept on disk, each under its own number.
    int focusFramesKept() const {
        return int(QDir(focusImages())
                       .entryList({QStringLiteral("[0-9][0-9][0-9][0-9]Focus*.jpg")}, QDir::Files)
                       .size());
    }
    void saveFocusImages() {
        auto* box = control<QCheckBox>(cameraWindow(), "chSaveFocus");
        if (box && !box->isChecked()) click(cameraWindow(), "chSaveFocus");
    }

    // Begins the frame its way; returns once it has been exposing for a
    // second, by the record: since the cable's press, or since the camera
    // began the exposure it was fired for.
    void beginTheFrame() {
        std::function<qint64()> exposingSince = [this] {
            return shutter_.presses() ? shutter_.opened[0] : -1;
        };
        switch (begun()) {
            case Begun::ShortRun:
                connectToTheCamera();
                switchToCaptureMode();
                setTv("4''");
                ASSERT_NE(shortRun("A", 2), nullptr);
                exposingSince = [] { return cameraExposureBegan(1); };
                break;
            case Begun::BulbRun:
                ASSERT_NE(captureOnTheSerialCable(), nullptr);
                captureWindow()->chkUseISO->setChecked(true);
                askedMs_ = now();
                ASSERT_NE(bulbRun("B", 2, 20), nullptr);
                break;
            case Begun::SequenceStep: {
                capture::frmCapture* cap = captureOnTheSerialCable();
                ASSERT_NE(cap, nullptr);
                cap->chkUseISO->setChecked(true);
                const QString file = handWritten("two.txt", "1,20,0,0\r\n1,20,0,0\r\n");
                seq_ = automateFrom(cap, 1);
                ASSERT_NE(seq_, nullptr);
                load(seq_, file);
                testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"),
                                                Msg::Yes);
                askedMs_ = now();
                click(seq_, "cbStart");
                break;
            }
            case Begun::FocusFrame:
                connectToTheCamera();
                setTv("4''");
                saveFocusImages();
                toolbar(19);  // "Shutter Release"
                exposingSince = [] { return cameraExposureBegan(1); };
                break;
            case Begun::ContinuousFocusing:
                connectToTheCamera();
                setTv("4''");
                saveFocusImages();
                main->lbInterval()->setText(QStringLiteral("8"));
                toolbar(13);  // "Start Continuous Focus Capture"
                exposingSince = [] { return cameraExposureBegan(1); };
                break;
            case Begun::AutofocusFrame:
                connectToTheCamera();
                setTv("4''");
                saveFocusImages();
                ASSERT_TRUE(starPickedOnAFocusFrame());
                af_ = autofocusOnTheSimulatedFocuser(2);
                ASSERT_NE(af_, nullptr);
                pass(3000);
                click(af_, "cbStartAutoFocus");
                exposingSince = [] { return cameraExposureBegan(2); };
                break;
            case Begun::CameraControlRelease:
                connectToTheCamera();
                switchToCaptureMode();
                setTv("4''");
                click(cameraWindow(), "cmdRelease");
                exposingSince = [] { return cameraExposureBegan(1); };
                break;
            case Begun::ManualPress: {
                capture::frmCapture* cap = captureOnTheSerialCable();
                ASSERT_NE(cap, nullptr);
                cap->TabStrip1->setCurrentIndex(1);  // "Long": the camera in Bulb
                deliver();
                click(cap, "cbPressShutter");
                break;
            }
        }
        ASSERT_TRUE(exposingForASecond(exposingSince)) << "the frame was not begun";
        // Where Camera Control shows its pictures go, and what is there before.
        shownFolder_ = cameraWindow()->Vosquin1()->SavePath();
        beforeInShownFolder_ = filesIn(shownFolder_);
        ASSERT_EQ(picturesHandedOver(), begun() == Begun::AutofocusFrame ? 1 : 0)
            << "the frame must still be exposing";
    }

    // Ends the taking its way (a camera error: the frame being exposed fails).
    void endIt() {
        const bool autofocus = begun() == Begun::AutofocusFrame;
        switch (ended()) {
            case Ended::Stop:
                switch (begun()) {
                    case Begun::SequenceStep:
                        click(seq_, "cbCancelSeq");
                        break;
                    case Begun::ContinuousFocusing:
                        toolbar(15);  // "Stop Continuous Focus Capture"
                        break;
                    case Begun::AutofocusFrame:
                        click(af_, "cbStartAutoFocus");
                        break;
                    case Begun::ManualPress:
                        click(captureWindow(), "cbReleaseShutter");
                        break;
                    default:
                        click(captureWindow(), "cbExpStop");
                        break;
                }
                return;
            case Ended::CloseImageCapture:
                frameOf(captureWindow())->close();
                return;
            case Ended::CloseCameraControl:
                frameOf(cameraWindow())->close();
                return;
            case Ended::Disconnect:
            case Ended::End:
                click(cameraWindow(), ended() == Ended::End ? "cmdEnd" : "cmdDisconnect");
                // Autofocus says why its run stopped, under its progress: nothing
                // holds the frame's landing or the session's end.
                if (autofocus)
                    sessionEnded_ = passUntil(
                        [this] {
                            return cameraWindow() && !cameraWindow()->Vosquin1()->Connected();
                        },
                        kGenerousMs);
                return;
            case Ended::Exit:
                menu("mnuExit");
                return;
            case Ended::CameraError:
                simrc::failCall("Exposure", RC_COMP_CAMERA | RC_ERR_INTERNAL);
                return;
        }
    }

    // After a camera error: whatever took the frame goes on to its own end.
    void toItsOwnEnd() {
        switch (begun()) {
            case Begun::ShortRun:
            case Begun::BulbRun:
                ASSERT_TRUE(ranToItsEnd(captureWindow()));
                break;
            case Begun::SequenceStep:
                ASSERT_TRUE(passUntil([this] { return !seq_->sequenceActive(); }, kGenerousMs));
                break;
            case Begun::ContinuousFocusing:
                // The loop goes on: its next frame lands, then the user stops it.
                ASSERT_TRUE(passUntil([] { return picturesHandedOver() == 1; }, kGenerousMs));
                toolbar(15);  // "Stop Continuous Focus Capture"
                break;
            case Begun::AutofocusFrame:
                // The run stops on the frame the camera did not take, and says why.
                ASSERT_TRUE(passUntil([this] { return !af_ || !af_->running(); }, kGenerousMs));
                ASSERT_TRUE(af_);
                EXPECT_EQ(control<QLabel>(af_, "lblRunNotice")->text(),
                          QStringLiteral("The camera did not take the focus frame (Error:%1). The "
                                         "autofocus run has been stopped.")
                              .arg(RC_COMP_CAMERA | RC_ERR_INTERNAL));
                break;
            case Begun::ManualPress:
                click(captureWindow(), "cbReleaseShutter");
                break;
            case Begun::FocusFrame:
            case Begun::CameraControlRelease:
                break;
        }
    }

    // The pictures of the frames begun: every one the camera took is on disk
    // under its frame's own name, where that frame's window puts it.
    void expectEveryPictureOnDisk() {
        const bool error = cameraError();
        const int taken = exposures() - (error ? 1 : 0);
        EXPECT_EQ(picturesHandedOver(), taken) << "pictures the camera took did not land";
        const QStringList names = landedNames();
        const std::string onDisk = names.join(' ').toStdString();
        switch (begun()) {
            case Begun::ShortRun:
                EXPECT_EQ(onDisk, error ? "A-2" : "A-1");
                break;
            case Begun::BulbRun:
            case Begun::SequenceStep: {
                const QString prefix = begun() == Begun::BulbRun ? "B" : "M31";
                ASSERT_EQ(names.size(), 1) << onDisk;
                // A frame that failed is not named; the next one lands whole.
                if (error) {
                    const QString k = begun() == Begun::BulbRun ? "2" : "1";
                    EXPECT_TRUE(
                        QRegularExpression(u'^' + prefix + QStringLiteral("-20s-\\d+-") + k + u'$')
                            .match(names[0])
                            .hasMatch())
                        << onDisk;
                    break;
                }
                // A frame cut short is named for the seconds it was open.
                ASSERT_LT(shutter_.heldMs(0), 19'000) << "the frame was not cut short";
                expectNamedForItsSeconds(names[0], prefix, 1, shutter_, askedMs_, endedMs_);
                break;
            }
            case Begun::FocusFrame:
            case Begun::ContinuousFocusing:
            case Begun::AutofocusFrame:
                EXPECT_EQ(focusFramesKept(), taken)
                    << QDir(focusImages()).entryList(QDir::Files).join(' ').toStdString();
                break;
            case Begun::CameraControlRelease: {
                QStringList landed = filesIn(shownFolder_);
                for (const QString& f : beforeInShownFolder_) landed.removeAll(f);
                EXPECT_EQ(landed.size(), taken)
                    << "not in the folder Camera Control shows: " << landed.join(' ').toStdString();
                break;
            }
            case Begun::ManualPress:
                // Where Image Capture says its pictures go.
                EXPECT_EQ(names.size(), taken) << onDisk;
                break;
        }
    }

    // Each picture counted once, by its own run.
    void expectCountedOnce() {
        capture::frmCapture* cap = captureWindow();
        if (!cap) return;
        const int landed = int(landedNames().size());
        switch (begun()) {
            case Begun::ShortRun:
            case Begun::BulbRun:
                EXPECT_EQ(cap->lblExpTaken->text(),
                          QStringLiteral("Exposures Taken:") + QString::number(landed));
                break;
            case Begun::SequenceStep: {
                const QString notice = cap->lblRunNotice->text();
                if (const auto said = framesTaken(notice); said.first >= 0)
                    EXPECT_EQ(said.first, landed) << notice.toStdString();
                break;
            }
            default:
                break;
        }
    }

    QPointer<capture::frmAutomate> seq_;
    QPointer<focus::frmAutofocus> af_;
    bool sessionEnded_ = false;
    QString shownFolder_;
    QStringList beforeInShownFolder_;
    testenv::ShutterRecord shutter_;
    // When the frame was asked for, and when the user ended it (program clock).
    qint64 askedMs_ = 0, endedMs_ = 0;
};

// Each way of beginning a frame, ended each way while the camera exposes it:
// every picture the camera took lands under its own name, where the window
// that took it puts it, counted once by its own run; nothing is fired or
// pressed after the end; a camera that went shows as gone.
TEST_P(EveryFrameBegun, LandsHoweverItEnds) {
    if (const auto why = doesNotApply(begun(), ended())) GTEST_SKIP() << *why;
    beginTheFrame();
    ASSERT_FALSE(HasFatalFailure());
    endedMs_ = now();
    endIt();
    const int firedAtTheEnd = fired();
    const int pressedAtTheEnd = shutter_.presses();
    if (cameraError()) toItsOwnEnd();
    ASSERT_FALSE(HasFatalFailure());
    // What the camera took is owed: its answers come (a picture, or the error
    // in its place), and then a while in which nothing more may begin.
    ASSERT_TRUE(passUntil([] { return everyExposureAnswered(); }, kGenerousMs))
        << "the camera's answer to an exposure it took did not come";
    settle();
    pass(10'000);
    if (cameraError()) {
        EXPECT_TRUE(
            tracedStart(QStringLiteral("No picture from the camera, nothing loaded: Error:")))
            << "the camera's error was not heard";
    } else {
        EXPECT_EQ(fired(), firedAtTheEnd) << "the camera was fired after the end";
        EXPECT_EQ(shutter_.presses(), pressedAtTheEnd) << "the cable was pressed after the end";
    }
    // Nothing more once whatever took the frame has ended.
    const int firedSettled = fired();
    const int pressedSettled = shutter_.presses();
    pass(10'000);
    EXPECT_EQ(fired(), firedSettled) << "the camera was fired after the taking ended";
    EXPECT_EQ(shutter_.presses(), pressedSettled) << "the cable was pressed after the taking ended";
    EXPECT_FALSE(sim::SimSky::instance().shutterOpen());
    expectEveryPictureOnDisk();
    expectCountedOnce();
    if (begun() == Begun::ContinuousFocusing && cameraWindow())
        EXPECT_FALSE(cameraWindow()->model().bContinuousFocus()) << "the loop goes on";
    if (ended() == Ended::Disconnect || ended() == Ended::End) {
        // The camera is shown as it is: gone, and ready to be connected again.
        ASSERT_NE(cameraWindow(), nullptr);
        EXPECT_FALSE(cameraWindow()->Vosquin1()->Connected());
        EXPECT_FALSE(oMainCamera()->connected());
        EXPECT_TRUE(control<QPushButton>(cameraWindow(), "cmdConnect")->isEnabled());
        EXPECT_FALSE(control<QPushButton>(cameraWindow(), "cmdRelease")->isEnabled());
        if (begun() == Begun::AutofocusFrame) {
            EXPECT_TRUE(sessionEnded_) << "the session did not end";
            ASSERT_TRUE(af_);
            EXPECT_EQ(control<QLabel>(af_, "lblRunNotice")->text(),
                      focus::frmAutofocus::kCameraLostText);
        }
        if (capture::frmCapture* cap = captureWindow())
            EXPECT_TRUE(cap->frConnectionStatus[0]->isVisible()) << "Image Capture shows a camera";
    }
}

INSTANTIATE_TEST_SUITE_P(WaysToBeginAndToEnd, EveryFrameBegun,
                         ::testing::Combine(::testing::ValuesIn(kBegun),
                                            ::testing::ValuesIn(kEnded)),
                         [](const ::testing::TestParamInfo<BegunEnded>& info) {
                             return std::string(kBegunNames[int(std::get<0>(info.param))]) +
                                    "Then" + kEndedNames[int(std::get<1>(info.param))];
                         });

}  // namespace
