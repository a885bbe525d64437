/*
 * Watches a folder for new picture files and hands each finished one on through LoadANewImage.
 * Start saves the settings, builds a FolderMonitor on the chosen folder, starts or reuses the
 * remote application and writes its process id to the program state, then runs the monitoring
 * until Stop. While it runs, a one-second timer stops the run on the monitor's first note and
 * otherwise calls CheckForNewImage, which lists the changed files, waits for the newest JPEG to
 * settle and be whole, and emits it. The launcher and the size source are swappable function
 * objects held in statics, and a reset hook registered once puts them back. toIdle is the common
 * way back to idle for Stop, the timer, a failed Start and endMonitoring.
 */
#include "camera/ctlFolderMonitor.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "camera/FolderMonitor.h"
#include "camera/MonitorCheck.h"
#include "platform/core/AppError.h"
#include "platform/os/Dialogs.h"
#include "platform/os/RemoteAppProcess.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "shell/AppPaths.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/KeyboardHook.h"
#include "shell/MainWindow.h"
#include "shell/ProgramState.h"
#include "shell/modBrowseForFolder.h"

namespace zelmora::camera {

namespace {

const QString kSection = QStringLiteral("Options");
// Task id meaning "no remote application"; a launched pid equal to it is refused as well.
constexpr std::int32_t kNoTask = 999;

// Nothing for a path that is missing or is not a regular file, such as a directory, so such a path
// never counts as having a size.
std::optional<qint64> fileSize(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) return std::nullopt;
    return fi.size();
}

// Held in a function-local static so a replacement set through setLauncher outlives any one panel.
ctlFolderMonitor::Launcher& launcher() {
    static ctlFolderMonitor::Launcher l = platform::startProgram;
    return l;
}

// The remote application a Start started last, for the program's run: the
// panel may be closed and opened again while it goes on.
struct StartedApp {
    // The path the remote application label held when this copy was started.
    QString path;
    // The whole identity, not the pid alone, must match the running process at the next Start, so
    // a pid the system has reused is not taken for the same copy.
    platform::ProcessIdentity process;
};
StartedApp& startedApp() {
    static StartedApp s;
    return s;
}

// The file-size lookup used everywhere in the check, replaceable through setSizeSource.
ctlFolderMonitor::SizeSource& sizeSource() {
    static ctlFolderMonitor::SizeSource s = fileSize;
    return s;
}

// The immediately called lambda runs once per program, so the reset hook is added a single time
// however many panels or setters call this. Setters and the constructor call it first, so the hook
// exists before anything is replaced.
void registerReset() {
    static const bool once = [] {
        addResetHook([] {
            launcher() = platform::startProgram;
            sizeSource() = fileSize;
            startedApp() = {};
        });
        return true;
    }();
    (void)once;
}

// Names the widget and returns the same pointer, so creating and naming fit one expression.
template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

// An empty launcher restores the default rather than leaving nothing to call.
void ctlFolderMonitor::setLauncher(Launcher l) {
    registerReset();
    launcher() = l ? std::move(l) : Launcher(platform::startProgram);
}

void ctlFolderMonitor::setSizeSource(SizeSource s) {
    registerReset();
    sizeSource() = s ? std::move(s) : SizeSource(fileSize);
}

// The timer starts disabled; only a Start that survives its event pass enables it, and toIdle
// disables it again.
ctlFolderMonitor::ctlFolderMonitor(QWidget* parent) : QWidget(parent) {
    registerReset();
    buildControls();
    MonitorTimer = new platform::Timer(this);
    MonitorTimer->setEnabled(false);
    MonitorTimer->setInterval(1000);
    connect(MonitorTimer, &platform::Timer::timeout, this, [this] { MonitorTimer_Timer(); });
}

const QString ctlFolderMonitor::kCameraConnectedNote =
    QStringLiteral("Camera connected: disconnect it to monitor a folder.");

// Clears the program-wide monitoring flag only when this panel had a run on.
ctlFolderMonitor::~ctlFolderMonitor() {
    if (checkWait_) checkWait_->stop();
    if (objFolderMonitor_) objFolderMonitor_->StopMonitoring();
    if (monitoring_) state().bFolderMonitoring = false;
}

// Goes to idle when either this panel or its monitor says a run is on.
void ctlFolderMonitor::endMonitoring() {
    if (checkWait_) checkWait_->stop();
    if (monitoring_ || (objFolderMonitor_ && objFolderMonitor_->isMonitoring())) toIdle();
}

void ctlFolderMonitor::buildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frmMonitorFolder =
        named(new QGroupBox(QStringLiteral("Monitor Folder"), this), "frmMonitorFolder");
    outer->addWidget(frmMonitorFolder);
    auto* g = new QGridLayout(frmMonitorFolder);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);

    txtFolderToMonitor = named(new QLineEdit(frmMonitorFolder), "txtFolderToMonitor");
    cmdBrowseMonitor =
        named(new QPushButton(QStringLiteral("&Browse..."), frmMonitorFolder), "cmdBrowseMonitor");
    cmdBrowseMonitor->setToolTip(QStringLiteral("Select directory to monitor"));
    cmdRemoteApp =
        named(new QPushButton(QStringLiteral("Select Remote Application"), frmMonitorFolder),
              "cmdRemoteApp");
    cmdRemoteApp->setToolTip(
        QStringLiteral("Tell Zelmora where youre remote application can be found"));
    lblRemoteapp = named(new QLabel(frmMonitorFolder), "lblRemoteapp");
    Label7 = named(new QLabel(QStringLiteral("Release Hotkey in Remote App:"), frmMonitorFolder),
                   "Label7");
    lbHotkey = named(new QComboBox(frmMonitorFolder), "lbHotkey");
    lbHotkey->addItems({"Ctrl+Shift+F", "{F1}", "{F2}", "{F3}", "{F4}", "{F5}", "{F6}", "{F7}",
                        "{F8}", "{F9}", "SPACE"});
    lbHotkey->setToolTip(QStringLiteral(
        "The hot key in your remote control applicatin used to trigger the shutter"));
    Label6 =
        named(new QLabel(QStringLiteral("Ignore Files containing:"), frmMonitorFolder), "Label6");
    txtIgnore = named(new QLineEdit(frmMonitorFolder), "txtIgnore");
    txtIgnore->setToolTip(
        QStringLiteral("Will not attempt to load any files that contain the specified characters"));
    Label1 = named(new QLabel(QStringLiteral("Delay in Sec:"), frmMonitorFolder), "Label1");
    cbDelay = named(new QComboBox(frmMonitorFolder), "cbDelay");
    cbDelay->setEditable(true);
    // The editable box offers 0 to 30 seconds; typed text is turned into milliseconds by
    // MonitorCheck::delayMs at each check.
    for (int i = 0; i <= 30; ++i) cbDelay->addItem(QString::number(i));
    cmdStart =
        named(new QPushButton(QStringLiteral("Start &Monitoring"), frmMonitorFolder), "cmdStart");
    cmdStart->setToolTip(QStringLiteral("Start Monitoring the folder for new files"));
    cmdStop =
        named(new QPushButton(QStringLiteral("&Stop Monitoring"), frmMonitorFolder), "cmdStop");
    cmdStop->setToolTip(QStringLiteral("Stop Monitoring the folder for new files"));
    List1 = named(new QListWidget(frmMonitorFolder), "List1");
    // Start gives the list the keyboard: there the space bar is the hot key.
    Globals::giveSpaceToShutter(List1);
    // A long name is shortened in its middle, keeping its number and extension.
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List1->setTextElideMode(Qt::ElideMiddle);
    lblLastUpdate = named(new QLabel(frmMonitorFolder), "lblLastUpdate");
    lblLastUpdate->hide();
    // Why everything is grey while a camera is connected.
    lblCameraNote = named(new QLabel(kCameraConnectedNote, frmMonitorFolder), "lblCameraNote");
    lblCameraNote->hide();
    // Why the last monitoring stopped by itself: said here, never in a box.
    lblMonitorNotice = named(new QLabel(frmMonitorFolder), "lblMonitorNotice");
    lblMonitorNotice->setWordWrap(true);
    lblMonitorNotice->hide();

    // Label and box on the left, the buttons beside them, the reported files
    // on the right.
    g->addWidget(txtFolderToMonitor, 0, 0, 1, 3);
    g->addWidget(cmdBrowseMonitor, 0, 3);
    g->addWidget(cmdRemoteApp, 1, 0);
    g->addWidget(lblRemoteapp, 1, 1, 1, 3);
    g->addWidget(Label7, 2, 0);
    g->addWidget(lbHotkey, 2, 1);
    g->addWidget(Label6, 3, 0);
    g->addWidget(txtIgnore, 3, 1);
    g->addWidget(Label1, 4, 0);
    g->addWidget(cbDelay, 4, 1);
    g->addWidget(cmdStart, 2, 2);
    g->addWidget(cmdStop, 3, 2);
    g->addWidget(List1, 2, 3, 3, 1);
    // The camera note shares row 1 with the remote application button and label; Disable hides
    // those two while the note shows, and Enable swaps them back.
    g->addWidget(lblCameraNote, 1, 0, 1, 4);
    g->addWidget(lblMonitorNotice, 5, 0, 1, 4);
    g->setColumnStretch(3, 1);

    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    connect(cmdBrowseMonitor, &QPushButton::clicked, this, [this] { cmdBrowseMonitor_Click(); });
    connect(cmdRemoteApp, &QPushButton::clicked, this, [this] { cmdRemoteApp_Click(); });
}

// The hot key exactly as the list shows it, e.g. "{F1}" or "SPACE".
QString ctlFolderMonitor::RemoteHotKey() const {
    return lbHotkey->currentText();
}

void ctlFolderMonitor::EnableMonitorControls() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmdStart, cmdStop, cmdBrowseMonitor, cmdRemoteApp,
                                         lbHotkey, txtIgnore, txtFolderToMonitor})
        w->setEnabled(true);
    // A second Start while a run is on the stack would leave the first one
    // running with nothing able to stop it.
    if (monitoring_) {
        cmdStart->setEnabled(false);
        cmdBrowseMonitor->setEnabled(false);
    }
    // With the camera gone, the remote application row takes the note's place again.
    lblCameraNote->hide();
    cmdRemoteApp->show();
    lblRemoteapp->show();
}

void ctlFolderMonitor::DisableMonitorControls() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmdStart, cmdStop, cmdBrowseMonitor, cmdRemoteApp,
                                         lbHotkey, txtIgnore, txtFolderToMonitor})
        w->setEnabled(false);
    if (monitoring_) cmdStop->setEnabled(true);  // a run can always be stopped
    // The note takes the remote application's row while it shows.
    cmdRemoteApp->hide();
    lblRemoteapp->hide();
    lblCameraNote->show();
}

// Start watches sMonitorFolder_, which only this load and Browse set; the box is filled from it.
// Defaults: hot key "SPACE", ignore text "eg _T", delay "0".
void ctlFolderMonitor::loadFolderMonSettings() {
    sMonitorFolder_ = Settings::get(kSection, QStringLiteral("MonitorFolder"), {});
    lblRemoteapp->setText(Settings::get(kSection, QStringLiteral("RemoteApp"), {}));
    lbHotkey->setCurrentText(
        Settings::get(kSection, QStringLiteral("HotKey"), QStringLiteral("SPACE")));
    txtIgnore->setText(
        Settings::get(kSection, QStringLiteral("IgnoreText"), QStringLiteral("eg _T")));
    txtFolderToMonitor->setText(sMonitorFolder_);
    cbDelay->setCurrentText(
        Settings::get(kSection, QStringLiteral("DelayTime"), QStringLiteral("0")));
}

// The folder saved is sMonitorFolder_, not the box's current text.
void ctlFolderMonitor::saveMonitorSettings() {
    Settings::save(kSection, QStringLiteral("RemoteApp"), lblRemoteapp->text());
    Settings::save(kSection, QStringLiteral("HotKey"), lbHotkey->currentText());
    Settings::save(kSection, QStringLiteral("IgnoreText"), txtIgnore->text());
    Settings::save(kSection, QStringLiteral("MonitorFolder"), sMonitorFolder_);
    Settings::save(kSection, QStringLiteral("DelayTime"), cbDelay->currentText());
}

void ctlFolderMonitor::cmdBrowseMonitor_Click() {
    QPointer<ctlFolderMonitor> self(this);  // the picker lets events run
    guarded([&] {
        const QString chosen = modBrowseForFolder::BrowseForFolder(
            txtFolderToMonitor->text(), window(), QStringLiteral("&Select a directory:"));
        // The panel may have been destroyed while the picker ran; its widgets are not touched
        // then.
        if (!self) return;
        txtFolderToMonitor->setText(chosen);
        sMonitorFolder_ = txtFolderToMonitor->text();
    });
}

void ctlFolderMonitor::cmdRemoteApp_Click() {
    guarded([&] {
        platform::FileDialogRequest req;
        req.title = QStringLiteral("Select Remote Application");
        req.fileName = lblRemoteapp->text();
        QPointer<ctlFolderMonitor> self(this);  // the dialog lets events run
        const QString chosen = platform::Dialogs::openFile(req);
        // An empty result keeps the path shown before.
        if (self && !chosen.isEmpty()) lblRemoteapp->setText(chosen);
    });
}

// Logged as well as shown in a box; Start uses it for a folder the monitor refused.
void ctlFolderMonitor::report(const QString& text) {
    Globals::WriteLogLine(QStringLiteral("Folder monitor: ") + text);
    guarded([&] {
        platform::Dialogs::msgBox(text, platform::Msg::OKOnly | platform::Msg::Exclamation,
                                  QStringLiteral("Monitor Folder"));
    });
}

// A run that ends by itself is said in the panel's label and the log, so nothing waits on a box.
void ctlFolderMonitor::sayStopped(const QString& why) {
    const QString text = QStringLiteral("Folder monitoring stopped: ") + why;
    Globals::WriteLogLine(QStringLiteral("Folder monitor: ") + text);
    lblMonitorNotice->setText(text);
    lblMonitorNotice->show();
}

void ctlFolderMonitor::cmdStart_Click() {
    // Saved first, so the choices are kept even when the folder is then refused.
    guarded([&] { saveMonitorSettings(); });
    lblMonitorNotice->clear();
    lblMonitorNotice->hide();
    // Start going grey would hand the keyboard on to Stop, and the first hot
    // key would press it.
    if (QWidget* w = window(); w && w->focusWidget() == cmdStart)
        List1->setFocus(Qt::OtherFocusReason);
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(true);
    cmdBrowseMonitor->setEnabled(false);
    if (QWidget* host = window()) host->update();
    frmMonitorFolder->setEnabled(true);

    // Kept locally as well: if a later Start replaced the monitor while events ran, the
    // comparisons below see it and this call leaves that run alone.
    auto mon = std::make_shared<FolderMonitor>();
    objFolderMonitor_ = mon;
    mon->setWaitTime(500);
    mon->setIncludeSubFolders(false);
    mon->setAttributes(true);
    try {
        // Raises AppError when the folder cannot be added.
        mon->AddFolder(sMonitorFolder_);
    } catch (const AppError& e) {
        // Nothing would be watched: say so rather than look busy.
        toIdle();
        report(e.description());
        return;
    }

    // Reset before deciding, so a failed launch leaves the marker rather than an old pid.
    state().lRemoteAppTaskId = kNoTask;
    if (const QString app = lblRemoteapp->text(); !app.isEmpty()) {
        StartedApp& started = startedApp();
        if (started.path == app &&
            platform::runningProcess(started.process.pid) == started.process) {
            // The copy started before still runs: the hot key goes to it.
            state().lRemoteAppTaskId = static_cast<std::int32_t>(started.process.pid);
            Globals::WriteLogLine(QStringLiteral("Remote application still running: ") + app);
        } else {
            qint64 pid = 0;
            guarded([&] { pid = launcher()(app); });
            // Only a positive pid that is not the marker and fits in 32 bits is stored.
            if (pid > 0 && pid != kNoTask && pid <= INT32_MAX) {
                state().lRemoteAppTaskId = static_cast<std::int32_t>(pid);
                // Gone already, it is started again next time.
                started = {
                    app, platform::runningProcess(pid).value_or(platform::ProcessIdentity{pid, 0})};
            } else {
                Globals::WriteLogLine(QStringLiteral("Remote application not started: ") + app);
            }
        }
    }

    // Events run here and inside the monitoring: the panel may be gone after
    // either (its window closed, the program ended).
    QPointer<ctlFolderMonitor> self(this);
    // Events run before the run is marked on; the panel or its monitor may have changed meanwhile.
    platform::passEvents();
    if (!self || objFolderMonitor_ != mon) return;
    // Program flag, own flag, the run's record and the timer go on together; toIdle turns all of
    // them off.
    state().bFolderMonitoring = true;
    monitoring_ = true;
    underWay_ = RunUnderWay(QStringLiteral("folder monitoring"));
    MonitorTimer->setEnabled(true);

    mon->StartMonitoring();  // until Stop; the panel's ticks run inside it
    // A run that ended by itself (a failed wait) leaves nothing watched.
    if (self && objFolderMonitor_ == mon && monitoring_) {
        const QStringList notes = mon->notes();
        toIdle();
        // Nothing is shown while the program is shutting down.
        if (!notes.isEmpty() && !platform::shuttingDown()) sayStopped(notes.last());
    }
}

// Leaves objFolderMonitor_ in place; the timer and CheckForNewImage then find it stopped, not
// missing.
void ctlFolderMonitor::toIdle() {
    if (objFolderMonitor_) objFolderMonitor_->StopMonitoring();
    if (checkWait_) checkWait_->stop();
    MonitorTimer->setEnabled(false);
    cmdStart->setEnabled(true);
    cmdBrowseMonitor->setEnabled(true);
    state().bFolderMonitoring = false;
    monitoring_ = false;
    underWay_.end();
    if (QWidget* host = window()) host->update();
}

void ctlFolderMonitor::cmdStop_Click() {
    toIdle();
}

void ctlFolderMonitor::MonitorTimer_Timer() {
    if (!objFolderMonitor_) return;
    // A folder that could not be watched: report it and stop.
    const QStringList notes = objFolderMonitor_->notes();
    // The first note the monitor makes stops the run before any file is looked at.
    if (!notes.isEmpty()) {
        toIdle();
        sayStopped(notes.first());
        return;
    }
    CheckForNewImage();
}

void ctlFolderMonitor::CheckForNewImage() {
    // A tick that arrives while a file settles does not start a second check.
    if (checking_ || !objFolderMonitor_) return;
    checking_ = true;
    QPointer<ctlFolderMonitor> self(this);
    // Shared with the probe's pause; toIdle, endMonitoring and the destructor stop it through
    // checkWait_, ending any wait at once.
    auto wait = std::make_shared<platform::WaitControl>();
    checkWait_ = wait;
    // Touches members only while the panel lives, and clears checkWait_ only if no newer check has
    // replaced it.
    const auto done = [&] {
        if (self) {
            checking_ = false;
            if (checkWait_ == wait) checkWait_.reset();
        }
    };

    const std::int16_t delay = MonitorCheck::delayMs(cbDelay->currentText());
    QStringList fresh;
    guarded([&] { fresh = objFolderMonitor_->ChangedList(); });
    if (!self) return;
    // Temporary files are dropped before anything is listed or picked.
    fresh.removeIf(MonitorCheck::isTemporary);
    // The list is narrow: the file's name shows, its full path on hover.
    for (const QString& path : fresh) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), List1);
        item->setToolTip(path);
    }
    // Only the version handed over last is not taken again: a file that was
    // passed by (half written, gone) or has grown since is.
    QString handed;
    // The last handed file counts as handed only at the size it was handed with: handed at
    // 2,000,000 bytes and now 2,400,000, it may be picked again.
    if (!handedPath_.isEmpty() && sizeSource()(handedPath_) == std::optional(handedSize_))
        handed = handedPath_;
    const std::optional<QString> pick = MonitorCheck::lastNewJpeg(fresh, handed);
    if (!pick) return done();
    const QString path = *pick;
    // Selects the newest row, the one just added.
    List1->setCurrentRow(List1->count() - 1);
    setLastUpdate(path);
    sLastMonitorFile_ = path;
    // An empty ignore box becomes "NONE", which the user then sees.
    if (txtIgnore->text().isEmpty()) txtIgnore->setText(QStringLiteral("NONE"));
    if (MonitorCheck::ignored(path, txtIgnore->text())) return done();

    MonitorCheck::FileProbe probe;
    // Goes through sizeSource at each call, so a replaced source is used inside the waits too.
    probe.size = [](const QString& p) { return sizeSource()(p); };
    probe.whole = MonitorCheck::frameComplete;
    // False once the wait was stopped or the panel destroyed, which ends the settle steps early.
    probe.pause = [wait, self](qint64 ms) {
        platform::clock().pumpFor(ms, wait);
        return !wait->stopped() && self;
    };
    probe.trace = [](const QString& line) { Globals::WriteLogLine(line); };
    MonitorCheck::Settle r = MonitorCheck::settle(path, probe);
    if (!self) return;
    // The whole-frame wait runs only on a file that has settled.
    if (r == MonitorCheck::Settle::Done) r = MonitorCheck::awaitWholeFrame(path, probe);
    if (!self) return;
    if (r != MonitorCheck::Settle::Done) {
        if (r == MonitorCheck::Settle::Gone)
            Globals::WriteLogLine(QStringLiteral("File gone before loading: ") + path);
        return done();
    }
    Globals::WriteLogLine(QStringLiteral("Loading File: ") + path + QStringLiteral(" Size=") +
                          QString::number(sizeSource()(path).value_or(0)));
    // To the front, unless a message box or the toolbar has the user.
    if (!state().bMsgBoxShowing)
        if (auto* main = dynamic_cast<QWidget*>(mainWindow())) {
            main->raise();
            main->activateWindow();
        }
    // The user's extra delay comes last, just before the picture is handed on; a stopped wait
    // drops the file.
    if (delay > 0 && !probe.pause(delay)) return done();
    if (!self) return;
    // The check is over before the picture is handed on, so handlers of the signal may start the
    // next one.
    done();
    const std::optional<qint64> size = sizeSource()(path);
    // A file gone by now is not handed on and not recorded.
    if (!size) return;
    // Path and size are recorded before the emit, so the next check skips this version.
    handedPath_ = path;
    handedSize_ = *size;
    emit LoadANewImage(path);
}

}  // namespace zelmora::camera
