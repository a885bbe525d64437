// The space bar as a user's hand gives it: every key goes to the window the
// system delivers it to, through the program's keyboard hook, on to the
// focused widget. A space that is text in a box, or presses the focused
// control, does only that; anywhere else it fires the shutter. The real main
// window and every window of the program, on the simulated camera.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <csignal>

#include "camera/clsCamera.h"
#include "camera/ctlFolderMonitor.h"
#include "camera/frmCameraControl.h"
#include "capture/frmAutomate.h"
#include "capture/frmCapture.h"
#include "display/frmImageDisp.h"
#include "mainwindow/tests/ProgramOnTheSimulators.h"
#include "platform/os/RemoteAppControl.h"
#include "platform/os/RemoteAppProcess.h"
#include "platform/rcsdk/SimCamera.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "testing/TestEnv.h"

using namespace zelmora;

namespace {

std::string text(const QStringList& lines) {
    return lines.join(QStringLiteral(", ")).toStdString();
}

class SpaceBar : public testenv::ProgramOnTheSimulators {
protected:
    void SetUp() override {
        ProgramOnTheSimulators::SetUp();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }

    // --- The user's hand on the keyboard ---------------------------------------

    static QWindow* windowOf(QWidget* w) { return w->window()->windowHandle(); }
    // Puts the keyboard focus on `w`, as a click into it or Tab does.
    static void focusOn(QWidget* w) {
        ASSERT_NE(w, nullptr);
        w->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(w->window()->focusWidget(), w) << qPrintable(w->objectName());
    }
    // Types `text` key by key into whatever has the focus in `w`'s window.
    static void typeKeys(QWidget* w, const QString& text) {
        for (const QChar c : text) QTest::keyClick(windowOf(w), c.toLatin1());
    }
    static void pressSpace(QWidget* w) { QTest::keyClick(windowOf(w), Qt::Key_Space); }

    // --- What the camera did ---------------------------------------------------

    static std::size_t frames() { return simrc::captures().size(); }
    // The pictures the camera handed over.
    static qsizetype landed() {
        return testenv::traceLines().filter(QStringLiteral("Vosquin1_OnComplete")).size();
    }
    static qsizetype spaceTraces() {
        return testenv::traceLines().filter(QStringLiteral("Space pressed")).size();
    }

    QWidget* openImageCaptureOnFileNaming() {
        capture::frmCapture* cap = captureWindow();
        if (cap) cap->TabStrip1->setCurrentIndex(2);  // "File Naming"
        return cap;
    }
    capture::frmAutomate* openExposureSequencing() {
        if (!windows().isLoaded(Win::frmAutomate)) click(captureWindow(), "cbAutomate");
        return windows().ifLoadedAs<capture::frmAutomate>(Win::frmAutomate);
    }
    QWidget* openExposureCalculator() {
        if (!windows().isLoaded(Win::frmExpCalc)) menu("mnuExpCalc");
        return windows().ifLoaded(Win::frmExpCalc);
    }
};

// Camera connected in Capture Mode, the boxes that take text. Typed as the
// user types them: each keeps every character and the camera takes nothing;
// then a space where nothing takes it fires, and its frame lands at once.
TEST_F(SpaceBar, TypedIntoABoxIsTextAndNothingElse) {
    connectToTheCamera();
    ASSERT_FALSE(HasFatalFailure());
    switchToCaptureMode();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(main->button(19)->isEnabled());

    struct Box {
        const char* window;
        const char* box;
        QString typed;
    };
    const Box boxes[] = {
        {"Image Capture", "txtObjPrefix", "NGC 7000"},
        {"Image Capture", "txtObjPrefix", "M 31"},
        {"Exposure Sequencing", "txtNoExp", "1 2"},
        {"Exposure Calculator", "cbBrightness", "3.4 Moon, full"},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(std::string(b.window) + " " + b.box + " \"" + b.typed.toStdString() + "\"");
        const QString window = QString::fromLatin1(b.window);
        QWidget* w = window == "Image Capture"         ? openImageCaptureOnFileNaming()
                     : window == "Exposure Sequencing" ? openExposureSequencing()
                                                       : openExposureCalculator();
        ASSERT_NE(w, nullptr);
        QWidget* box = w->findChild<QWidget*>(QString::fromLatin1(b.box));
        ASSERT_NE(box, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(box);
        auto* combo = qobject_cast<QComboBox*>(box);
        const auto text = [&] { return edit ? edit->text() : combo->currentText(); };
        if (edit) edit->clear();
        if (combo) combo->setCurrentText({});
        const std::size_t before = frames();
        const qsizetype tracesBefore = spaceTraces();

        focusOn(box);
        typeKeys(box, b.typed);
        deliver();

        EXPECT_EQ(text().toStdString(), b.typed.toStdString());
        EXPECT_EQ(frames(), before) << "frames taken while typing";
        EXPECT_EQ(spaceTraces(), tracesBefore);
    }
    pass(10'000);
    EXPECT_EQ(landed(), 0);

    // A space where nothing takes it: the window itself has the focus.
    QWidget* cap = captureWindow();
    if (QWidget* f = cap->window()->focusWidget()) f->clearFocus();
    const std::size_t before = frames();
    pressSpace(cap);
    EXPECT_EQ(frames(), before + 1);
    EXPECT_EQ(testenv::traceLines().filter("Space pressed").last().toStdString(),
              "Space pressed. Releasing shutter in Camera control");
    pass(10'000);
    EXPECT_EQ(landed(), 1);
    EXPECT_TRUE(testenv::traceLines().filter("still busy").isEmpty());
}

// A space that presses the focused button, check box or list works that
// control and takes no frame.
TEST_F(SpaceBar, PressingAFocusedControlWorksOnlyThatControl) {
    connectToTheCamera();
    ASSERT_FALSE(HasFatalFailure());
    switchToCaptureMode();
    ASSERT_FALSE(HasFatalFailure());
    capture::frmAutomate* seq = openExposureSequencing();
    ASSERT_NE(seq, nullptr);
    seq->txtNoExp->setText(QStringLiteral("1"));
    seq->txtExpLength->setText(QStringLiteral("2"));
    seq->txtDelayBetwExp->setText(QStringLiteral("1"));
    capture::frmCapture* cap = captureWindow();
    auto* voice = control<QCheckBox>(cap, "chVoice");
    ASSERT_NE(voice, nullptr);

    struct Press {
        const char* what;
        QWidget* control;
        std::function<QString()> state;  // what the control shows
        QString before, after;
    };
    const Press presses[] = {
        {"Exposure Sequencing's Add", seq->cbAdd,
         [seq] { return QString::number(seq->rows().size()); }, QString::number(seq->rows().size()),
         QString::number(seq->rows().size() + 1)},
        {"Image Capture's voice box", voice,
         [voice] { return QString(voice->isChecked() ? "ticked" : "clear"); },
         voice->isChecked() ? "ticked" : "clear", voice->isChecked() ? "clear" : "ticked"},
        {"Exposure Sequencing's list", seq->lbExposures,
         [seq] { return QString::number(seq->rows().size()); },
         QString::number(seq->rows().size() + 1), QString::number(seq->rows().size() + 1)},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(p.state().toStdString(), p.before.toStdString());
        const std::size_t before = frames();
        focusOn(p.control);
        pressSpace(p.control);
        deliver();
        EXPECT_EQ(p.state().toStdString(), p.after.toStdString());
        EXPECT_EQ(frames(), before) << "a frame was taken";
    }
    pass(10'000);
    EXPECT_EQ(landed(), 0);
}

// Focus Mode: the camera window's "Pict -> PC" box pressed with the space bar
// is ticked or cleared, and no focus frame is taken; the image display, where
// the space bar is the shutter, takes one.
TEST_F(SpaceBar, InFocusModePictToPcIsABoxAndTheImageDisplayFires) {
    connectToTheCamera();
    ASSERT_FALSE(HasFatalFailure());
    camera::frmCameraControl* cam = cameraWindow();
    auto* pictures = control<QCheckBox>(cam, "chkPicPc");
    ASSERT_NE(pictures, nullptr);
    ASSERT_TRUE(pictures->isChecked());

    std::size_t before = frames();
    focusOn(pictures);
    pressSpace(pictures);
    deliver();
    EXPECT_FALSE(pictures->isChecked());
    EXPECT_EQ(frames(), before) << "a focus frame was taken";
    pressSpace(pictures);
    deliver();
    EXPECT_TRUE(pictures->isChecked());
    EXPECT_EQ(frames(), before) << "a focus frame was taken";

    // Nothing focused in the camera window: a focus frame, which opens the
    // image display; there the space bar takes the next one.
    pictures->clearFocus();
    pressSpace(cam);
    deliver();
    EXPECT_EQ(frames(), before + 1);
    auto* image = windows().ifLoadedAs<display::frmImageDisp>(Win::frmImageDisp);
    ASSERT_NE(image, nullptr);
    QWidget* catcher = image->findChild<QLineEdit*>("txtFocusCap");
    focusOn(catcher);
    before = frames();
    pressSpace(image);
    deliver();
    EXPECT_EQ(frames(), before + 1);
    EXPECT_EQ(testenv::traceLines().filter("Space pressed").last().toStdString(),
              "Space pressed. Firing shutter by processing space");
}

// --- The folder monitor's other program ------------------------------------

// The other program that fires the camera and saves its frames into the
// watched folder, as a script: it notes its process id once it has started
// up and takes keys, and saves a frame for each hot key it is sent (here the
// signal the desktop below turns the keys into).
class StandIn {
public:
    StandIn() {
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(QColor(20, 20, 30));
        frame.setPixelColor(160, 120, Qt::white);
        EXPECT_TRUE(frame.save(dir.filePath("frame.jpg"), "JPG"));
    }
    ~StandIn() {
        for (qint64 pid : started()) ::kill(pid_t(pid), SIGTERM);
    }
    QString program() const { return dir.filePath("remote-capture"); }
    void saveInto(const QString& folder) {
        QFile f(program());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString frame = dir.filePath("frame.jpg");
        f.write(QStringLiteral("#!/bin/sh\n"
                               "n=0\n"
                               "trap 'n=$((n+1)); f=IMG_000$n.JPG; "
                               "cp \"%2\" \"%3/.$f.part\" && mv \"%3/.$f.part\" \"%3/$f\"; "
                               "echo $f >> \"%4\"' USR1\n"
                               "trap 'exit 0' TERM\n"
                               "echo $$ >> '%1'\n"
                               "while :; do sleep 1 & wait $!; done\n")
                    .arg(dir.filePath("started"), frame, folder, dir.filePath("saved"))
                    .toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    // The copies started, in order.
    QList<qint64> started() const { return numbers("started"); }
    int saved() const { return lines("saved").size(); }
    // Waits (on the wall clock: another process) until `n` copies have noted themselves.
    bool startedCopies(int n) const {
        QDeadlineTimer deadline(10'000);
        while (started().size() < n && !deadline.hasExpired()) QThread::msleep(5);
        return started().size() >= n;
    }
    QTemporaryDir dir;

private:
    QStringList lines(const char* name) const {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QList<qint64> numbers(const char* name) const {
        QList<qint64> n;
        for (const QString& l : lines(name)) n << l.toLongLong();
        return n;
    }
};

// The desktop offscreen: the stand-in's window is there while its process
// runs, and keys sent to it reach it as the signal it answers; the send
// returns once the stand-in has saved its frame, as the display server returns
// once it has taken the keys.
class DesktopWithTheStandIn : public platform::RemoteAppControl {
public:
    explicit DesktopWithTheStandIn(const StandIn& s) : standIn(s) {}
    // Its window is there once the other program has started up: it is
    // waited for on the wall clock (another process), however busy the machine.
    bool activate(qint64 pid) override {
        QDeadlineTimer deadline(10'000);
        while (!standIn.started().contains(pid) && platform::runningProcess(pid) &&
               !deadline.hasExpired())
            QThread::msleep(5);
        active = windowShows && platform::runningProcess(pid) && standIn.started().contains(pid)
                     ? pid
                     : 0;
        return active != 0;
    }
    bool sendKeys(const std::vector<platform::KeyStroke>& keys) override {
        if (!active) return false;
        sent.push_back(keys);
        const int before = standIn.saved();
        ::kill(pid_t(active), SIGUSR1);
        QDeadlineTimer deadline(10'000);
        while (standIn.saved() == before && !deadline.hasExpired()) QThread::msleep(5);
        return true;
    }
    const StandIn& standIn;
    bool windowShows = true;
    qint64 active = 0;
    std::vector<std::vector<platform::KeyStroke>> sent;
};

class SpaceBarAndTheFolderMonitor : public SpaceBar {
protected:
    void SetUp() override {
        SpaceBar::SetUp();
        ASSERT_TRUE(QDir().mkpath(watched()));
        standIn.saveInto(watched());
        desktop = std::make_shared<DesktopWithTheStandIn>(standIn);
        platform::RemoteAppControl::setInstance(desktop);
    }
    void TearDown() override {
        SpaceBar::TearDown();
        platform::RemoteAppControl::setInstance(nullptr);
    }
    QString watched() const { return QDir(testenv::appDir()).filePath("Remote"); }

    // No camera: Camera Control's Monitor Folder, the watched folder browsed
    // to, the stand-in chosen as the remote application, SPACE its hot key.
    void setUpTheFolderMonitor(bool withTheStandIn = true) {
        toolbar(17);  // "Connect to Camera": the window, not yet the camera
        camera::frmCameraControl* cam = cameraWindow();
        ASSERT_NE(cam, nullptr);
        click(cam, "cmdMonitorFolder");
        panel = cam->folderMonitor();
        ASSERT_NE(panel, nullptr);
        testenv::dialogs().expectFolder(watched());
        click(panel, "cmdBrowseMonitor");
        if (withTheStandIn) {
            testenv::dialogs().expectOpenFile(standIn.program());
            click(panel, "cmdRemoteApp");
        }
        control<QComboBox>(panel, "lbHotkey")->setCurrentText(QStringLiteral("SPACE"));
        QObject::connect(panel, &camera::ctlFolderMonitor::LoadANewImage,
                         [this](const QString& p) { handed << p; });
        ASSERT_FALSE(main->button(19)->isEnabled());
    }
    QPushButton* button(const char* name) { return control<QPushButton>(panel, name); }
    // Start Monitoring clicked with the mouse; returns once monitoring ends.
    void clickStart() { QTest::mouseClick(button("cmdStart"), Qt::LeftButton); }
    QString status() const { return main->statusPanel(1)->text(); }
    QString focused() const {
        QWidget* f = main->focusWidget();
        return f ? f->objectName() : QStringLiteral("nothing");
    }

    StandIn standIn;
    std::shared_ptr<DesktopWithTheStandIn> desktop;
    camera::ctlFolderMonitor* panel = nullptr;
    QStringList handed;
};

// Three hot keys after Start Monitoring clicked with the mouse: each fires the
// other program once, whose frame is listed and shown, and monitoring goes
// on. With the image display already open (a frame seen before), and with it
// closed (the first hot key opens it).
TEST_F(SpaceBarAndTheFolderMonitor, TheHotKeyFiresTheOtherProgramAndMonitoringGoesOn) {
    setUpTheFolderMonitor();
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        bool displayOpen;
        const char* focus;  // where the keyboard is at each space
    };
    const Row rows[] = {
        {true, "space on List1, space on List1, space on List1"},
        {false, "space on List1, space on txtFocusCap, space on txtFocusCap"},
    };
    int frames = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.displayOpen ? "image display open" : "image display closed");
        if (QWidget* image = windows().ifLoaded(Win::frmImageDisp)) frameOf(image)->close();
        if (r.displayOpen) windows().show(Win::frmImageDisp);
        deliver();
        desktop->sent.clear();
        handed.clear();
        QStringList seen, monitoring;  // at each space: where the keyboard was; after it
        // What is still due once monitoring has ended (too early) does nothing.
        const auto due = std::make_shared<bool>(true);
        for (int i = 0; i < 3; ++i)
            after(2000 + 3000 * i, [&, due] {
                if (!*due) return;
                seen << QStringLiteral("space on ") + focused();
                pressSpace(main.get());
                monitoring << (state().bFolderMonitoring ? "on" : "off");
            });
        bool monitoringToTheEnd = false;
        after(12'000, [&, due] {
            if (!*due) return;
            monitoringToTheEnd = state().bFolderMonitoring;
            click(panel, "cmdStop");
        });
        clickStart();  // returns once monitoring has ended
        *due = false;

        EXPECT_TRUE(monitoringToTheEnd);
        EXPECT_EQ(text(monitoring), "on, on, on");
        // Start hands the keyboard to the list; the first frame, opening the
        // image display, hands it on to that.
        EXPECT_EQ(text(seen), r.focus);
        EXPECT_EQ(desktop->sent.size(), 3u);
        for (const auto& keys : desktop->sent)
            EXPECT_EQ(keys, (std::vector<platform::KeyStroke>{{false, false, false, " "}}));
        QStringList saved;
        for (int i = 0; i < 3; ++i) saved << QStringLiteral("IMG_000%1.JPG").arg(++frames);
        QStringList listed;
        auto* list = control<QListWidget>(panel, "List1");
        for (int i = std::max(0, list->count() - 3); i < list->count(); ++i)
            listed << list->item(i)->text();
        EXPECT_EQ(text(listed), text(saved));
        EXPECT_EQ(handed.size(), 3);
        EXPECT_EQ(status().toStdString(), "Firing shutter in Remote Application");
    }
    EXPECT_EQ(text(filesIn(watched())),
              "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG, IMG_0004.JPG, IMG_0005.JPG, IMG_0006.JPG");
    EXPECT_EQ(standIn.started().size(), 1);
}

// When the space bar sends nothing, the status bar says so and why.
TEST_F(SpaceBarAndTheFolderMonitor, WhenNoKeysAreSentTheStatusBarSaysWhy) {
    struct Row {
        const char* what;
        std::function<void()> before;  // done just before the space
        QString status;
        std::size_t sent;
    };
    const Row rows[] = {
        {"the other program runs", [] {}, "Firing shutter in Remote Application", 1},
        {"its window cannot be found", [this] { desktop->windowShows = false; },
         "No keys sent: the remote application's window was not found", 0},
        {"it has closed",
         [this] {
             desktop->windowShows = true;
             const qint64 pid = standIn.started().last();
             ::kill(pid_t(pid), SIGTERM);
             QDeadlineTimer deadline(10'000);
             while (platform::runningProcess(pid) && !deadline.hasExpired()) QThread::msleep(5);
         },
         "No keys sent: the remote application has closed", 0},
    };
    setUpTheFolderMonitor();
    ASSERT_FALSE(HasFatalFailure());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        desktop->sent.clear();
        QString shown;
        after(2000, [&] {
            ASSERT_TRUE(standIn.startedCopies(1));
            r.before();
            pressSpace(main.get());
            shown = status();
        });
        after(3000, [&] { click(panel, "cmdStop"); });
        clickStart();
        EXPECT_EQ(shown.toStdString(), r.status.toStdString());
        EXPECT_EQ(desktop->sent.size(), r.sent);
        EXPECT_TRUE(testenv::traceLines().contains(
            "Space pressed. Firing shutter by processing space in folder monitor"));
    }
}

// No other program chosen: nothing to send keys to, and the status bar says so.
TEST_F(SpaceBarAndTheFolderMonitor, WithoutAnOtherProgramTheStatusBarSaysNoneWasStarted) {
    setUpTheFolderMonitor(false);
    ASSERT_FALSE(HasFatalFailure());
    QString shown;
    after(2000, [&] {
        pressSpace(main.get());
        shown = status();
    });
    after(3000, [&] { click(panel, "cmdStop"); });
    clickStart();
    EXPECT_EQ(shown.toStdString(), "No keys sent: no remote application was started");
    EXPECT_TRUE(desktop->sent.empty());
}

// Start Monitoring three times, pressed with the space bar, and Stop between
// them: the copy of the other program started first, still running, is used
// each time; once it has closed, the next Start starts it again.
TEST_F(SpaceBarAndTheFolderMonitor, StartUsesTheCopyItStartedWhileThatRuns) {
    setUpTheFolderMonitor();
    ASSERT_FALSE(HasFatalFailure());
    QList<qint64> tasks;  // the task id the space bar fires, at each Start
    const auto startAndStop = [&] {
        const auto due = std::make_shared<bool>(true);
        after(1000, [&, due] {
            if (!*due) return;
            tasks << state().lRemoteAppTaskId;
            focusOn(button("cmdStop"));
            pressSpace(main.get());
        });
        after(5000, [&, due] {
            if (!*due) return;
            ADD_FAILURE() << "Stop pressed with the space bar did not stop monitoring";
            click(panel, "cmdStop");
        });
        focusOn(button("cmdStart"));
        pressSpace(main.get());  // returns once monitoring ends
        *due = false;
        EXPECT_FALSE(state().bFolderMonitoring);
    };
    for (int i = 0; i < 3; ++i) startAndStop();
    ASSERT_EQ(tasks.size(), 3);
    // Every copy that was started has noted itself.
    ASSERT_TRUE(standIn.startedCopies(int(QSet<qint64>(tasks.begin(), tasks.end()).size())));
    EXPECT_EQ(standIn.started().size(), 1) << "copies started";
    EXPECT_EQ(tasks, (QList<qint64>(3, standIn.started().first())));
    EXPECT_TRUE(desktop->sent.empty()) << "Start and Stop pressed with the space bar fired";

    const qint64 first = standIn.started().first();
    ::kill(pid_t(first), SIGTERM);
    QDeadlineTimer deadline(10'000);
    while (platform::runningProcess(first) && !deadline.hasExpired()) QThread::msleep(5);
    startAndStop();
    ASSERT_TRUE(standIn.startedCopies(2));
    EXPECT_EQ(tasks.last(), standIn.started().last());
    EXPECT_NE(tasks.last(), first);
}

}  // namespace
