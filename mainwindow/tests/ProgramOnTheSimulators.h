#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

#include "cables/CablesWindows.h"
#include "camera/CameraWindows.h"
#include "camera/clsCamera.h"
#include "camera/frmCameraControl.h"
#include "capture/CaptureWindows.h"
#include "capture/frmAutomate.h"
#include "capture/frmCapture.h"
#include "display/DisplayWindows.h"
#include "display/ScrollingImage.h"
#include "display/frmImageDisp.h"
#include "focus/FocusWindows.h"
#include "focus/frmAutofocus.h"
#include "mainwindow/MDIMain.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/drivers/DriverChooser.h"
#include "platform/drivers/DriverRegistry.h"
#include "platform/os/PointerScreen.h"
#include "platform/rcsdk/SimCamera.h"
#include "platform/time/QtClock.h"
#include "platform/time/Timer.h"
#include "shell/AppPaths.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "sky/SkyWindows.h"
#include "testing/TestEnv.h"
#include "testing/WhatHappened.h"

namespace zelmora::testenv {

// The program as a user has it: the real main window with every window of the
// program, the camera release control over the simulated camera library, the
// focuser and telescope simulators and the simulated cables, all on the virtual
// clock. What the program's start does (app/main.cpp), on the test's folders.
//
// Or, asked for before SetUp (onTheProgramsOwnClock), in the program's own
// time: the real clock run kSpeed times faster, the camera's events on the
// library's own thread and its pictures coming some time after the shutter
// closes, as a camera gives them (the simulator's delays scaled to match).
// There a busy machine lets more of the program's time pass between two steps
// of a test than a quiet one: a test asserts against what happened (the
// records in testing/WhatHappened.h, the simulated camera's captures(), the
// trace), acts at a moment of the program's (atTheFirstPassWhere) or once a
// record says so, and waits for conditions (passUntil, with kGenerousMs) where
// it needs something to have happened. A fixed pass(ms) is for what must not
// happen within a time (nothing fired after a stop), never for what must.
class ProgramOnTheSimulators : public ::testing::Test {
protected:
    static constexpr double kSpeed = 10.0;
    // The limit of a wait for something that comes by itself: so long that
    // only a fault runs it out, however busy the machine (a minute of the wall
    // clock in the program's own time at kSpeed). How soon it came is asserted
    // against the records, never by the limit.
    static constexpr qint64 kGenerousMs = 600'000;
    // `speed`: slower where the camera's own work (a picture written to the
    // disk) must stay short in the program's time on a busy machine.
    void onTheProgramsOwnClock(double speed = kSpeed) {
        ownClock_ = true;
        speed_ = speed;
    }
    bool ownClock() const { return ownClock_; }

    void SetUp() override {
        if (ownClock_) {
            clockRecord =
                std::make_shared<RecordingClock>(std::make_shared<platform::QtClock>(speed_));
            platform::setClock(clockRecord);
            simrc::setTimeScale(1.0 / speed_);
        }
        ASSERT_TRUE(registryDir.isValid());
        automation::registry::setFile(registryDir.filePath("classes.json"));
        camera::frmCameraControl::setControlLibraryFolder(
            QFileInfo(QStringLiteral(VOSQUIN_LIBRARY)).absolutePath());
        AppPaths::setResourceDir(QStringLiteral(ZELMORA_APP_FOLDER));
        for (const QString& problem : AppPaths::seedDefaults())
            ADD_FAILURE() << qPrintable(problem);
        // Release events arrive inside the call that caused them: the walk is
        // the same on every run. On the program's own clock they come on the
        // library's thread, in their time.
        simrc::setSynchronousDelivery(!ownClock_);
        // A wait that ends returns at once, as on the program's real clock.
        testenv::vclock().setStopsLikeAnEventLoop(true);
        cursor = std::make_shared<platform::RecordingCursor>();
        platform::CursorService::setInstance(cursor);
        grabber = std::make_shared<platform::RecordingGrabber>();
        platform::ScreenGrabber::setInstance(grabber);

        display::registerWindows();
        camera::registerWindows();
        focus::registerWindows();
        capture::registerWindows();
        cables::registerWindows();
        sky::registerWindows();

        main = std::make_unique<MDIMain>();
        main->setCommandLine({QStringLiteral("zelmora")});
        main->Form_Load();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override {
        // A listener a test left may hold the test's own variables, gone by now.
        platform::setEventPassListener({});
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::CursorService::setInstance(nullptr);
        platform::ScreenGrabber::setInstance(nullptr);
        automation::registry::setFile({});
        EXPECT_TRUE(testenv::dialogs().allUsed()) << "a scripted box was not shown";
        EXPECT_TRUE(testenv::driverUi().allUsed()) << "a scripted chooser was not shown";
    }

    // --- What the user's hand does ---------------------------------------------

    void menu(const char* item) {
        QAction* a = main->menuItem(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
    }
    void toolbar(int index) {
        QAction* a = main->button(index);
        ASSERT_NE(a, nullptr) << index;
        ASSERT_TRUE(a->isEnabled()) << index;
        a->trigger();
    }
    template <typename T>
    static T* control(QWidget* in, const char* name) {
        T* w = in ? in->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QWidget* in, const char* name) {
        auto* b = control<QAbstractButton>(in, name);
        if (!b) return;
        EXPECT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    static void type(QWidget* in, const char* box, const QString& text) {
        if (auto* e = control<QLineEdit>(in, box)) e->setText(text);
    }

    // --- Time passing ----------------------------------------------------------

    // Lets the library finish and the program handle what it posted, and then
    // what the program's own loop does when it gets control back: windows that
    // closed are deleted. On the program's own clock: what the loop does in a
    // moment of the wall clock's time.
    void deliver() {
        if (ownClock_) {
            QTest::qWait(5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return;
        }
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(simrc::waitUntilIdle());
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A click or key press while one of the program's own loops runs (the
    // monitor, a wait): it arrives as an event that loop dispatches, one level
    // deeper than the handler that runs the loop, as real input does.
    void asUser(std::function<void()> action) {
        QMetaObject::invokeMethod(main.get(), std::move(action), Qt::QueuedConnection);
    }
    // Lets `ms` of the program's time pass in small slices, the program
    // working between them.
    void pass(qint64 ms) {
        passUntil([] { return false; }, ms);
    }
    // Lets time pass until `done` holds, for at most `limitMs`.
    template <typename F>
    bool passUntil(F done, qint64 limitMs) {
        if (ownClock_) return testenv::passOnTheProgramsClockUntil(done, limitMs);
        for (qint64 t = 0; t < limitMs && !done(); t += 100) {
            testenv::vclock().advance(100);
            deliver();
        }
        return done();
    }
    // Has the user do `act` (as input that pass dispatches) at the first pass
    // of the program's own loop where `when` holds: a wait of the clock, a
    // pass inside a step, a wait handed back to the loop (every Timer
    // started). The moment is one of the program's, whatever the machine's
    // speed; `acted` tells whether it came. The listener stays until the
    // test ends (or another is set).
    void atTheFirstPassWhere(std::function<bool()> when, std::function<void()> act, bool& acted) {
        acted = false;
        platform::setEventPassListener(
            [this, when = std::move(when), act = std::move(act), &acted] {
                if (acted || !when()) return;
                acted = true;
                asUser(act);
            });
    }
    // Lets the program handle what it has posted, and what that posts in turn:
    // some rounds of its loop, however little time they take.
    void settle() {
        for (int round = 0; round < 10; ++round) deliver();
    }
    // Whether the program ran a wait on its clock between `fromMs` and `toMs`
    // (a pump of events or a sleep): on the virtual clock only a wait moves it.
    bool waitedBetween(qint64 fromMs, qint64 toMs) const {
        if (!clockRecord) return toMs > fromMs;
        return !clockRecord->waitsBegunBetween(fromMs, toMs).isEmpty();
    }

    // Runs `action` once `ms` of the program's time has passed, as whatever
    // the program is doing then dispatches it. What the program has done by
    // then depends on the machine's speed: `action` checks what it relies on.
    void after(qint64 ms, std::function<void()> action) {
        auto* timer = new platform::Timer(main.get());
        QObject::connect(timer, &platform::Timer::timeout, main.get(),
                         [timer, action = std::move(action)] {
                             timer->setEnabled(false);
                             timer->deleteLater();
                             action();
                         });
        timer->setInterval(static_cast<int>(ms));
        timer->setEnabled(true);
    }

    // --- What came of the frames ------------------------------------------------

    // The camera's answers to its exposures as the program heard them: a
    // picture handed over, or an error in its place.
    static QStringList cameraAnswers() {
        static const QString complete =
            QStringLiteral("EVENT: frmCameraControl: Vosquin1_OnComplete: ");
        QStringList answers;
        for (const QString& line : testenv::traceLines())
            if (line.startsWith(complete)) answers << line;
        return answers;
    }
    // Pictures the camera handed to the program (each release here gives one).
    static int picturesHandedOver() {
        int n = 0;
        for (const QString& line : cameraAnswers())
            if (!line.contains(QLatin1String("Error:"))) ++n;
        return n;
    }
    // Every exposure the camera began (simrc::captures()) that sends the PC
    // something has been answered: nothing is on its way from the camera.
    static bool everyExposureAnswered() {
        qsizetype toThePc = 0;
        for (const simrc::CaptureRecord& c : simrc::captures())
            if (c.kinds & (RC_KIND_PICTURE_TO_PC | RC_KIND_THUMB_TO_PC)) ++toThePc;
        return cameraAnswers().size() >= toThePc;
    }
    // Pictures held on the camera (simrc::holdPictures) come now, and those
    // of exposures still under way in their time.
    static void letThePicturesCome() {
        simrc::holdPictures(false);
        simrc::handOverPictures();
    }
    static bool tracedStart(const QString& start) {
        for (const QString& line : testenv::traceLines())
            if (line.startsWith(start)) return true;
        return false;
    }
    // The camera's shutter speed, set through Camera Control's release control.
    void setTv(const QString& tv) {
        camera::frmCameraControl* cam = cameraWindow();
        ASSERT_NE(cam, nullptr);
        cam->Vosquin1()->setTv(tv);
        deliver();
        ASSERT_EQ(cam->Vosquin1()->Tv(), tv);
    }
    // A Short run of `frames` under `prefix`, no lead-in and no pause, started.
    capture::frmCapture* shortRun(const char* prefix, int frames) {
        capture::frmCapture* cap = captureWindow();
        if (!cap) return nullptr;
        cap->TabStrip1->setCurrentIndex(0);  // "Short"
        cap->txtObjPrefix->setText(QString::fromUtf8(prefix));
        cap->txtExpCount->setText(QString::number(frames));
        cap->txtLeadIn->setText(QStringLiteral("0"));
        cap->txtTimeBetween->setText(QStringLiteral("0"));
        click(cap, "cbExpStart");
        return cap;
    }

    camera::frmCameraControl* cameraWindow() const {
        return windows().ifLoadedAs<camera::frmCameraControl>(Win::frmCameraControl);
    }
    capture::frmCapture* captureWindow() const {
        return windows().ifLoadedAs<capture::frmCapture>(Win::frmCapture);
    }

    // --- Roads every night takes ----------------------------------------------

    QString lights() const { return QDir(testenv::appDir()).filePath("Lights"); }
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    void connectToTheCamera() {
        toolbar(17);  // "Connect to Camera"
        QPointer<camera::frmCameraControl> cam = cameraWindow();
        ASSERT_NE(cam, nullptr);
        ASSERT_NE(cam->Vosquin1(), nullptr) << "the release control was not created";
        testenv::dialogs().expectChoice(QStringLiteral("Communication setting"), 0);
        click(cam, "cmdConnect");
        deliver();
        ASSERT_TRUE(oMainCamera()->connected());
        EXPECT_TRUE(main->button(19)->isEnabled());
    }

    void switchToCaptureMode() {
        camera::frmCameraControl* cam = cameraWindow();
        ASSERT_NE(cam, nullptr);
        click(cam, "optMode1");
        capture::frmCapture* cap = captureWindow();
        ASSERT_NE(cap, nullptr);
        ASSERT_TRUE(QDir().mkpath(lights()));
        cap->txtDirectory->setText(lights());
        cap->chPictoPC->setChecked(true);
        cap->txtObjPrefix->setText(QStringLiteral("M31"));
        cap->chkUseISO->setChecked(false);
    }

    // A run of `frames` bulb frames of `seconds` on the Long Exposures tab, with
    // no lead-in and no pause between them, started.
    void startLongRun(capture::frmCapture* cap, int frames, int seconds, bool voice = false) {
        cap->TabStrip1->setCurrentIndex(1);  // "Long"
        cap->txtExpCount->setText(QString::number(frames));
        cap->txtExpMin->setText(QString::number(seconds / 60));
        cap->txtExpSec->setText(QString::number(seconds % 60));
        cap->txtLeadIn->setText(QStringLiteral("0"));
        cap->txtTimeBetween->setText(QStringLiteral("0"));
        control<QCheckBox>(cap, "chVoice")->setChecked(voice);
        click(cap, "cbExpStart");
    }

    // Image Capture in capture mode, the camera connected, on the simulated serial cable.
    capture::frmCapture* captureOnTheSerialCable() {
        connectToTheCamera();
        switchToCaptureMode();
        portSetupWithTheSimulatedSerialCable();
        return ::testing::Test::HasFatalFailure() ? nullptr : captureWindow();
    }

    // The file names of the frames that landed, without the camera's four-digit
    // number and the extension: the name each frame was given.
    QStringList landedNames() const {
        QStringList names;
        static const QRegularExpression tail(QStringLiteral("\\d{4}(_\\d+)?\\.[A-Za-z0-9]+$"));
        for (QString f : filesIn(lights())) names << f.remove(tail);
        return names;
    }

    // --- Sequences ---------------------------------------------------------------

    // A file written by hand into ExposureFiles.
    static QString handWritten(const char* name, const QByteArray& text) {
        const QString dir = QDir(testenv::appDir()).filePath("ExposureFiles");
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    // Exposure Sequencing, opened by "Automate" from Image Capture's Short
    // (tab 0) or Long (tab 1) Exposures tab.
    capture::frmAutomate* automateFrom(capture::frmCapture* cap, int tab) {
        if (!cap) return nullptr;
        cap->TabStrip1->setCurrentIndex(tab);
        cap->txtLeadIn->setText(QStringLiteral("0"));
        click(cap, "cbAutomate");
        return windows().ifLoadedAs<capture::frmAutomate>(Win::frmAutomate);
    }
    // Load File... with `path` chosen; what it says of the file, if anything.
    static void load(capture::frmAutomate* seq, const QString& path, const QString& says = {}) {
        testenv::dialogs().expectOpenFile(path);
        if (!says.isEmpty()) testenv::dialogs().expectMsgBox(says);
        click(seq, "cbLoadFile");
    }
    // "N of M frames taken" as the end of a sequence says it ({-1, -1}: not said).
    static std::pair<int, int> framesTaken(const QString& notice) {
        static const QRegularExpression taken(QStringLiteral("(\\d+) of (\\d+) frames taken"));
        const QRegularExpressionMatch m = taken.match(notice);
        if (!m.hasMatch()) return {-1, -1};
        return {m.captured(1).toInt(), m.captured(2).toInt()};
    }

    // --- Focusing ----------------------------------------------------------------

    // A focus frame taken with Shutter Release, and its star clicked.
    bool starPickedOnAFocusFrame() {
        const auto downloads = [] {
            return testenv::traceLines().filter(QStringLiteral("Vosquin1_OnComplete")).size();
        };
        const qsizetype before = downloads();
        toolbar(19);  // "Shutter Release"
        passUntil([&] { return downloads() > before; }, 20'000);
        deliver();
        auto* image = windows().ifLoadedAs<display::frmImageDisp>(Win::frmImageDisp);
        if (!image) {
            ADD_FAILURE() << "no focus frame shown";
            return false;
        }
        display::ScrollingImage* viewer = image->viewer();
        cursor->place(QPoint(640, 420));
        QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier,
                          viewer->picturePixelOffset() +
                              QPoint(viewer->frame().Width() / 2, viewer->frame().Height() / 2));
        return true;
    }
    // Auto Focus opened on the simulated absolute focuser, a run of
    // `iterations` iterations of one frame each set up (not started).
    focus::frmAutofocus* autofocusOnTheSimulatedFocuser(int iterations) {
        testenv::driverUi().expectChoose(drivers::kSimAbsoluteFocuserId);
        menu("mnuFocusControl");
        auto* af = windows().ifLoadedAs<focus::frmAutofocus>(Win::frmAutofocus);
        if (!af || !af->focuser().linked()) {
            ADD_FAILURE() << "no linked focuser";
            return nullptr;
        }
        type(af, "txtNoInterations", QString::number(iterations));
        type(af, "txtNoImages", "1");
        type(af, "txtPauseTime", "1");
        type(af, "txtMoveAmount", "450");
        control<QRadioButton>(af, "optDirection0")->setChecked(true);
        control<QCheckBox>(af, "chBackCompensate")->setChecked(false);
        return af;
    }

    void portSetupWithTheSimulatedSerialCable() {
        menu("mnuPortSetup");
        QWidget* setup = windows().ifLoaded(Win::frmSelectPort);
        ASSERT_NE(setup, nullptr);
        auto* simulated = control<QCheckBox>(setup, "chSimulated");
        if (!simulated->isChecked()) simulated->click();
        control<QComboBox>(setup, "comboComPort")->setCurrentText(QStringLiteral("COM1"));
        control<QComboBox>(setup, "comboSerialSignal")->setCurrentText(QStringLiteral("DTR"));
        click(setup, "cbTestPort");
        ASSERT_TRUE(state().bSerialEnabled);
        click(setup, "cbEnableSerial");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(windows().isLoaded(Win::frmSelectPort));
    }

    bool ownClock_ = false;
    double speed_ = kSpeed;
    // In the program's own time: every wait the program ran on its clock.
    std::shared_ptr<RecordingClock> clockRecord;
    QTemporaryDir registryDir;
    std::shared_ptr<platform::RecordingCursor> cursor;
    std::shared_ptr<platform::RecordingGrabber> grabber;
    std::unique_ptr<MDIMain> main;
};

}  // namespace zelmora::testenv
