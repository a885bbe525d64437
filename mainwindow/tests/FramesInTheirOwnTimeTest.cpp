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

    static bool traced(const QString& line) { return testenv::traceLines().contains(line); }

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

// Disconnect 2 s into a Short run's 4'' frame: Camera Control waits for the
// picture, saying so, and then disconnects; connected again, the status bar
// shows the camera as it is and the next frame takes the next number.
TEST_F(FramesInTheirOwnTime, DisconnectWaitsForTheFrameAndSpendsNoNumber) {
    connectToTheCamera();
    switchToCaptureMode();
    setTv("4''");
    capture::frmCapture* cap = shortRun("A", 1);
    ASSERT_NE(cap, nullptr);
    pass(2000);
    ASSERT_EQ(simrc::captures().size(), 1u);
    QString lineWhileWaiting;
    after(500, [&] { lineWhileWaiting = main->statusPanel(1)->text(); });
    click(cameraWindow(), "cmdDisconnect");
    ASSERT_TRUE(passUntil([this] { return !cameraWindow()->Vosquin1()->Connected(); }, 20'000))
        << "Disconnect did not disconnect";
    EXPECT_EQ(lineWhileWaiting, camera::frmCameraControl::kLastPictureText);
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
    pass(2000);
    toolbar(17);
    EXPECT_TRUE(passUntil([this] { return !cameraWindow()->Vosquin1()->Connected(); }, 20'000))
        << "the camera is still connected";
    pass(3000);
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
    pass(3000);
    ASSERT_GE(simrc::callCount("RCCapture"), 2);
    click(cameraWindow(), "cmdDisconnect");
    ASSERT_TRUE(passUntil([this] { return !cameraWindow()->Vosquin1()->Connected(); }, 20'000));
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
        pass(5000);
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
    pass(5000);
    EXPECT_EQ(filesIn(lights()).size(), 1) << filesIn(lights()).join(' ').toStdString();
    EXPECT_EQ(QDir(cameraWindow()->Vosquin1()->SavePath()).absolutePath(), lights());
    EXPECT_EQ(picturesHandedOver(), 2);
}

// A 30'' Short frame A is stopped as it exposes; a bulb run B is started and
// pressed while the camera is still busy with A (it ignores the press), and
// stopped before A's shutter closes; a 1 s bulb run C starts once the camera
// is free. C's picture is C's, and B's ignored press is said as such.
TEST_F(FramesInTheirOwnTime, ACablePressTheCameraIgnoredGetsNoPicture) {
    captureOnTheSerialCable();
    setTv("30''");
    capture::frmCapture* cap = shortRun("A", 1);
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(passUntil([] { return simrc::captures().size() == 1; }, 5000));
    const qint64 aBegan = platform::clock().monotonicMs();
    pass(2000);
    ASSERT_TRUE(stopped(cap));
    bulbRun("B", 1, 60);
    ASSERT_TRUE(passUntil([] { return sim::SimSky::instance().shutterOpen(); }, 3000));
    // B is let go just before A's shutter closes (the camera's 30'' lasts 32 s).
    passUntil([aBegan] { return platform::clock().monotonicMs() >= aBegan + 30'500; }, 40'000);
    ASSERT_EQ(picturesHandedOver(), 0);
    ASSERT_TRUE(stopped(cap));
    ASSERT_TRUE(passUntil([] { return picturesHandedOver() == 1; }, 10'000))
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
    capture::frmCapture* cap = shortRun("A", 3);
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(passUntil([] { return picturesHandedOver() == 1; }, 20'000));
    ASSERT_TRUE(QDir(lights()).removeRecursively());
    const bool remade = GetParam() == FolderGoes::Deleted;
    if (!remade) {
        QFile blocker(lights());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(ranToItsEnd(cap));
    EXPECT_FALSE(cap->lblRunNotice->text().contains(QStringLiteral("missing")))
        << qPrintable(cap->lblRunNotice->text());
    EXPECT_EQ(cap->lblExpTaken->text(), QStringLiteral("Exposures Taken:3"));
    const QString where = remade ? lights() : testenv::appDir();
    const QStringList landed =
        QDir(where).entryList({QStringLiteral("A-*.JPG")}, QDir::Files, QDir::Name);
    EXPECT_EQ(landed, (QStringList{"A-20002.JPG", "A-30003.JPG"}));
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
    ASSERT_NE(shortRun("M31", 1), nullptr);
    pass(1000);
    bool shownAfterTheSecond = false;
    QString lineAfterTheSecond;
    after(1000, [&] {
        QWindow* window = main->windowHandle();
        ASSERT_NE(window, nullptr);
        QCloseEvent close;
        QCoreApplication::sendEvent(window, &close);
    });
    after(1500, [&] {
        shownAfterTheSecond =
            main->isVisible() && main->windowHandle() && main->windowHandle()->handle() != nullptr;
        lineAfterTheSecond = main->statusPanel(1)->text();
    });
    exitTheProgram();
    EXPECT_TRUE(shownAfterTheSecond) << "the window went with the second Exit";
    EXPECT_EQ(lineAfterTheSecond, camera::frmCameraControl::kLastPictureText);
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

    void SetUp() override {
        FramesInTheirOwnTime::SetUp();
        listener_ = sim::SimSky::instance().addShutterListener(
            [this](const sim::ShutterEvent& e) { presses_ += e.open ? 1 : 0; });
    }
    void TearDown() override {
        sim::SimSky::instance().removeShutterListener(listener_);
        FramesInTheirOwnTime::TearDown();
    }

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

    // Begins the frame its way; returns once it has been exposing for 2 s.
    void beginTheFrame() {
        std::function<bool()> exposing = [] { return sim::SimSky::instance().shutterOpen(); };
        switch (begun()) {
            case Begun::ShortRun:
                connectToTheCamera();
                switchToCaptureMode();
                setTv("4''");
                ASSERT_NE(shortRun("A", 2), nullptr);
                exposing = [] { return exposures() == 1; };
                break;
            case Begun::BulbRun:
                ASSERT_NE(captureOnTheSerialCable(), nullptr);
                captureWindow()->chkUseISO->setChecked(true);
                ASSERT_NE(bulbRun("B", 2, 6), nullptr);
                break;
            case Begun::SequenceStep: {
                capture::frmCapture* cap = captureOnTheSerialCable();
                ASSERT_NE(cap, nullptr);
                cap->chkUseISO->setChecked(true);
                const QString file = handWritten("two.txt", "1,6,0,0\r\n1,6,0,0\r\n");
                seq_ = automateFrom(cap, 1);
                ASSERT_NE(seq_, nullptr);
                load(seq_, file);
                testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"),
                                                Msg::Yes);
                click(seq_, "cbStart");
                break;
            }
            case Begun::FocusFrame:
                connectToTheCamera();
                setTv("4''");
                saveFocusImages();
                toolbar(19);  // "Shutter Release"
                exposing = [] { return exposures() == 1; };
                break;
            case Begun::ContinuousFocusing:
                connectToTheCamera();
                setTv("4''");
                saveFocusImages();
                main->lbInterval()->setText(QStringLiteral("8"));
                toolbar(13);  // "Start Continuous Focus Capture"
                exposing = [] { return exposures() == 1; };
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
                exposing = [] { return exposures() == 2; };
                break;
            case Begun::CameraControlRelease:
                connectToTheCamera();
                switchToCaptureMode();
                setTv("4''");
                click(cameraWindow(), "cmdRelease");
                exposing = [] { return exposures() == 1; };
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
        ASSERT_TRUE(passUntil(exposing, 30'000)) << "the frame was not begun";
        // Where Camera Control shows its pictures go, and what is there before.
        shownFolder_ = cameraWindow()->Vosquin1()->SavePath();
        beforeInShownFolder_ = filesIn(shownFolder_);
        pass(2000);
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
                        20'000);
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
                ASSERT_TRUE(passUntil([this] { return !seq_->sequenceActive(); }, 120'000));
                break;
            case Begun::ContinuousFocusing:
                // The loop goes on: its next frame lands, then the user stops it.
                ASSERT_TRUE(passUntil([] { return picturesHandedOver() == 1; }, 30'000));
                toolbar(15);  // "Stop Continuous Focus Capture"
                break;
            case Begun::AutofocusFrame:
                // The run stops on the frame the camera did not take, and says why.
                ASSERT_TRUE(passUntil([this] { return !af_ || !af_->running(); }, 30'000));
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
                // A frame cut short is named for the seconds it was open.
                const QString prefix = begun() == Begun::BulbRun ? "B" : "M31";
                const QString k = begun() == Begun::BulbRun && error ? "2" : "1";
                const QRegularExpression name(
                    u'^' + prefix + (error ? QStringLiteral("-6s") : QStringLiteral("-[1-3]s")) +
                    QStringLiteral("-\\d+-") + k + u'$');
                ASSERT_EQ(names.size(), 1) << onDisk;
                EXPECT_TRUE(name.match(names[0]).hasMatch()) << onDisk;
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
    int presses_ = 0;
    int listener_ = 0;
};

// Each way of beginning a frame, ended each way while the camera exposes it:
// every picture the camera took lands under its own name, where the window
// that took it puts it, counted once by its own run; nothing is fired or
// pressed after the end; a camera that went shows as gone.
TEST_P(EveryFrameBegun, LandsHoweverItEnds) {
    if (const auto why = doesNotApply(begun(), ended())) GTEST_SKIP() << *why;
    beginTheFrame();
    ASSERT_FALSE(HasFatalFailure());
    endIt();
    const int firedAtTheEnd = fired();
    const int pressedAtTheEnd = presses_;
    if (cameraError()) toItsOwnEnd();
    ASSERT_FALSE(HasFatalFailure());
    pass(20'000);
    if (cameraError()) {
        EXPECT_TRUE(
            tracedStart(QStringLiteral("No picture from the camera, nothing loaded: Error:")))
            << "the camera's error was not heard";
    } else {
        EXPECT_EQ(fired(), firedAtTheEnd) << "the camera was fired after the end";
        EXPECT_EQ(presses_, pressedAtTheEnd) << "the cable was pressed after the end";
    }
    // Nothing more once whatever took the frame has ended.
    const int firedSettled = fired();
    const int pressedSettled = presses_;
    pass(10'000);
    EXPECT_EQ(fired(), firedSettled) << "the camera was fired after the taking ended";
    EXPECT_EQ(presses_, pressedSettled) << "the cable was pressed after the taking ended";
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
