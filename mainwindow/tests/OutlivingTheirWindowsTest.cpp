// What outlives the window that shows it: a sequence's account of its frames,
// whichever window closes while its frame exposes; what the user typed in
// Image Capture, whoever closes that window; and Camera Control's choices,
// after a close, a Disconnect and a start of the program on the next night.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

#include "camera/frmCameraControl.h"
#include "capture/frmAutomate.h"
#include "capture/frmCapture.h"
#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "platform/os/IniSettingsStore.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/sim/SimSky.h"
#include "platform/time/Clock.h"
#include "shell/AppPaths.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"
#include "vosquin/VosquinHost.h"

using namespace zelmora;
namespace Msg = zelmora::platform::Msg;

namespace {

class OutlivingTheirWindows : public testenv::ProgramOnTheSimulators {
protected:
    // At four times the real clock: a picture written to a busy disk stays
    // within the seconds the camera window allows it.
    static constexpr double kSlowerSpeed = 4.0;
    void SetUp() override {
        onTheProgramsOwnClock(kSlowerSpeed);
        ProgramOnTheSimulators::SetUp();
        opened_ = sim::SimSky::instance().addShutterListener(
            [this](const sim::ShutterEvent& e) { presses_ += e.open ? 1 : 0; });
    }
    void TearDown() override {
        sim::SimSky::instance().removeShutterListener(opened_);
        ProgramOnTheSimulators::TearDown();
    }

    QString statusText() const { return main->statusPanel(1)->text(); }
    static bool ticked(QWidget* in, const char* name) {
        auto* b = control<QAbstractButton>(in, name);
        return b && b->isChecked();
    }

    int presses_ = 0;
    int opened_ = 0;
};

enum class Steps { Bulb, Short };
enum class Closed { ExposureSequencing, ImageCapture };

class ASequencesAccount : public OutlivingTheirWindows,
                          public ::testing::WithParamInterface<std::tuple<Steps, Closed>> {};

// Exposure Sequencing or Image Capture closed by the user while the first
// frame of step 2 of 3 exposes: the sequence ends there, the frame being
// exposed still lands, and what the screen says of the sequence's frames
// (Image Capture's line, or the status bar once Image Capture has gone) is
// what landed on the disk.
TEST_P(ASequencesAccount, OutlivesTheWindowClosedMidFrameAndCountsTheLastPicture) {
    const auto [steps, closed] = GetParam();
    const bool shortSteps = steps == Steps::Short;
    capture::frmCapture* cap = captureOnTheSerialCable();
    ASSERT_NE(cap, nullptr);
    cap->chkUseISO->setChecked(true);
    if (shortSteps) ASSERT_NO_FATAL_FAILURE(setTv(QStringLiteral("8''")));
    const QByteArray step = shortSteps ? "2,\"8''\",0,0\r\n" : "2,8,0,0\r\n";
    const QString file = handWritten("three.txt", step + step + step);
    QPointer<capture::frmAutomate> seq = automateFrom(cap, shortSteps ? 0 : 1);
    ASSERT_NE(seq, nullptr);
    load(seq, file);
    testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes);
    click(seq, "cbStart");
    const auto begun = [&] { return shortSteps ? int(simrc::captures().size()) : presses_; };
    ASSERT_TRUE(passUntil([&] { return begun() == 3; }, kGenerousMs)) << "step 2 did not begin";
    // Its picture has not come: the window closes while the frame exposes.
    ASSERT_EQ(filesIn(lights()).size(), 2) << filesIn(lights()).join(' ').toStdString();
    QPointer<capture::frmCapture> capture(cap);
    frameOf(closed == Closed::ExposureSequencing ? static_cast<QWidget*>(seq.data()) : cap)
        ->close();

    // What the screen says of the frames: Image Capture's line while it is open.
    const auto said = [&] { return capture ? capture->lblRunNotice->text() : statusText(); };
    const auto onDisk = [&] { return int(filesIn(lights()).size()); };
    const bool told = passUntil(
        [&] { return onDisk() == 3 && framesTaken(said()).first == onDisk(); }, kGenerousMs);
    EXPECT_TRUE(told) << said().toStdString()
                      << " / on disk: " << filesIn(lights()).join(' ').toStdString();
    // Nothing more is taken, and the account stays as said.
    pass(10'000);
    EXPECT_EQ(begun(), 3) << "a frame was begun after the close";
    EXPECT_EQ(onDisk(), 3) << filesIn(lights()).join(' ').toStdString();
    EXPECT_EQ(framesTaken(said()), std::make_pair(3, 6)) << said().toStdString();
    EXPECT_FALSE(state().bSequenceRunning);
    if (closed == Closed::ExposureSequencing) {
        EXPECT_FALSE(windows().isLoaded(Win::frmAutomate));
        EXPECT_TRUE(said().contains(QStringLiteral("cancelled"))) << said().toStdString();
        EXPECT_EQ(statusText(), QStringLiteral("Sequence Cancelled"));
    } else {
        EXPECT_FALSE(capture) << "Image Capture did not close";
        EXPECT_TRUE(said().contains(QStringLiteral("Image Capture was closed")))
            << said().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndWindows, ASequencesAccount,
    ::testing::Combine(::testing::Values(Steps::Bulb, Steps::Short),
                       ::testing::Values(Closed::ExposureSequencing, Closed::ImageCapture)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Steps::Short ? "ShortSteps" : "BulbSteps") +
               (std::get<1>(info.param) == Closed::ExposureSequencing ? "ExposureSequencingClosed"
                                                                      : "ImageCaptureClosed");
    });

// Camera Control's choices with the settings on disk, as the program keeps
// them from one night to the next.
class CameraControlsChoices : public OutlivingTheirWindows {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        platform::setSettings(std::make_shared<platform::IniSettingsStore>(settingsDir.path()));
        OutlivingTheirWindows::SetUp();
    }
    // What a copy of the program started now reads.
    QString onDisk(const char* section, const char* key) const {
        return platform::IniSettingsStore(settingsDir.path())
            .get(QStringLiteral("Zelmora 3"), QString::fromLatin1(section),
                 QString::fromLatin1(key), QStringLiteral("<none>"));
    }
    // The program after Exit, started again: its state and windows afresh,
    // its settings read from the disk.
    void startAgain() {
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setShuttingDown(false);
        resetProgramState();
        camera::frmCameraControl::setControlLibraryFolder(
            QFileInfo(QStringLiteral(VOSQUIN_LIBRARY)).absolutePath());
        platform::setSettings(std::make_shared<platform::IniSettingsStore>(settingsDir.path()));
        main = std::make_unique<MDIMain>();
        main->setCommandLine({QStringLiteral("zelmora")});
        main->Form_Load();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    // Camera Control closed as the user closes it, once its frames have landed.
    bool closedByTheUser() {
        frameOf(cameraWindow())->close();
        return passUntil([] { return !windows().isLoaded(Win::frmCameraControl); }, kGenerousMs);
    }
    // The options and the box as the window shows them.
    QString shown() {
        camera::frmCameraControl* cam = cameraWindow();
        if (!cam) return QStringLiteral("no Camera Control");
        return QStringLiteral("Focus Mode %1, Capture Mode %2, Save Focus Images %3")
            .arg(ticked(cam, "optMode0") ? "ticked" : "clear",
                 ticked(cam, "optMode1") ? "ticked" : "clear",
                 ticked(cam, "chSaveFocus") ? "ticked" : "clear");
    }
    QString focusImages() const {
        return AppPaths::join(testenv::appDir(), QStringLiteral("FocusImages"));
    }
    // A focus frame through the toolbar's Shutter Release; the files in the
    // focus frames' folder once it has landed.
    QStringList aFocusFrame() {
        const int before = picturesHandedOver();
        toolbar(19);  // "Shutter Release"
        EXPECT_TRUE(passUntil([&] { return picturesHandedOver() > before; }, kGenerousMs))
            << "no picture";
        return filesIn(focusImages());
    }

    QTemporaryDir settingsDir;
};

// "Save Focus Images" ticked, Camera Control closed and opened again: the box
// is still ticked and the next focus frame is kept under a number of its own.
// After a Disconnect and a close the window opened again shows focus mode, and
// Exit saves it: the next start connects in focus mode, where Shutter Release
// takes a focus frame, not a capture frame.
TEST_F(CameraControlsChoices, AreShownAndSavedAsTheUserLeftThem) {
    connectToTheCamera();
    ASSERT_TRUE(ticked(cameraWindow(), "optMode0")) << "not in focus mode";
    click(cameraWindow(), "chSaveFocus");
    ASSERT_TRUE(closedByTheUser());
    toolbar(17);  // "Connect to Camera"
    EXPECT_EQ(shown().toStdString(),
              "Focus Mode ticked, Capture Mode clear, Save Focus Images ticked");
    testenv::dialogs().expectChoice(QStringLiteral("Communication setting"), 0);
    click(cameraWindow(), "cmdConnect");
    ASSERT_TRUE(passUntil([] { return oMainCamera()->connected(); }, kGenerousMs));
    EXPECT_EQ(shown().toStdString(),
              "Focus Mode ticked, Capture Mode clear, Save Focus Images ticked");
    const QStringList kept = aFocusFrame();
    EXPECT_EQ(kept.filter(QRegularExpression(QStringLiteral("^\\d{4}Focus\\.jpg$"))).size(), 1)
        << kept.join(' ').toStdString();
    EXPECT_FALSE(kept.contains(QStringLiteral("Focus.jpg"))) << kept.join(' ').toStdString();

    click(cameraWindow(), "cmdDisconnect");
    ASSERT_TRUE(passUntil([] { return !oMainCamera()->connected(); }, kGenerousMs));
    ASSERT_TRUE(closedByTheUser());
    toolbar(17);
    EXPECT_EQ(shown().toStdString(),
              "Focus Mode ticked, Capture Mode clear, Save Focus Images ticked");
    menu("mnuExit");
    EXPECT_EQ(onDisk("Options", "FocusMode"), QStringLiteral("True"));

    ASSERT_NO_FATAL_FAILURE(startAgain());
    connectToTheCamera();
    EXPECT_TRUE(ticked(cameraWindow(), "optMode0")) << shown().toStdString();
    EXPECT_FALSE(captureWindow()) << "Image Capture opened at the next start";
    const QStringList before = filesIn(focusImages());
    EXPECT_NE(aFocusFrame(), before) << "no focus frame landed";
    const QStringList captured =
        QDir(testenv::appDir()).entryList({QStringLiteral("IMG*")}, QDir::Files);
    EXPECT_TRUE(captured.isEmpty()) << captured.join(' ').toStdString();
}

// On the virtual clock: what the user typed, and the frames named after it.
class TypedInImageCapture : public testenv::ProgramOnTheSimulators {
protected:
    // Typed as the user types: the box chosen, its text selected, the keys.
    static void typeInto(QLineEdit* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible() && box->isEnabled()) << box->objectName().toStdString();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }
};

// The object name, the number of exposures, a long exposure's minutes and
// seconds, and "Add Exposure & ISO" as the user left them: kept when the user
// closes Image Capture and when the program closes it for a refocus in focus
// mode, and the next sequence's frames are named as the user typed.
TEST_F(TypedInImageCapture, IsKeptWhoeverClosesTheWindow) {
    connectToTheCamera();
    switchToCaptureMode();
    portSetupWithTheSimulatedSerialCable();
    capture::frmCapture* cap = captureWindow();
    ASSERT_NE(cap, nullptr);
    cap->TabStrip1->setCurrentIndex(2);  // "File Naming"
    typeInto(cap->txtObjPrefix, QStringLiteral("Road 3"));
    QTest::mouseClick(cap->chkUseISO, Qt::LeftButton);
    ASSERT_TRUE(cap->chkUseISO->isChecked());
    cap->TabStrip1->setCurrentIndex(1);  // "Long Exposures"
    typeInto(cap->txtExpMin, QStringLiteral("2"));
    typeInto(cap->txtExpSec, QStringLiteral("30"));
    typeInto(cap->txtExpCount, QStringLiteral("3"));
    const auto boxes = [this] {
        capture::frmCapture* c = captureWindow();
        if (!c) return QStringLiteral("Image Capture is not open");
        return QStringLiteral("name %1, exposures %2, %3 min %4 s, exposure and ISO %5")
            .arg(c->txtObjPrefix->text(), c->txtExpCount->text(), c->txtExpMin->text(),
                 c->txtExpSec->text(), c->chkUseISO->isChecked() ? "on" : "off");
    };
    const QString typed = boxes();
    ASSERT_EQ(typed.toStdString(), "name Road 3, exposures 3, 2 min 30 s, exposure and ISO on");

    struct Way {
        const char* name;
        std::function<void()> closeAndOpen;
    };
    const Way ways[] = {
        {"closed by the user, opened from the menu",
         [this] {
             frameOf(captureWindow())->close();
             deliver();
             ASSERT_FALSE(captureWindow());
             menu("mnuControl");  // "Image Capture..."
             deliver();
         }},
        {"a refocus: focus mode, a focus frame, capture mode",
         [this] {
             click(cameraWindow(), "optMode0");
             deliver();
             ASSERT_FALSE(captureWindow()) << "focus mode leaves Image Capture open";
             toolbar(19);  // "Shutter Release"
             deliver();
             click(cameraWindow(), "optMode1");
             deliver();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(way.closeAndOpen());
        EXPECT_EQ(boxes().toStdString(), typed.toStdString());
    }

    // The next sequence's frames carry the name typed.
    cap = captureWindow();
    ASSERT_NE(cap, nullptr);
    const QString file = handWritten("after.txt", "2,1,0,0\r\n");
    capture::frmAutomate* seq = automateFrom(cap, 1);
    ASSERT_NE(seq, nullptr);
    load(seq, file);
    testenv::dialogs().expectMsgBox(QStringLiteral("Image Quality Setting not on RAW"), Msg::Yes);
    click(seq, "cbStart");
    EXPECT_TRUE(passUntil([seq] { return !seq->sequenceActive(); }, 120'000));
    const QString iso = cameraWindow()->Vosquin1()->ISO();
    EXPECT_EQ(landedNames().join(u' ').toStdString(),
              QStringLiteral("Road 3-1s-%1-1 Road 3-1s-%1-2").arg(iso).toStdString());
}

}  // namespace
