/*
 * The capture window builds its controls by hand at fixed positions and lays them out for one of
 * four tabs: short exposures, long exposures, file naming and review. It loads and saves its boxes
 * through the settings, and it hands runs and manual shutter presses to a run engine when a
 * factory provides one. Enabling rules, checks, totals, names and save paths come from the rules
 * functions; this window gives them the boxes' texts and the camera link's state, then applies
 * what they return. Camera and DSUSB events reach it through connections and listeners that are
 * set in Form_Load and cleared in Form_Unload or the destructor. A close during a run stops the
 * run first and waits for runFinished to close the window.
 */
#include "capture/frmCapture.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "camera/ShutterSpeeds.h"
#include "camera/clsCamera.h"
#include "capture/CameraLink.h"
#include "capture/CaptureRunEngine.h"
#include "capture/ReviewTab.h"
#include "capture/ctlCountDown.h"
#include "capture/ctlProgress.h"
#include "platform/os/Dialogs.h"
#include "platform/os/PartialFiles.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/ProgramState.h"
#include "shell/Shell.h"
#include "shell/WindowRegistry.h"

namespace zelmora::capture {

// Shown in the run notice line by oCamera_Disconnected, and only when a run was active as the
// camera went.
const QString frmCapture::kCameraGoneText =
    QStringLiteral("Stopped: the camera is no longer connected");
// Used by refreshStart as the Start hint whenever the engine reports the shutter held by hand,
// which overrides the enabling rules' own hint.
const QString frmCapture::kShutterHeldText = QStringLiteral(
    "Start is off: the shutter is held open by PressShutter. Press Release Shutter first.");
// Used twice by showSaveTarget: alone beside the object name box, and as a second line under the
// save target.
const QString frmCapture::kNameTooLongText = QStringLiteral(
    "The object name is too long for a file name: each frame's name is shortened, keeping its "
    "exposure, ISO and number");

using platform::Dialogs;
namespace Msg = platform::Msg;

namespace {

// The one settings section that every key loaded and saved by this window lives in.
const QString kOptions = QStringLiteral("Options");

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename T>
T* named(T* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// A label 20 pixels high at a fixed place; the unnamed ones are static captions that nothing
// refers to later.
QLabel* caption(QWidget* parent, const QString& text, int x, int y, int w,
                const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, 20);
    return l;
}

// A line edit 20 pixels high at a fixed place; an empty tip leaves it with no tooltip.
QLineEdit* box(QWidget* parent, const char* name, int x, int y, int w, const QString& tip = {}) {
    auto* e = named(new QLineEdit(parent), name);
    e->setGeometry(x, y, w, 20);
    e->setToolTip(tip);
    return e;
}

// A round lamp, drawn as a picture: night vision shows pictures in red.
QFrame* shape(QWidget* parent, const QColor& colour, int x, int y) {
    // A 12 by 12 transparent picture holding a filled circle with no outline, shown in a label
    // that is returned as its frame base.
    QPixmap lamp(12, 12);
    lamp.fill(Qt::transparent);
    QPainter p(&lamp);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(lamp.rect());
    p.end();
    auto* f = new QLabel(parent);
    f->setGeometry(x, y, 12, 12);
    f->setPixmap(lamp);
    return f;
}

// Takes a const pointer so it can be used inside const methods and rule calls alike.
bool checked(const QCheckBox* b) {
    return b->isChecked();
}

// Loads one setting; a stored value that does not convert falls back to the
// key's default, with the error trace line.
template <typename T, typename Convert>
T loadSetting(const QString& key, const QString& defaultValue, Convert convert) {
    try {
        return convert(Settings::get(kOptions, key, defaultValue));
    } catch (const AppError& e) {
        // The trace names LoadSettings as the procedure, because that is the only caller and the
        // error belongs to it.
        state().sCurrentProc = QStringLiteral("LoadSettings");
        Globals::traceError(e);
        // The default is converted outside the try, so a default that does not convert throws on
        // to the caller's own trap.
        return convert(defaultValue);
    }
}

}  // namespace

// The order matters: the controls must exist before they are connected, and both must exist before
// Form_Load fills them from the settings.
frmCapture::frmCapture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmCapture"));
    setWindowTitle(kDesignCaption);
    setProperty("designCaption", kDesignCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    // The fixed size matches the hard-coded geometries of every child below; nothing is laid out
    // by a layout manager.
    setFixedSize(700, 520);
    buildControls();
    connectControls();
    // engine_ stays null when no factory is registered, and every call into it below checks for
    // that first.
    if (const auto& f = CaptureRunEngine::factory()) engine_ = f(*this);
    Form_Load();
}

frmCapture::~frmCapture() {
    // Form_Unload clears this listener itself, so it is cleared here only when the window goes
    // without having been unloaded.
    if (!unloaded_) ShutterCable::instance().setSetupListener({});
    // dsusbFollowed_ is reset by Form_Unload, so this runs only when the DSUSB listener is still
    // set.
    if (dsusbFollowed_) ShutterCable::instance().setDSUSBListener({});
    // The registry is unmarked only if it still names this window, so a later capture window is
    // never marked unloaded by an older one's deletion.
    if (!unloaded_ && windows().ifLoaded(Win::frmCapture) == this)
        windows().markUnloaded(Win::frmCapture);
}

// Every camera query in this window goes through the one CameraLink instance.
CameraLink& frmCapture::link() const {
    return CameraLink::instance();
}
bool frmCapture::connected() const {
    return link().connected();
}

void frmCapture::buildControls() {
    TabStrip1 = named(new QTabBar(this), "TabStrip1");
    TabStrip1->setGeometry(0, 0, 360, 28);
    TabStrip1->setExpanding(false);
    // The four captions fit beside the connection frame at 363 without scrolling.
    TabStrip1->setUsesScrollButtons(false);
    // The tabs' type is shrunk to 85 percent; the connection frames' captions reuse this smaller
    // font.
    QFont tabFont = TabStrip1->font();
    tabFont.setPointSizeF(tabFont.pointSizeF() * 0.85);
    TabStrip1->setFont(tabFont);
    // Tab order fixes the numbers GetCurrFrame returns: 1 short, 2 long, 3 file naming, 4 review.
    const std::pair<QString, QString> tabs[] = {
        {QStringLiteral("Short Exposures"), QStringLiteral("( 0 sec -> 30 secs)")},
        {QStringLiteral("Long Exposures"),
         QStringLiteral("( 1sec -> 60+ Mins) Requires Serial or Parallel Cable")},
        {QStringLiteral("File Naming"), QStringLiteral("Camera -> PC file naming otions")},
        {QStringLiteral("Review"), QStringLiteral("Review Downloaded Images")}};
    for (const auto& [text, tip] : tabs) TabStrip1->setTabToolTip(TabStrip1->addTab(text), tip);

    // Connection state beside the tabs; top -9 hides the frames' top edge.
    const char* statusNames[2] = {"frConnectionStatus0", "frConnectionStatus1"};
    const QString statusTexts[2] = {QStringLiteral("Camera Not Connected"),
                                    QStringLiteral("Camera Connected")};
    const QColor statusColours[2] = {Qt::red, Qt::green};
    // Both connection frames sit at the same place; checkConnectStatus shows exactly one of them.
    for (int i = 0; i < 2; ++i) {
        frConnectionStatus[i] = named(new QFrame(this), statusNames[i]);
        frConnectionStatus[i]->setFrameShape(QFrame::StyledPanel);
        frConnectionStatus[i]->setGeometry(363, -9, 165, 38);
        shape(frConnectionStatus[i], statusColours[i], 8, 17);
        // In the tabs' smaller type, which "Camera Not Connected" needs beside its lamp.
        caption(frConnectionStatus[i], statusTexts[i], 26, 13, 135)->setFont(tabFont);
    }
    // The DSUSB frames also overlap each other; the DSUSB handlers show one and hide the other,
    // and Form_Load hides both when DSUSB is not enabled.
    frConnected = named(new QFrame(this), "frConnected");
    frConnected->setFrameShape(QFrame::StyledPanel);
    frConnected->setGeometry(530, -9, 165, 38);
    shape(frConnected, Qt::green, 8, 17);
    caption(frConnected, QStringLiteral("DSUSB Connected"), 26, 13, 135)->setFont(tabFont);
    frDisconnected = named(new QFrame(this), "frDisconnected");
    frDisconnected->setFrameShape(QFrame::StyledPanel);
    frDisconnected->setGeometry(530, -9, 165, 38);
    LEDClosed = named(shape(frDisconnected, Qt::red, 8, 17), "LEDClosed");
    caption(frDisconnected, QStringLiteral("DSUSB Not Connected"), 26, 13, 135)->setFont(tabFont);

    // Automation.
    frAutomation = named(new QGroupBox(QStringLiteral("Automation"), this), "frAutomation");
    frAutomation->setGeometry(23, 48, 245, 206);
    lblExposureTime =
        caption(frAutomation, QStringLiteral("Exposure Time:"), 10, 20, 110, "lblExposureTime");
    lbTv = named(new QComboBox(frAutomation), "lbTv");
    lbTv->setGeometry(125, 19, 110, 22);
    // Label9 and Label10 share rows with the shutter speed list; applyLayout shows the minute and
    // second boxes only on the long tab and hides the list there.
    Label9 = caption(frAutomation, QStringLiteral("Exposure Time (Min):"), 10, 20, 130, "Label9");
    txtExpMin = box(frAutomation, "txtExpMin", 170, 20, 60);
    Label10 = caption(frAutomation, QStringLiteral("Exposure Time (Sec):"), 10, 42, 130, "Label10");
    txtExpSec = box(frAutomation, "txtExpSec", 170, 42, 60);
    chPictoCam =
        named(new QCheckBox(QStringLiteral("Save Image(s) to Cam:"), frAutomation), "chPictoCam");
    // Right to left puts the check box after its caption, lining it up with the boxes of the rows
    // below.
    chPictoCam->setLayoutDirection(Qt::RightToLeft);
    chPictoCam->setToolTip(QStringLiteral("Saves images to Camera"));
    chPictoCam->setGeometry(10, 64, 180, 20);
    chPictoPC =
        named(new QCheckBox(QStringLiteral("Save Image(s) to PC:"), frAutomation), "chPictoPC");
    chPictoPC->setLayoutDirection(Qt::RightToLeft);
    chPictoPC->setToolTip(QStringLiteral("Saves images to Computer"));
    chPictoPC->setGeometry(10, 84, 180, 20);
    caption(frAutomation, QStringLiteral("No Exposures:"), 10, 106, 130);
    txtExpCount = box(frAutomation, "txtExpCount", 170, 106, 60,
                      QStringLiteral("Number of exposures to take in the Imaging run"));
    caption(frAutomation, QStringLiteral("Sec's Between Exp:"), 10, 128, 130);
    txtTimeBetween =
        box(frAutomation, "txtTimeBetween", 170, 128, 60,
            QStringLiteral("Number of seconds to wait before taking exposure. (eg allow "
                           "sensor to cool for 10 seconds)"));
    caption(frAutomation, QStringLiteral("Lead In (Sec):"), 10, 150, 130);
    txtLeadIn = box(frAutomation, "txtLeadIn", 170, 150, 60,
                    QStringLiteral("No of seconds to wait before starting the timer"));
    cbExpStart = named(new QPushButton(QStringLiteral("Start"), frAutomation), "cbExpStart");
    cbExpStart->setToolTip(QStringLiteral("Start Sequence of exposures"));
    cbExpStart->setGeometry(8, 175, 72, 24);
    cbExpStop = named(new QPushButton(QStringLiteral("Stop"), frAutomation), "cbExpStop");
    cbExpStop->setToolTip(QStringLiteral("Stop current sequence of exposures"));
    cbExpStop->setGeometry(86, 175, 72, 24);
    cbAutomate = named(new QPushButton(QStringLiteral("Automate"), frAutomation), "cbAutomate");
    cbAutomate->setToolTip(QStringLiteral("Automate Series of exposures from a Sequence file"));
    cbAutomate->setGeometry(164, 175, 72, 24);

    // Information.
    frInformation = named(new QGroupBox(QStringLiteral("Information"), this), "frInformation");
    frInformation->setGeometry(23, 258, 245, 172);
    // Its value is the count of exposures taken, set by updateInformation and reset to 0 by
    // clearInformation.
    ProgressBar1 = named(new ctlProgress(frInformation), "ProgressBar1");
    ProgressBar1->setGeometry(10, 22, 225, 20);
    ProgressBar1->setCaption(QStringLiteral("Progress:"));
    ProgressBar1->setCaptionStyle(3);
    ProgressBar1->setFillColor(QColor(0, 255, 255));
    const char* infoNames[6] = {"lblTotalExp", "lblExpRemaining", "lblExpTaken",
                                "lblISO",      "lblImgType",      "lblShotsLeft"};
    QLabel** infos[6] = {&lblTotalExp, &lblExpRemaining, &lblExpTaken,
                         &lblISO,      &lblImgType,      &lblShotsLeft};
    // Six labels stacked 20 pixels apart from y 48, so the last one sits at 48 + 5 * 20 = 148.
    for (int i = 0; i < 6; ++i)
        *infos[i] = caption(frInformation, {}, 10, 48 + i * 20, 225, infoNames[i]);

    // The frame under the tab-dependent parts.
    frTab = named(new QFrame(this), "frTab");
    // frTab holds everything that lives only on the two exposure tabs: manual control, mirror
    // lock, countdown and the three notes.
    frTab->setGeometry(278, 36, 415, 480);
    frManual = named(new QGroupBox(QStringLiteral("Manual Control"), frTab), "frManual");
    frManual->setGeometry(8, 12, 270, 110);
    cbPressShutter =
        named(new QPushButton(QStringLiteral("PressShutter"), frManual), "cbPressShutter");
    cbPressShutter->setGeometry(10, 30, 120, 30);
    cbReleaseShutter =
        named(new QPushButton(QStringLiteral("Release Shutter"), frManual), "cbReleaseShutter");
    cbReleaseShutter->setGeometry(140, 30, 120, 30);
    frMirrorLock = named(new QGroupBox(QStringLiteral("Mirror Lock"), frTab), "frMirrorLock");
    frMirrorLock->setGeometry(288, 11, 120, 110);
    chMirrorLock =
        named(new QCheckBox(QStringLiteral("Mirror Lock"), frMirrorLock), "chMirrorLock");
    chMirrorLock->setToolTip(QStringLiteral(
        "Causes shutter to press twice. Once to lock up mirror, Twice to take frame"));
    chMirrorLock->setGeometry(10, 25, 105, 20);
    caption(frMirrorLock, QStringLiteral("Lock Delay:"), 10, 55, 70);
    txtMirrorLockDelay =
        box(frMirrorLock, "txtMirrorLockDelay", 78, 55, 35,
            QStringLiteral("Length of time in seconds to lock the mirror up before exposing"));
    ctlCountDown1 = named(new ctlCountDown(frTab), "ctlCountDown1");
    ctlCountDown1->move(8, 133);
    ctlCountDown1->resize(400, 110);
    // Under the countdown on both exposure tabs: where the pictures go, why
    // Start is off, and what became of a frame.
    const auto note = [&](const char* name, int y, int h) {
        auto* l = named(new QLabel(frTab), name);
        l->setGeometry(8, y, 400, h);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    // The notes start 38 pixels apart (325, 363, 401), the slot layoutNotes keeps while each text
    // fits.
    lblSaveTarget = note("lblSaveTarget", 325, 36);
    lblStartHint = note("lblStartHint", 363, 36);
    lblRunNotice = note("lblRunNotice", 401, 36);

    // File naming.
    frFileNames = named(new QGroupBox(QStringLiteral("File Naming"), this), "frFileNames");
    frFileNames->setGeometry(23, 48, 660, 95);
    caption(frFileNames, QStringLiteral("Object Name:"), 10, 25, 90);
    txtObjPrefix = box(frFileNames, "txtObjPrefix", 105, 25, 200);
    chkUseISO =
        named(new QCheckBox(QStringLiteral("Add Exposure && ISO"), frFileNames), "chkUseISO");
    chkUseISO->setToolTip(QStringLiteral("Appends Exposure Time & ISO Speed to filename"));
    chkUseISO->setGeometry(320, 25, 200, 20);
    caption(frFileNames, QStringLiteral("Sample Name:"), 10, 55, 90);
    txtSampFilename = box(frFileNames, "txtSampFilename", 105, 55, 300);
    // Beside the name as it is typed: a name too long for a file name.
    lblNameTooLong = named(new QLabel(frFileNames), "lblNameTooLong");
    lblNameTooLong->setGeometry(415, 45, 240, 46);
    lblNameTooLong->setWordWrap(true);
    lblNameTooLong->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    frmFileCap = named(new QGroupBox(QStringLiteral("File Capture Directory"), this), "frmFileCap");
    frmFileCap->setGeometry(23, 152, 660, 70);
    txtDirectory = box(frmFileCap, "txtDirectory", 10, 30, 520);
    cmdBrowse = named(new QPushButton(QStringLiteral("&Browse..."), frmFileCap), "cmdBrowse");
    cmdBrowse->setToolTip(QStringLiteral("Select directory where images will be stored in."));
    cmdBrowse->setGeometry(540, 27, 110, 26);

    // The review list and its viewer are placed here.
    frThumbs = named(new QGroupBox(QStringLiteral("Review"), this), "frThumbs");
    frThumbs->setGeometry(23, 48, 660, 460);
    frThumbs->hide();
    Review = new ReviewTab(this, frThumbs);
    Review->setGeometry(0, 14, 660, 446);
    // The review reports the picture it shows through this hook, and starts its folder browsing
    // from the capture directory.
    Review->setPicToshow = [this](const QString& path) { sPicToshow_ = path; };
    Review->browseStart = [this] { return txtDirectory->text(); };

    // Design values of the boxes the settings do not keep.
    txtExpCount->setText(QStringLiteral("1"));
    txtExpMin->setText(QStringLiteral("0"));
    txtExpSec->setText(QStringLiteral("0"));
    txtTimeBetween->setText(QStringLiteral("0"));  // until the settings fill them
    txtLeadIn->setText(QStringLiteral("0"));
    txtObjPrefix->setText(QStringLiteral("IMG"));
    chkUseISO->setChecked(true);
    // The sample name only shows what names will look like; it is kept disabled on every tab.
    txtSampFilename->setText(QStringLiteral("IMG-360s-ISO400-001.crw"));
    txtSampFilename->setEnabled(false);
}

void frmCapture::connectControls() {
    // TabStrip1_Click reads the current index itself, so the signal's argument is not passed on.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
    connect(lbTv, &QComboBox::activated, this, [this] { lbTv_Click(); });
    connect(chMirrorLock, &QCheckBox::toggled, this, [this] { chMirrorLock_Click(); });
    connect(txtMirrorLockDelay, &QLineEdit::textChanged, this,
            [this] { txtMirrorLockDelay_Change(); });
    // The five numeric boxes share one handler, which is given the box that changed.
    for (QLineEdit* b : {txtExpCount, txtExpSec, txtTimeBetween, txtExpMin, txtLeadIn})
        connect(b, &QLineEdit::textChanged, this, [this, b] { numberBox_Change(b); });
    connect(txtObjPrefix, &QLineEdit::textChanged, this, [this] { txtObjPrefix_Change(); });
    connect(chkUseISO, &QCheckBox::toggled, this, [this] { chkUseISO_Click(); });
    connect(chPictoPC, &QCheckBox::toggled, this, [this] { chPictoPC_Click(); });
    connect(chPictoCam, &QCheckBox::toggled, this, [this] { chPictoCam_Click(); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    // The save target line names the directory, so it follows every edit of the box.
    connect(txtDirectory, &QLineEdit::textChanged, this, [this] { showSaveTarget(); });
    connect(cbExpStart, &QPushButton::clicked, this, [this] { cbExpStart_Click(); });
    connect(cbExpStop, &QPushButton::clicked, this, [this] { cbExpStop_Click(); });
    // Without a run engine, Automate does nothing.
    connect(cbAutomate, &QPushButton::clicked, this, [this] {
        if (engine_) engine_->cbAutomate_Click();
    });
    connect(cbPressShutter, &QPushButton::clicked, this, [this] {
        // The press lets events run: the window may be closing by then.
        const QPointer<frmCapture> self(this);
        if (engine_) engine_->cbPressShutter_Click();
        // Pressing or releasing by hand changes whether the shutter is held, which decides whether
        // Start may be on.
        if (self) refreshStart();
    });
    connect(cbReleaseShutter, &QPushButton::clicked, this, [this] {
        // The press lets events run: the window may be closing by then.
        const QPointer<frmCapture> self(this);
        if (engine_) engine_->cbReleaseShutter_Click();
        if (self) refreshStart();
    });
    // The countdown's colour change repaints this window's labels and boxes too.
    connect(ctlCountDown1, &ctlCountDown::colorChanged, this, [this] { ChangeColors(); });
}

// ---- Lifetime --------------------------------------------------------------

void frmCapture::Form_Load() {
    // Known as loaded from the start: the camera window, asked to switch to
    // capture mode during this load, shows the capture window unless it is
    // loaded, and would otherwise make a second one.
    windows().markLoaded(Win::frmCapture, this);
    // While this is set, closeEvent refuses every close, since the window is still being set up.
    loading_ = true;
    // What the user typed in the boxes the settings do not keep is there
    // again while the program runs (the boxes' own handlers follow it).
    if (const std::optional<ProgramState::CaptureBoxes>& kept = state().captureBoxes) {
        // Setting these texts and the check box raises their handlers, which recompute the sample
        // name and the total as if typed.
        txtObjPrefix->setText(kept->objectName);
        chkUseISO->setChecked(kept->useIso);
        txtExpCount->setText(kept->exposureCount);
        txtExpMin->setText(kept->exposureMinutes);
        txtExpSec->setText(kept->exposureSeconds);
    }
    // The cable's saved set-up first: the DSUSB lamp and the Long Exposures
    // tab's Start read it, whether or not the port was opened at start-up.
    trapAndTrace(QStringLiteral("Form_Load"), [] { ShutterCable::instance().InitShutterPort(); });
    trapAndTrace(QStringLiteral("Form_Load"), [&] {
        // With no main camera, none of the camera events below is followed and oCamera stays null.
        oCamera = oMainCamera().get();
        if (oCamera) {
            connect(oCamera, &clsCamera::Connected, this, [this] { oCamera_Connected(); });
            connect(oCamera, &clsCamera::Disconnected, this, [this] { oCamera_Disconnected(); });
            connect(oCamera, &clsCamera::BulbModeEnabled, this,
                    [this] { oCamera_BulbModeEnabled(); });
            connect(oCamera, &clsCamera::BulbModeNotEnabled, this,
                    [this] { oCamera_BulbModeNotEnabled(); });
            connect(oCamera, &clsCamera::TvChanged, this, [this] { oCamera_TvChanged(); });
            connect(oCamera, &clsCamera::UpdateCameraInformation, this,
                    [this] { oCamera_UpdateCameraInformation(); });
        }
        if (state().bDSUSBEnabled) {
            dsusbFollowed_ = true;
            // The listener keeps only a guarded pointer, so a DSUSB report after the window is
            // gone does nothing.
            QPointer<frmCapture> self(this);
            ShutterCable::instance().setDSUSBListener([self](bool present) {
                if (!self) return;
                if (present)
                    self->loDSUSB_connected();
                else
                    self->loDSUSB_disconnected();
            });
            ShutterCable::instance().CheckState();
        } else {
            // Without DSUSB neither lamp is shown.
            frDisconnected->hide();
            frConnected->hide();
        }
        // A cable set up (or lost) in Port Setup turns a long run's Start on or off.
        ShutterCable::instance().setSetupListener([self = QPointer<frmCapture>(this)] {
            if (self && !self->unloaded_) self->refreshStart();
        });
        // Used by lbTv_Click to accept only a valid speed; it is gone once the window is unloaded.
        validValues_ = std::make_unique<CValidValues>();
        // Keyed by the design caption: a run or the review changes the title.
        Globals::RestoreFormPosition(this, kDesignCaption);
    });
    // Outside the trap on purpose: LoadSettings has its own, and ends with a fallback tab whatever
    // failed.
    LoadSettings();
    trapAndTrace(QStringLiteral("Form_Load"), [&] {
        // The connection frames are set before capture mode is asked for, and capture mode only
        // when the link is connected.
        clearInformation();
        checkConnectStatus();
        if (connected()) link().SetCaptureMode();
    });
    // Colours are applied last, once every child widget exists.
    ChangeColors();
    loading_ = false;
}

void frmCapture::Form_Unload() {
    // closeEvent can reach this more than once; the second call does nothing.
    if (unloaded_) return;
    unloaded_ = true;
    // What the user typed is there again when the window next opens.
    state().captureBoxes =
        ProgramState::CaptureBoxes{txtObjPrefix->text(), txtExpCount->text(), txtExpMin->text(),
                                   txtExpSec->text(), checked(chkUseISO)};
    // A shutter pressed by hand is let go with the window.
    if (engine_) guarded([&] { engine_->letGo(); });
    trapAndTrace(QStringLiteral("Form_Unload"), [&] {
        // Drops every connection from the camera to this window, so no camera event reaches a
        // window being closed.
        if (oCamera) disconnect(oCamera, nullptr, this, nullptr);
        oCamera = nullptr;
        validValues_.reset();
        Globals::SaveFormPosition(this, kDesignCaption);
        SaveSettings();
    });
    // From here the registry no longer names this window, so the destructor's own unmarking is
    // skipped.
    windows().markUnloaded(Win::frmCapture);
    ShutterCable::instance().setSetupListener({});
    if (dsusbFollowed_) {
        dsusbFollowed_ = false;
        ShutterCable::instance().setDSUSBListener({});
    }
}

// Both run queries are false when there is no engine.
bool frmCapture::runActive() const {
    return engine_ && engine_->running();
}

bool frmCapture::shutterHeldByHand() const {
    return engine_ && engine_->shutterHeld();
}

void frmCapture::closeEvent(QCloseEvent* event) {
    // Connecting from our own load lets the camera window set up its default
    // mode; focus mode closes this window, which would then be deleted under
    // the frame about to show it (an empty frame). The load ends in capture mode.
    if (loading_) {
        // A refused close leaves the window open; the load itself ends in capture mode.
        event->ignore();
        return;
    }
    // A run has frames on the stack: stop it and close once it has ended.
    if (runActive()) {
        // Tells runFinished that a close is waiting for the run's end.
        closePending_ = true;
        const QPointer<frmCapture> self(this);
        engine_->cbExpStop_Click();
        // The stop can let events run; if the window was deleted meanwhile, nothing more may be
        // touched.
        if (!self) return;
        if (runActive()) {
            // Still running: the close waits, and runFinished closes the window once the run has
            // ended.
            event->ignore();
            return;
        }
        // The run ended inside the stop, while this close was under way: the
        // close queued for its end would find the window closing and do
        // nothing, so the window closes now.
        closePending_ = false;
    }
    Form_Unload();
    event->accept();
}

// Does nothing unless a close was refused while a run was active.
void frmCapture::runFinished() {
    if (!closePending_) return;
    closePending_ = false;
    QPointer<frmCapture> self(this);
    // Queued with a zero delay so the close happens after the run's frames have left the stack;
    // inside an MDI frame the frame itself is closed, taking the window with it.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(self->parentWidget()))
            sub->close();
        else
            self->close();
    });
}

// ---- Tabs and layouts -------------------------------------------------------

std::int16_t frmCapture::GetCurrFrame() const {
    // The tab index is 0-based, so this is 1 to 4 for a chosen tab and 0 when there is no current
    // tab.
    return std::int16_t(TabStrip1->currentIndex() + 1);
}

void frmCapture::selectTab(int tab) {
    // Blocked so that the handler runs exactly once, by the explicit call below, even when the
    // index did not change and no signal would be raised.
    const QSignalBlocker block(TabStrip1);
    TabStrip1->setCurrentIndex(tab - 1);
    TabStrip1_Click();
}

void frmCapture::TabStrip1_Click() {
    // The review names the window while it is shown; the other tabs give the name back.
    if (GetCurrFrame() != 4 && !runActive()) setWindowTitle(kDesignCaption);
    switch (GetCurrFrame()) {
        case 1:
            SetupShortExposures();
            break;
        case 2:
            SetupLongExposures();
            break;
        case 3:
            SetupFileNames();
            break;
        case 4:
            setupReview();
            break;
        // Tab number 0 (no current tab) lays nothing out.
        default:
            break;
    }
}

void frmCapture::applyLayout(int tab) {
    // Read by LoadSettings to know whether any tab was laid out before its fallback.
    laidOut_ = true;
    const bool exposures = tab == 1 || tab == 2;
    // What became of the other kind of exposures is not this tab's to tell.
    if (exposures && tab != noticeTab_) showRunNotice({});
    // The exposure groups show only on tabs 1 and 2, the file groups only on tab 3, the review
    // only on tab 4.
    frAutomation->setVisible(exposures);
    frInformation->setVisible(exposures);
    frTab->setVisible(exposures);
    ctlCountDown1->setVisible(exposures);
    frManual->setVisible(exposures);
    frMirrorLock->setVisible(exposures);
    cbAutomate->setVisible(exposures);
    frmFileCap->setVisible(tab == 3);
    frFileNames->setVisible(tab == 3);
    frThumbs->setVisible(tab == 4);
    if (tab == 1) {
        // The long tab moves the automation group down 73 pixels and the information group and
        // countdown down 75, to make room above them.
        frAutomation->move(23, 48);
        frInformation->move(23, 258);
        ctlCountDown1->move(8, 133);
    } else if (tab == 2) {
        frAutomation->move(23, 121);
        frInformation->move(23, 333);
        ctlCountDown1->move(8, 208);
    } else if (tab == 3) {
        frmFileCap->move(23, 152);
        frFileNames->move(23, 48);
    }
    // The review tab leaves the exposure boxes as they were.
    if (tab != 4) {
        const bool longTab = tab == 2;
        // Minutes and seconds are typed only for a long exposure; a short one takes the camera's
        // shutter speed.
        txtExpMin->setEnabled(longTab);
        txtExpSec->setEnabled(longTab);
        for (QWidget* w : {static_cast<QWidget*>(txtExpMin), static_cast<QWidget*>(txtExpSec),
                           static_cast<QWidget*>(Label9), static_cast<QWidget*>(Label10)})
            w->setVisible(longTab);
        // On the short tab the speed list is not shown here but by showShortExpLB, and only when
        // the camera is connected.
        if (longTab) {
            lbTv->hide();
            lblExposureTime->hide();
        }
        txtSampFilename->setEnabled(false);
    }
}

void frmCapture::SetupShortExposures() {
    trapAndTrace(QStringLiteral("SetupShortExposures"), [&] {
        // The link is told the exposure kind before the tab is laid out and before any mode is
        // set.
        link().setShortExposureCapture(true);
        applyLayout(1);
        if (connected()) {
            // In Bulb a short exposure cannot fire, so toolbar button 19 is turned off and the
            // user is told; otherwise the speed list is filled.
            if (link().Tv() == QStringLiteral("Bulb")) {
                setButton19(false);
                Dialogs::msgBox(
                    QStringLiteral("Your camera is set to Bulb mode. Shutter cannot be "
                                   "release in short exposure mode if camera is set to Bulb"),
                    Msg::Critical);
            } else {
                showShortExpLB();
            }
        } else {
            // Connecting is best effort: the tab stays laid out whatever fails.
            guarded([&] {
                if (!link().cameraWindowLoaded()) link().showCameraWindow();
            });
            guarded([&] { link().doconnect(); });
        }
        // Capture mode is asked for whether or not the connection above succeeded; a failure is
        // swallowed.
        guarded([&] { link().SetCaptureMode(); });
        UpdateModeControls();
        updateTotal(false);  // the label names the tab's kind of total
    });
}

void frmCapture::SetupLongExposures() {
    trapAndTrace(QStringLiteral("SetupLongExposures"), [&] {
        link().setShortExposureCapture(false);
        applyLayout(2);
        if (connected()) {
            // A long exposure needs Bulb, set only when the camera is connected; without a camera
            // the cable does the timing.
            link().setTv(QStringLiteral("Bulb"));
            link().SetCaptureMode();
        }
        UpdateModeControls();
        updateTotal(false);  // Start keeps what the enabling rules gave it
    });
}

void frmCapture::SetupFileNames() {
    trapAndTrace(QStringLiteral("SetupFileNames"), [&] {
        applyLayout(3);
        UpdateModeControls();
    });
}

void frmCapture::setupReview() {
    applyLayout(4);
    UpdateModeControls();
    // The review lists pictures from the capture directory as the box shows it now.
    Review->setupReview(txtDirectory->text());
}

void frmCapture::setButton19(bool enabled) {
    // Does nothing when there is no main window or it has no button 19.
    if (IMainWindow* main = mainWindow())
        if (QAction* b = main->button(19)) b->setEnabled(enabled);
}

void frmCapture::UpdateModeControls() {
    const bool isConnected = connected();
    const QString tv = isConnected ? link().Tv() : QString();
    // Each field of the result is optional: a field left empty leaves its control as it is, which
    // is what apply does.
    const rules::ModeChanges c = rules::modeControls(GetCurrFrame(), isConnected, tv,
                                                     checked(chPictoPC), checked(chPictoCam));
    const auto apply = [](QWidget* w, const std::optional<bool>& on) {
        if (on) w->setEnabled(*on);
    };
    apply(txtObjPrefix, c.txtObjPrefix);
    // Start gets the rules' hint along with its state, for refreshStart to show when Start is off.
    if (c.cbExpStart)
        setStartEnabled(*c.cbExpStart, rules::startHint(GetCurrFrame(), isConnected, tv,
                                                        checked(chPictoPC), checked(chPictoCam)));
    // A run goes on whatever the camera reports meanwhile: its Stop stays on.
    if (c.cbExpStop) cbExpStop->setEnabled(*c.cbExpStop || runActive());
    apply(chPictoCam, c.chPictoCam);
    apply(chPictoPC, c.chPictoPC);
    apply(chkUseISO, c.chkUseISO);
    apply(txtDirectory, c.txtDirectory);
    apply(cmdBrowse, c.cmdBrowse);
    if (c.button19) setButton19(*c.button19);
    // Setting a box raises its toggled handler, which also informs the camera of the new targets
    // when no run is active.
    if (c.setPictoPC) chPictoPC->setChecked(*c.setPictoPC == 1);
    if (c.setPictoCam) chPictoCam->setChecked(*c.setPictoCam == 1);
    if (c.showShortExpLB) showShortExpLB();
    // Always refreshed, since a connection change can change where pictures go.
    showSaveTarget();
}

void frmCapture::setStartEnabled(bool enabled, const QString& why) {
    // Keeps the rules' verdict and hint so that refreshStart can recompute Start later, when the
    // cable or the shutter changes, without asking the rules again.
    startRule_ = enabled;
    startWhy_ = why;
    refreshStart();
}

void frmCapture::refreshStart() {
    bool on = startRule_;
    QString why = startWhy_;
    // The cable is checked on every tab but Short Exposures, and its problem replaces the rules'
    // hint.
    if (on && GetCurrFrame() != 1) {
        const QString problem = ShutterCable::instance().cableProblem();
        if (!problem.isEmpty()) {
            on = false;
            why = QStringLiteral("Start is off: ") + problem + u'.';
        }
    }
    if (on && shutterHeldByHand()) {
        on = false;
        why = kShutterHeldText;
    }
    // One run at a time: the run's notice line says what it does.
    if (runActive()) {
        on = false;
        why.clear();
    }
    cbExpStart->setEnabled(on);
    // The hint shows only while Start is off.
    lblStartHint->setText(on ? QString() : why);
    layoutNotes();
}

void frmCapture::layoutNotes() {
    // Each line keeps its place while its text fits two lines; a longer one
    // takes the room it needs and moves the lines under it down.
    constexpr int kSlot = 38;
    // Worked example: three texts that each fit leave the lines at 325, 363 and 401; a first text
    // needing 50 pixels gets 50 and pushes the next line to 325 + 52 = 377.
    int y = 325;
    for (QLabel* l : {lblSaveTarget, lblStartHint, lblRunNotice}) {
        // Never lower than 36 pixels, so each line keeps a two-line slot even when empty.
        const int h = std::max(kSlot - 2, l->heightForWidth(l->width()));
        l->setGeometry(l->x(), y, l->width(), h);
        y += std::max(kSlot, h + 2);
    }
}

void frmCapture::showSaveTarget() {
    QString where;
    // The camera's card wins when both boxes are checked, though their handlers keep them from
    // both being checked.
    if (checked(chPictoCam))
        where = QStringLiteral("the camera's card");
    else if (checked(chPictoPC))
        where = txtDirectory->text();
    else
        where = QStringLiteral("nowhere chosen");
    QString text = QStringLiteral("Images are saved to: ") + where;
    // Said as the name is typed, and under where the images go: the pictures
    // still land, under shortened names.
    const bool tooLong =
        rules::nameTooLong(txtObjPrefix->text(), checked(chkUseISO), txtDirectory->text());
    lblNameTooLong->setText(tooLong ? kNameTooLongText : QString());
    if (tooLong) text += u'\n' + kNameTooLongText;
    lblSaveTarget->setText(text);
    layoutNotes();
}

void frmCapture::showRunNotice(const QString& text, std::optional<bool> longRun) {
    lblRunNotice->setText(text);
    // Remembers which exposure tab the notice belongs to: the run's kind when given, else the
    // current tab if it is an exposure tab, else the tab kept before; applyLayout clears the
    // notice on the other exposure tab.
    if (longRun)
        noticeTab_ = *longRun ? 2 : 1;
    else if (GetCurrFrame() == 1 || GetCurrFrame() == 2)
        noticeTab_ = GetCurrFrame();
    layoutNotes();
}

void frmCapture::showShortExpLB() {
    trapAndTrace(QStringLiteral("showShortExpLB"), [&] {
        if (connected()) {
            lbTv->show();
            // Emptied first: the camera window only appends.
            lbTv->clear();
            link().LoadAllowedTvs(lbTv);
            // A speed not in the list gives index -1, which leaves no row selected.
            lbTv->setCurrentIndex(
                lbTv->findText(link().Tv(), Qt::MatchExactly | Qt::MatchCaseSensitive));
            lblExposureTime->show();
        } else {
            lbTv->hide();
        }
    });
}

void frmCapture::lbTv_Click() {
    trapAndTrace(QStringLiteral("lbTv_Click"), [&] {
        const QString text = lbTv->currentText();
        // A speed is sent to the camera only when connected and only if the valid values accept
        // it; after unload validValues_ is null and nothing is sent.
        if (connected() && validValues_ && validValues_->ValidTV(text)) {
            link().setTv(text);
            UpdateTotalExp();
        }
    });
}

void frmCapture::chMirrorLock_Click() {
    txtMirrorLockDelay->setEnabled(checked(chMirrorLock));
}

// ---- Number boxes, totals and checks ----------------------------------------

void frmCapture::numberBox_Change(QLineEdit* box) {
    // Any text that is not numeric becomes "0", for example "1a"; the total is then recomputed on
    // the handler's second pass.
    if (!Conv::isNumeric(box->text())) {
        box->setText(QStringLiteral("0"));  // runs this handler again, now numeric
        return;
    }
    UpdateTotalExp();
}

void frmCapture::txtMirrorLockDelay_Change() {
    trapAndTrace(QStringLiteral("txtMirrorLockDelay_Change"), [&] {
        // An invalid delay is reported and replaced by "5", whose own change handler then updates
        // the total.
        if (!rules::mirrorDelayValid(txtMirrorLockDelay->text())) {
            Dialogs::msgBox(QStringLiteral("Only Enter a numeric Value from 1 - 59 seconds"),
                            Msg::Exclamation, QStringLiteral("Invalid Time"));
            txtMirrorLockDelay->setText(QStringLiteral("5"));
            return;
        }
        UpdateTotalExp();
    });
}

double frmCapture::getExpTime() {
    double result = 0;
    trapAndTrace(QStringLiteral("getExpTime"), [&] {
        // Empty boxes are filled with "00" before they are read; writing a box raises its change
        // handler.
        if (txtExpMin->text().isEmpty()) txtExpMin->setText(QStringLiteral("00"));
        if (txtExpSec->text().isEmpty()) txtExpSec->setText(QStringLiteral("00"));
        const double longTime = rules::longSeconds(txtExpMin->text(), txtExpSec->text());
        // bLongExposureMode, set when a sequence plans a long step, makes the minute and second
        // boxes count on any tab; otherwise the camera's shutter speed gives the seconds, and an
        // empty speed when not connected.
        if (GetCurrFrame() == 2 || bLongExposureMode)
            result = longTime;
        else
            result = camera::ShutterSpeeds::seconds(connected() ? link().Tv() : QString());
    });
    return result;
}

void frmCapture::UpdateTotalExp() {
    updateTotal(true);
}

void frmCapture::updateTotal(bool startRule) {
    // Called before the information labels exist, it does nothing.
    if (!lblTotalExp) return;
    trapAndTrace(QStringLiteral("UpdateTotalExp"), [&] {
        const bool longTab = GetCurrFrame() == 2;
        // The mirror lock delay is counted only on the long tab with its box checked.
        const std::int32_t total = rules::totalExposure(
            txtExpCount->text(), txtTimeBetween->text(), txtLeadIn->text(),
            txtMirrorLockDelay->text(), longTab && checked(chMirrorLock), getExpTime());
        lblTotalExp->setText(rules::totalLabel(total, longTab));
        // Only the long tab ties Start to a positive exposure time, and only when the caller asks
        // for it; tab setup passes false so Start keeps the enabling rules' verdict.
        if (longTab && startRule) setStartEnabled(getExpTime() > 0, rules::kHintNoTime);
    });
}

bool frmCapture::NeedsGapWarning() const {
    return rules::needsGapWarning(txtTimeBetween->text(), bCheckGap_, connected());
}

rules::RunInputs frmCapture::runInputs(bool longRun) {
    rules::RunInputs in;
    in.expCount = txtExpCount->text();
    in.expMin = txtExpMin->text();
    in.expSec = txtExpSec->text();
    in.directory = txtDirectory->text();
    // The error code keeps a missing or unreadable path from throwing: it simply reads as no
    // directory.
    std::error_code ec;
    // An empty directory box counts as no directory without asking the file system.
    in.directoryExists =
        !in.directory.isEmpty() &&
        std::filesystem::is_directory(std::filesystem::path(in.directory.toStdString()), ec);
    in.pictoPC = checked(chPictoPC);
    in.pictoCam = checked(chPictoCam);
    in.mirrorLockBox = checked(chMirrorLock);
    in.connected = connected();
    // The camera's speed and mirror lock are read only when connected; otherwise they stay at
    // their defaults.
    if (in.connected) {
        in.tv = link().Tv();
        in.cameraMirrorLock = link().MirrorLock();
    }
    // The exposure time is read only for a long run; a short run's time comes from its shutter
    // speed.
    if (longRun) in.expTime = getExpTime();
    in.gapWarning = NeedsGapWarning();
    in.dsusbEnabled = state().bDSUSBEnabled;
    in.dsusbConnected = state().bDSUSBConnected;
    return in;
}

bool frmCapture::runChecks(const rules::CheckResult& result) {
    for (const rules::CheckStep& step : result.steps) {
        // The answer is kept in bCheckGap_, which later gap checks read and SaveSettings stores.
        if (step.gapQuestion) {
            const int answer =
                Dialogs::msgBox(step.text, Msg::YesNo | Msg::Critical | Msg::DefaultButton2);
            bCheckGap_ = answer == Msg::Yes;
        } else {
            Dialogs::msgBox(step.text, step.style);
        }
    }
    // Whether the run may go is decided by the rules; the boxes above only tell the user, and the
    // gap answer does not change it.
    return result.ok;
}

bool frmCapture::ValidShortExpValues() {
    bool ok = true;
    trapAndTrace(QStringLiteral("ValidShortExpValues"),
                 [&] { ok = runChecks(rules::shortRunChecks(runInputs(false))); });
    return ok;
}

bool frmCapture::ValidValues() {
    bool ok = true;
    trapAndTrace(QStringLiteral("ValidValues"),
                 [&] { ok = runChecks(rules::longRunChecks(runInputs(true))); });
    return ok;
}

void frmCapture::checkConnectionType() {
    trapAndTrace(QStringLiteral("checkConnectionType"), [&] {
        // Asks only when the camera is both in focus mode and connected.
        if (!(link().FocusMode() && connected())) return;
        const int answer = Dialogs::msgBox(
            QStringLiteral("The camera is in focus mode. Switch it to capture mode (shutter speed "
                           "Bulb) for this run?"),
            Msg::YesNo | Msg::Critical | Msg::DefaultButton2, QStringLiteral("Warning"));
        if (answer == Msg::Yes) {
            // Bulb first, then capture mode, so the run's frames are kept as separate downloads.
            link().setTv(QStringLiteral("Bulb"));
            // In focus mode every download would overwrite the one focus frame.
            link().SetCaptureMode();
        }
    });
}

// ---- File naming and save targets --------------------------------------------

QString frmCapture::GetFileName() {
    return fileStem(std::nullopt);
}

QString frmCapture::fileStem(std::optional<double> seconds) {
    QString stem;
    trapAndTrace(QStringLiteral("GetFileName"), [&] {
        // prefix_ keeps the trimmed name even when no stem is made.
        prefix_ = txtObjPrefix->text().trimmed();
        // An empty object name gives an empty stem, which runs read as naming nothing.
        if (txtObjPrefix->text().isEmpty()) return;
        if (checked(chkUseISO)) {
            const QString iso = link().ISO();
            stem =
                rules::fileStem(txtObjPrefix->text(), true, seconds ? *seconds : getExpTime(), iso);
        } else {
            stem = rules::fileStem(txtObjPrefix->text(), false, 0, {});
        }
    });
    return stem;
}

void frmCapture::txtObjPrefix_Change() {
    trapAndTrace(QStringLiteral("txtObjPrefix_Change"), [&] {
        // The sample name follows every edit, using the ISO box as it stands now.
        txtSampFilename->setText(rules::sampleName(txtObjPrefix->text(), checked(chkUseISO)));
        prefix_ = txtObjPrefix->text().trimmed();
        showSaveTarget();
    });
}

void frmCapture::chkUseISO_Click() {
    // With no object name the sample name is left as it was.
    if (!txtObjPrefix->text().isEmpty()) txtObjPrefix_Change();
}

void frmCapture::chPictoPC_Click() {
    trapAndTrace(QStringLiteral("chPictoPC_Click"), [&] {
        const bool on = checked(chPictoPC);
        // Unchecking the other box raises its own handler, so the two boxes never stay checked
        // together.
        if (on) chPictoCam->setChecked(false);
        showSaveTarget();
        // A run keeps the targets it started with; the next Start applies the boxes.
        if (!runActive()) tellSaveTargets(rules::pcBoxChanged(on));
    });
}

void frmCapture::chPictoCam_Click() {
    trapAndTrace(QStringLiteral("chPictoCam_Click"), [&] {
        const bool on = checked(chPictoCam);
        if (on) chPictoPC->setChecked(false);
        showSaveTarget();
        if (!runActive()) tellSaveTargets(rules::camBoxChanged(on));
    });
}

void frmCapture::ApplySaveTargets() {
    // Also while Start is under way: the run about to start takes what the boxes show.
    trapAndTrace(QStringLiteral("ApplySaveTargets"), [&] {
        tellSaveTargets(rules::applySaveTargets(checked(chPictoPC), checked(chPictoCam)));
    });
}

void frmCapture::tellSaveTargets(const rules::SaveTargets& t) {
    // Nothing is sent while disconnected; each empty field leaves the camera's setting as it is.
    if (!connected()) return;
    if (t.PicCam) link().setPicCam(*t.PicCam);
    if (t.PicPc) link().setPicPc(*t.PicPc);
    if (t.ThumbPc) link().setThumbPc(*t.ThumbPc);
}

RunPlan frmCapture::runPlan(bool longRun, bool frames) {
    RunPlan p;
    // Mirror lock is planned for every kind of run, manual presses included.
    p.longRun = longRun;
    p.mirrorLock = checked(chMirrorLock);
    p.mirrorLockDelay = txtMirrorLockDelay->text();
    const bool isConnected = connected();
    if (!frames) {
        // A manual press without a camera gets only the mirror lock part of the plan.
        if (!isConnected) return p;
        // The frame of a manual press is named as a run names its frames: in
        // Bulb after the seconds the press holds the shutter open, otherwise
        // after the camera's shutter speed.
        const QString tv = link().Tv();
        const bool bulb = tv == QStringLiteral("Bulb");
        p.namesManualFrame = true;
        // Its picture is awaited as a run's is, though nobody counts it.
        p.picturesToPc = link().PicPc();
        // In Bulb the stem is made with 0 seconds; the timed stem kept below lets the name be made
        // again once the real open time is known.
        p.fileStem = fileStem(bulb ? 0.0 : camera::ShutterSpeeds::seconds(tv));
        if (bulb) keepTimedStem(p);
        // It lands where this window says its pictures go.
        p.savePath = runSavePath(true);
        return p;
    }
    p.exposureCount = txtExpCount->text();
    p.leadIn = txtLeadIn->text();
    p.between = txtTimeBetween->text();
    p.exposureSeconds = getExpTime();
    // Reading the camera's ISO for the name needs the camera; a cable-only run names nothing.
    if (!longRun || isConnected) p.fileStem = GetFileName();
    // A bulb frame cut short is named after the seconds its shutter was open.
    if (longRun && isConnected) keepTimedStem(p);
    p.savePath = runSavePath(longRun);
    // Pictures are awaited on the PC only when connected and the camera says it saves there.
    p.picturesToPc = isConnected && link().PicPc();
    // Whether a sequence is running and whether this is its last step come from the shared program
    // state, which the sequence sets.
    p.inSequence = state().bSequenceRunning;
    p.lastSequenceStep = state().bLastSequenceStep;
    return p;
}

std::optional<RunPlan> frmCapture::sequencePlan(bool longRun, std::int32_t shortestDelay) {
    std::optional<RunPlan> plan;
    trapAndTrace(QStringLiteral("sequencePlan"), [&] {
        rules::RunInputs in = runInputs(longRun);
        // Each step has its own count and exposure, and a short step sets its
        // own shutter speed: the checks are those of the window's other boxes.
        in.expCount = QStringLiteral("1");
        in.expMin = QStringLiteral("0");
        in.expSec = QStringLiteral("1");
        in.expTime = 1;
        in.tv.clear();
        // The gap is checked against the sequence's shortest delay between steps instead of the
        // window's box.
        in.gapWarning =
            rules::needsGapWarning(QString::number(shortestDelay), bCheckGap_, connected());
        LogSettings();
        const rules::CheckResult checks =
            longRun ? rules::longRunChecks(in) : rules::shortRunChecks(in);
        // A refused check leaves no plan and changes nothing: no mode, no save targets, no
        // countdown shown.
        if (!runChecks(checks)) return;
        // From here getExpTime reads the minute and second boxes even on the short tab.
        bLongExposureMode = longRun;
        ctlCountDown1->setVisible(true);
        ApplySaveTargets();
        plan = runPlan(longRun);
    });
    return plan;
}

void frmCapture::keepTimedStem(RunPlan& p) {
    // Only a stem that tells the exposure's seconds (with the camera's ISO).
    if (p.fileStem.isEmpty() || !checked(chkUseISO)) return;
    // The prefix and ISO are kept so the name can be remade from them with the seconds the shutter
    // was actually open.
    p.timedStem = true;
    p.stemPrefix = txtObjPrefix->text();
    p.stemIso = link().ISO();
}

QString frmCapture::runSavePath(bool longRun) {
    const bool isConnected = connected();
    // The camera's own PC setting counts only for a connected short run.
    const bool controlPicPc = !longRun && isConnected && link().PicPc();
    return rules::runSavePath(longRun, isConnected, controlPicPc, checked(chPictoPC),
                              checked(chPictoCam), txtDirectory->text(), AppPaths::appDir());
}

ICaptureWindow::FrameByHand frmCapture::frameByHand(double seconds) {
    FrameByHand frame;
    trapAndTrace(QStringLiteral("frameByHand"), [&] {
        // As a run names its first frame, for the seconds given.
        if (const QString stem = fileStem(seconds); !stem.isEmpty())
            frame.stem = stem + QStringLiteral("1");
        // The folder is named only when the camera is connected; otherwise it stays empty.
        if (connected()) frame.folder = runSavePath(false);
    });
    return frame;
}

void frmCapture::cmdBrowse_Click() {
    const QString chosen =
        Dialogs::browseForFolder(txtDirectory->text(), QStringLiteral("&Select a directory:"));
    // A cancelled dialog keeps the folder there was.
    if (chosen.isEmpty()) return;
    // A folder no picture could be written in is not taken: the pictures
    // would be lost, or go elsewhere.
    if (!platform::partial::canWriteIn(chosen.toStdString())) {
        Dialogs::msgBox(QStringLiteral("The folder ") + chosen +
                            QStringLiteral(" cannot be written: pictures still go to ") +
                            txtDirectory->text() + u'.',
                        Msg::OKOnly | Msg::Exclamation);
        return;
    }
    txtDirectory->setText(chosen);
}

// ---- Information, colours, trace block ------------------------------------------

void frmCapture::updateInformation() {
    // Names the procedure for the trace before each step, since guarded steps report errors
    // themselves.
    state().sCurrentProc = QStringLiteral("updateInformation");
    guarded([&] {
        // Each label has its own guard, so a failing one does not stop the others; remaining is
        // count minus current, for example 10 - 3 = 7.
        lblExpRemaining->setText(QStringLiteral("Exposures Remaining:") +
                                 QString::number(iExposureCount - iCurrentExposure));
    });
    guarded([&] {
        lblExpTaken->setText(QStringLiteral("Exposures Taken:") + QString::number(iExposuresTaken));
    });
    guarded([&] { ProgressBar1->setValue(iExposuresTaken); });
    // ISO, quality and shots left need the camera, so they keep their last text when disconnected.
    if (!connected()) return;
    guarded([&] { lblISO->setText(QStringLiteral("ISO Setting:") + link().ISO()); });
    guarded([&] { lblImgType->setText(QStringLiteral("Quality/Type:") + link().ImageQuality()); });
    guarded([&] {
        // Shots left is shown only when pictures go to the card, and only when the camera reports
        // a count.
        if (!link().PicCam()) return;
        if (const auto shots = link().NoShotsLeft())
            lblShotsLeft->setText(QStringLiteral("Shots Left on CF:") + QString::number(*shots));
    });
}

void frmCapture::clearInformation() {
    // The total label is not cleared: it describes the boxes, not a run.
    for (QLabel* l : {lblExpRemaining, lblExpTaken, lblImgType, lblISO, lblShotsLeft}) l->clear();
    guarded([&] { ProgressBar1->setValue(0); });
    // Painted now, without letting events run: this is called from the load and
    // from a run's start, where a close or Exit handled here would pull the
    // window away under its caller.
    frInformation->repaint();
}

void frmCapture::checkConnectStatus() {
    const bool isConnected = connected();
    // Exactly one of the two overlapping frames is visible.
    frConnectionStatus[0]->setVisible(!isConnected);
    frConnectionStatus[1]->setVisible(isConnected);
}

void frmCapture::keepCamConAlive() {
    (void)connected();
}

void frmCapture::ChangeColors() {
    // The stored colour is in blue-green-red order and is converted before use.
    const QColor c = Conv::colorFromBgr(state().lForeColor);
    const auto paint = [&](QWidget* w) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        w->setPalette(p);
    };
    for (QWidget* w : findChildren<QWidget*>()) {
        // Widgets directly inside the countdown are skipped; the countdown colours itself in
        // ChangeColor below.
        if (w->parentWidget() && qobject_cast<ctlCountDown*>(w->parentWidget())) continue;
        // Only labels, line edits and group boxes take the colour; buttons, check boxes and lists
        // keep theirs.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QGroupBox*>(w))
            paint(w);
    }
    ctlCountDown1->ChangeColor();
}

void frmCapture::LogSettings() {
    trapAndTrace(QStringLiteral("LogSettings"), [&] {
        const auto line = [](const QString& s) { Globals::WriteLogLine(s); };
        const ProgramState& s = state();
        line(QStringLiteral("-----Information Start-------"));
        line(QStringLiteral("Version:") +
             QFileInfo(QCoreApplication::applicationFilePath()).fileName() + u' ' +
             Shell::versionText());
        // Connection, mode, port, mirror lock, voice, zoom and sequence state are written one per
        // line between the start and end markers.
        line(QStringLiteral("Cam Connected:") + Conv::boolText(connected()));
        line(QStringLiteral("Focus Mode:") + Conv::boolText(s.bFocusMode));
        line(QStringLiteral("Serial Port:") + Conv::boolText(s.bSerialEnabled));
        line(QStringLiteral("Mirror Lock:") +
             (checked(chMirrorLock) ? QStringLiteral("1") : QStringLiteral("0")));
        line(QStringLiteral("Voice:") + Conv::boolText(ctlCountDown1->VoiceEnabled()));
        line(QStringLiteral("Zoom Active:") + Conv::boolText(s.bZoomActive));
        line(QStringLiteral("Sequence In Progress:") + Conv::boolText(s.bSequenceRunning));
        line(QStringLiteral("Keep Alive:False"));
        line(QStringLiteral("Keep Alive Count:0"));
        // The link adds its own settings only when connected.
        if (connected()) link().LogSettings();
        line(QStringLiteral("-----Information End-------"));
    });
}

void frmCapture::SoundAlarm() {
    ctlCountDown1->SoundAlarm();
}

void frmCapture::LoadAThumb(const QString& fileName) {
    // The review tab sets sPicToshow once the picture has loaded.
    Review->LoadAThumb(fileName);
}

// ---- Settings ---------------------------------------------------------------------

void frmCapture::LoadSettings() {
    trapAndTrace(QStringLiteral("LoadSettings"), [&] {
        const auto toInt16 = [](const QString& t) { return Conv::parseInt16(t); };
        bool mirror = Settings::getBool(kOptions, QStringLiteral("mirrorlock"), false);
        // Either of the two model flags forces mirror lock off whatever was saved.
        if (state().b300D || state().b350D) mirror = false;
        chMirrorLock->setChecked(mirror);
        chMirrorLock_Click();  // an unchanged box raises no toggled signal
        txtMirrorLockDelay->setText(
            Settings::get(kOptions, QStringLiteral("mirrorlockValue"), QStringLiteral("15")));
        chPictoPC->setChecked(Settings::getBool(kOptions, QStringLiteral("PicToPC"), true));
        chPictoCam->setChecked(Settings::getBool(kOptions, QStringLiteral("PicToCam"), false));
        // The "Leadin" key fills the between box and "Delay" fills the lead-in box; SaveSettings
        // writes them back under the same keys, so each value returns to the same box.
        txtTimeBetween->setText(
            Settings::get(kOptions, QStringLiteral("Leadin"), QStringLiteral("15")));
        txtLeadIn->setText(Settings::get(kOptions, QStringLiteral("Delay"), QStringLiteral("5")));
        txtDirectory->setText(
            Settings::get(kOptions, QStringLiteral("SaveImageDir"), AppPaths::appDir()));
        // A stored tab that does not convert falls back to "1" through loadSetting.
        std::int16_t tab =
            loadSetting<std::int16_t>(QStringLiteral("CaptureMode"), QStringLiteral("1"), toInt16);
        bCheckGap_ = Settings::getBool(kOptions, QStringLiteral("CheckGap"), true);
        // A number outside 1 to 4 becomes the short tab.
        if (tab < 1 || tab > 4) tab = 1;
        selectTab(tab);
    });
    // Whatever failed above, the window ends laid out for a tab.
    if (!laidOut_) selectTab(1);
}

void frmCapture::SaveSettings() {
    trapAndTrace(QStringLiteral("SaveSettings"), [&] {
        const auto save = [](const char* key, const QString& value) {
            Settings::save(kOptions, QLatin1String(key), value);
        };
        const auto bit = [](const QCheckBox* b) {
            // Check boxes are saved as "1" or "0", the form getBool reads back.
            return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        };
        save("mirrorlock", bit(chMirrorLock));
        save("mirrorlockValue", txtMirrorLockDelay->text());
        save("PicToPC", bit(chPictoPC));
        save("PicToCam", bit(chPictoCam));
        save("Delay", txtLeadIn->text());
        save("SaveImageDir", txtDirectory->text());
        save("Leadin", txtTimeBetween->text());
        // The current tab is saved, so the next load opens on it.
        save("CaptureMode", QString::number(GetCurrFrame()));
        save("CheckGap", Conv::boolText(bCheckGap_));
    });
}

// ---- Runs -----------------------------------------------------------------------------

void frmCapture::cbExpStart_Click() {
    if (engine_) {
        engine_->cbExpStart_Click();
        return;
    }
    // Without a run engine built in, Start still tells what would stop a run.
    const bool longRun = GetCurrFrame() != 1;
    // On a long run the focus mode question comes before the checks, as it may change the camera's
    // speed.
    if (longRun) checkConnectionType();
    const bool ok = longRun ? ValidValues() : ValidShortExpValues();
    // Only the outcome is logged; no run starts.
    Globals::WriteLogLine(QStringLiteral("No exposure run engine: run checks ") +
                          (ok ? QStringLiteral("passed") : QStringLiteral("refused")));
}

void frmCapture::cbExpStop_Click() {
    // Set even without an engine, for anything that reads the stop request.
    bStopRequested = true;
    if (engine_) engine_->cbExpStop_Click();
}

// ---- Camera and DSUSB events ---------------------------------------------------

void frmCapture::oCamera_Connected() {
    Globals::WriteLogLine(QStringLiteral("EVENT: frmCapture: oCamera_Connected: "));
    trapAndTrace(QStringLiteral("oCamera_Connected"), [&] {
        // The controls, then the save targets, then the connection frames: the camera gets the
        // boxes' targets as soon as it is back.
        UpdateModeControls();
        ApplySaveTargets();
        checkConnectStatus();
    });
}

void frmCapture::oCamera_Disconnected() {
    Globals::WriteLogLine(QStringLiteral("EVENT: frmCapture: oCamera_Disconnected: "));
    trapAndTrace(QStringLiteral("oCamera_Disconnected"), [&] {
        // Read before the stop, which ends the run and would make it false.
        const bool wasRunning = runActive();
        cbExpStop_Click();
        // A shutter held by hand is let go as well, not only a run.
        if (engine_) engine_->letGo();
        checkConnectStatus();
        UpdateModeControls();
        // A run the camera went from stops as at Stop; the user hears why.
        if (wasRunning) showRunNotice(kCameraGoneText);
    });
}

void frmCapture::oCamera_BulbModeEnabled() {
    Globals::WriteLogLine(QStringLiteral("EVENT: frmCapture: oCamera_BulbModeEnabled: "));
    UpdateModeControls();
}

void frmCapture::oCamera_BulbModeNotEnabled() {
    Globals::WriteLogLine(QStringLiteral("EVENT: frmCapture: oCamera_BulbModeNotEnabled: "));
    UpdateModeControls();
}

void frmCapture::oCamera_TvChanged() {
    Globals::WriteLogLine(QStringLiteral("EVENT: frmCapture: oCamera_TvChanged: "));
    // A new shutter speed changes the short tab's total.
    UpdateTotalExp();
}

void frmCapture::oCamera_UpdateCameraInformation() {
    Globals::WriteLogLine(QStringLiteral("EVENT: frmCapture: oCamera_UpdateCameraInformation: "));
    // The camera's report only refreshes the information labels.
    updateInformation();
}

void frmCapture::loDSUSB_connected() {
    // The shared flag is read by runInputs for the run checks.
    state().bDSUSBConnected = true;
    frDisconnected->hide();
    frConnected->show();
}

void frmCapture::loDSUSB_disconnected() {
    state().bDSUSBConnected = false;
    frDisconnected->show();
    frConnected->hide();
    // Start goes off with the DSUSB hint; reconnecting does not turn it back on here, the enabling
    // rules do that on their next pass.
    setStartEnabled(false, rules::kHintDsusb);
    bStopRequested = true;
    // Any run is asked to stop, as it can no longer fire the shutter through the cable.
    if (engine_) engine_->requestStop();
}

}  // namespace zelmora::capture
