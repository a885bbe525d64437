// The main window's commands: toolbar, menus, slider, channel options, the
// toolbar hover flag, the telescope link and the window arrangement.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include "camera/clsCamera.h"
#include "mainwindow/MDIMain.h"
#include "mainwindow/ToolbarIcons.h"
#include "platform/drivers/DriverChooser.h"
#include "platform/drivers/DriverRegistry.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Media.h"
#include "shell/AppPaths.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/Neighbours.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "shell/frmAbout.h"
#include "shell/frmColorPick.h"
#include "sky/ScopeDriver.h"

namespace zelmora {

namespace {

using platform::Dialogs;
namespace Msg = platform::Msg;

// Settings section that mnuReset_Click writes the window sizes and positions into.
const QString kWindowPos = QStringLiteral("WindowPos");
// Settings section that holds the chosen telescope driver ID ("ID") and the object catalogue path
// ("ObjectCatalogue").
const QString kTelescope = QStringLiteral("Telescope");

// The pointer shows the hourglass on the given widgets until the scope ends.
class BusyPointer {
public:
    // Each widget is held as a QPointer, so one deleted while the pointer is busy becomes null and
    // the destructor skips it. A null widget passed in is stored but never touched.
    explicit BusyPointer(std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets) {
            widgets_.emplace_back(w);
            if (w) w->setCursor(Qt::WaitCursor);
        }
    }
    // Runs on every way out of the scope, a throw included, so an exception from the busy work
    // still restores the pointer.
    ~BusyPointer() {
        // Back in the reverse order: the main window first, then the others.
        for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it)
            if (*it) (*it)->unsetCursor();
    }

private:
    // QPointer nulls itself when its widget is destroyed. This is what lets the destructor test
    // each entry before unsetting the cursor.
    std::vector<QPointer<QWidget>> widgets_;
};

// Windows whose position the reset puts back, with the caption their keys
// are made of. The first five are the program's reset list; the others keep
// a position too, so the reset covers them as well.
struct PositionedWindow {
    // Key that windows().ifLoaded uses to find the open window for this entry.
    const QString& name;
    // Prefix of the settings keys. For example, "Moon Phase" gives the keys "Moon PhaseTop" and
    // "Moon PhaseLeft".
    const char* caption;
};
// mnuReset_Click walks this table twice: first to write zeroed positions, then to move the windows
// that are open.
const PositionedWindow kPositionedWindows[] = {
    {Win::frmCameraControl, "Camera Control"}, {Win::frmCapture, "Image Capture"},
    {Win::frmAutofocus, "Auto Focus"},         {Win::frmAutoFocusRslts, "Auto Focus Results"},
    {Win::frmImage1, "Frame Image"},           {Win::frmAutomate, "Exposure Sequencing"},
    {Win::frmMoonPhase, "Moon Phase"},         {Win::frmScopeControl, "Telescope Control"},
};

// Shown by SetupTelescope when anything in its try block throws.
const QString kUnableToSetupTelescope = QStringLiteral(
    "Unable to setup telescope. Please make sure you have the ASCOM drivers installed. "
    "The telescope drivers that Zelmora can use come with it and are listed in its user "
    "manual.");

}  // namespace

// Each window is registered only if it isn't already, so calling this again keeps the existing
// factories instead of replacing them.
void MDIMain::registerOwnWindows() {
    if (!windows().isRegistered(Win::frmAbout))
        windows().registerWindow(
            Win::frmAbout, [] { return new frmAbout; }, false);
    if (!windows().isRegistered(Win::frmColorPicker))
        windows().registerWindow(
            Win::frmColorPicker, [] { return new frmColorPick; }, false);
}

// Each trigger runs the member handler on this window inside trapAndTrace, traced under the item
// name plus "_Click". For example, "mnuMute" is traced as "mnuMute_Click".
void MDIMain::onMenu(const char* objectName, void (MDIMain::*handler)()) {
    const QString name = QString::fromLatin1(objectName);
    // The name is captured by value, and this is the connection context, so the connection ends
    // when the main window is destroyed.
    connect(menuItem(name), &QAction::triggered, this, [this, name, handler] {
        trapAndTrace(name + QStringLiteral("_Click"), [&] { (this->*handler)(); });
    });
}

// Every connect here adds a new connection, so calling this twice would make each command run
// twice per click.
void MDIMain::connectCommands() {
    // The action's objectName is the key that Toolbar1_ButtonClick matches, such as "Zoom" or
    // "Connect".
    connect(toolbar1_, &QToolBar::actionTriggered, this, [this](QAction* a) {
        const QString key = a->objectName();
        trapAndTrace(QStringLiteral("Toolbar1_ButtonClick"), [&] { Toolbar1_ButtonClick(key); });
    });
    // With these filters, eventFilter sets bMsgBoxShowing over the toolbar and clears it over the
    // client area.
    toolbar1_->installEventFilter(this);
    // Without mouse tracking the viewport gets MouseMove only while a button is held, and the flag
    // would stay set after the toolbar.
    mdiArea_->viewport()->setMouseTracking(true);
    mdiArea_->viewport()->installEventFilter(this);

    // Menu items that show a window (modeless), creating it when it is not loaded.
    const std::pair<const char*, const QString*> kShows[] = {
        {"mnuColorPicker", &Win::frmColorPicker}, {"mnuControl", &Win::frmCapture},
        {"mnuPortSetup", &Win::frmSelectPort},    {"mnuFrameImage", &Win::frmImage1},
        {"mnuTelMotion", &Win::frmScopeControl},  {"mnuCustCat", &Win::frmCustomObjects},
        {"mnuFocusControl", &Win::frmAutofocus},  {"mnuExpCalc", &Win::frmExpCalc},
        {"mnuMoonPhase", &Win::frmMoonPhase},     {"mnuAbout", &Win::frmAbout},
    };
    // The window name is copied into the lambda, so the table can go out of scope after the loop.
    for (const auto& [item, window] : kShows) {
        const QString name = *window;
        connect(menuItem(QString::fromLatin1(item)), &QAction::triggered, this,
                [name] { windows().show(name); });
    }
    onMenu("mnuConnect", &MDIMain::ConnectOrDisconnect);
    onMenu("mnuNightVision", &MDIMain::mnuNightVision_Click);
    onMenu("mnuInitPort", &MDIMain::mnuInitPort_Click);
    onMenu("mnuBatMon", &MDIMain::mnuBatMon_Click);
    onMenu("mnuWavFile", &MDIMain::mnuWavFile_Click);
    onMenu("mnuMute", &MDIMain::mnuMute_Click);
    // The items mnuPos0 to mnuPos8 pass their index, which mnuPosition_Click uses to select a view
    // operation from kOps.
    for (int i = 0; i < 9; ++i) {
        connect(menuItem(QStringLiteral("mnuPos%1").arg(i)), &QAction::triggered, this, [this, i] {
            trapAndTrace(QStringLiteral("mnuPosition_Click"), [&] { mnuPosition_Click(i); });
        });
    }
    onMenu("mnuShowHist", &MDIMain::mnuShowHist_Click);
    onMenu("mnuXhair", &MDIMain::mnuXhair_Click);
    onMenu("mnuBullsEye", &MDIMain::mnuBullsEye_Click);
    // Connected without trapAndTrace: SetupTelescope catches its own exceptions. Passing true
    // always opens the driver chooser.
    connect(menuItem(QStringLiteral("mnuTelSetup")), &QAction::triggered, this,
            [this] { SetupTelescope(true); });
    onMenu("mnuLinkEst", &MDIMain::mnuLinkEst_Click);
    onMenu("mnuLinkTerminate", &MDIMain::mnuLinkTerminate_Click);
    onMenu("mnuSetNewCatalogue", &MDIMain::mnuSetNewCatalogue_Click);
    onMenu("mnuCatalogue", &MDIMain::mnuCatalogue_Click);
    // Horizontal tiling means stacked bands, one above another (stacked = true in tileInBands).
    onMenu("mnuTileH", &MDIMain::tileHorizontally);
    onMenu("mnuTileV", &MDIMain::tileVertically);
    // Goes straight to QMdiArea's own slot, with no trace wrapper.
    connect(menuItem(QStringLiteral("mnuCascade")), &QAction::triggered, mdiArea_,
            &QMdiArea::cascadeSubWindows);
    onMenu("mnuReset", &MDIMain::mnuReset_Click);
    onMenu("mnuHelp", &MDIMain::mnuHelp_Click);
}

// --- Toolbar -----------------------------------------------------------------

void MDIMain::Toolbar1_ButtonClick(const QString& key) {
    using ViewOp = void (IFocusFrameViewer::*)();
    // Built once, on the first click. A key that isn't in this table falls through to the
    // remaining else-if branches.
    static const QHash<QString, ViewOp> kViews = {
        {QStringLiteral("Top Left"), &IFocusFrameViewer::TopLeft},
        {QStringLiteral("Top Right"), &IFocusFrameViewer::Topright},
        {QStringLiteral("Centre Left"), &IFocusFrameViewer::CentreLeft},
        {QStringLiteral("Centre"), &IFocusFrameViewer::centreImage},
        {QStringLiteral("Centre Right"), &IFocusFrameViewer::CentreRight},
        {QStringLiteral("Bottom Left"), &IFocusFrameViewer::BottomLeft},
        {QStringLiteral("Bottom Right"), &IFocusFrameViewer::BottomRight},
    };
    if (key == QLatin1String("Zoom")) {
        windows().show(Win::frmZoomer);
    } else if (key == QLatin1String("Focus")) {
        ToggleFocusMode();
    } else if (auto it = kViews.find(key); it != kViews.end()) {
        // The buttons are enabled only while the image display is open.
        if (auto* disp = windows().ifLoadedAs<IImageDispWindow>(Win::frmImageDisp))
            if (IFocusFrameViewer* viewer = disp->ImageDisp()) (viewer->*it.value())();
    } else if (key == QLatin1String("Connect")) {
        ConnectOrDisconnect();
    } else if (key == QLatin1String("Timer")) {
        windows().show(Win::frmCapture);
    } else if (key == QLatin1String("Shutter Release")) {
        // When the camera control window isn't loaded, the button does nothing. The same holds for
        // Start and Stop below.
        if (auto* cam = windows().ifLoadedAs<ICameraControlWindow>(Win::frmCameraControl))
            cam->release();
    } else if (key == QLatin1String("Start") || key == QLatin1String("Stop")) {
        if (auto* cam = windows().ifLoadedAs<ICameraControlWindow>(Win::frmCameraControl))
            cam->StartContinousDownload();
    } else if (key == QLatin1String("Frame")) {
        windows().show(Win::frmImage1);
    }
    // "Pause" and anything else: nothing.
}

// Flips the paused flag, then records the matching toolbar image index in toolbarModel_ and
// applies it to the fourth entry of buttons_. The paused state picks one index, the running state
// the other.
void MDIMain::ToggleFocusMode() {
    ProgramState& s = state();
    s.bAnalysisPaused = !s.bAnalysisPaused;
    toolbarModel_.focusImage = s.bAnalysisPaused ? 17 : 2;
    setButtonImage(buttons_[3], toolbarModel_.focusImage);
}

void MDIMain::ShowCameraControl() {
    windows().show(Win::frmCameraControl);
}

// Acts as a toggle. It disconnects only when the camera window is loaded and the camera object
// exists and reports connected. In every other case it shows the camera control window.
void MDIMain::ConnectOrDisconnect() {
    auto* cam = windows().ifLoadedAs<ICameraControlWindow>(Win::frmCameraControl);
    if (cam && oMainCamera() && oMainCamera()->connected())
        cam->disconnectCamera();
    else
        ShowCameraControl();
}

// Installed on the toolbar, the MDI viewport and, from closeEvent, the native window handle.
bool MDIMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // The close box while Exit waits for the last pictures: the first close
    // goes on, and the window stays on show with its waiting line.
    if (t == QEvent::Close && leaving_ && !unloaded_ && watched == windowHandle()) {
        // Ignoring the event and returning true keeps this close from reaching the window while
        // Exit still waits for frames.
        event->ignore();
        return true;
    }
    // A MouseMove or HoverMove over the toolbar keeps setting the flag, so it is set again even
    // after the viewport cleared it.
    if (watched == toolbar1_) {
        // Over the toolbar the program holds off grabbing the focus; leaving
        // it lets go again (the client area may never see the mouse).
        if (t == QEvent::Enter || t == QEvent::MouseMove || t == QEvent::HoverMove)
            state().bMsgBoxShowing = true;
        else if (t == QEvent::Leave)
            state().bMsgBoxShowing = false;
    } else if (watched == mdiArea_->viewport()) {
        if (t == QEvent::MouseMove || t == QEvent::Enter) state().bMsgBoxShowing = false;
    }
    // Apart from the close case above, every event goes on to the base class. The filter only
    // observes.
    return QMainWindow::eventFilter(watched, event);
}

// The factor is stored even when no zoomer is shown. A zoomer that isn't visible, or doesn't
// implement IZoomerWindow, is left alone.
void MDIMain::ZoomSlider_Change(int value) {
    iZoomFactor = value;
    guarded([] {
        QWidget* zoomer = windows().ifLoaded(Win::frmZoomer);
        if (zoomer && zoomer->isVisible())
            if (auto* z = dynamic_cast<IZoomerWindow*>(zoomer)) z->InvokeZoom();
    });
}

// --- Menus -------------------------------------------------------------------

void MDIMain::mnuNightVision_Click() {
    QAction* item = menuItem(QStringLiteral("mnuNightVision"));
    // The check mark has already flipped when the item fires.
    const bool wasOn = !item->isChecked();
    // wasOn picks the branch. The check is then set explicitly, so it matches the colours applied
    // even if the item's state drifted.
    guarded([&] {
        if (wasOn) {
            RestoreOriginalColors();
            item->setChecked(false);
        } else {
            SetNightVision();
            item->setChecked(true);
        }
    });
    // The focus leaves the menu and the slider redraws in the new colours.
    guarded([&] { zoomSlider_->setFocus(); });
    guarded([&] { zoomSlider_->setEnabled(false); });
    guarded([&] { zoomSlider_->setEnabled(true); });
}

void MDIMain::mnuInitPort_Click() {
    // Written at once with the item's new check state. Form_Load reads the same key to restore the
    // mark, defaulting to true.
    Settings::saveBool(QStringLiteral("DSLRControl"), QStringLiteral("InitOnStartup"),
                       menuItem(QStringLiteral("mnuInitPort"))->isChecked());
}

void MDIMain::mnuBatMon_Click() {
    Settings::saveBool(QStringLiteral("DSLRControl"), QStringLiteral("BatteryMonitor"),
                       menuItem(QStringLiteral("mnuBatMon"))->isChecked());
}

void MDIMain::mnuMute_Click() {
    // The mute flag simply mirrors the check mark. Form_Load resets it to false at start-up.
    state().bMute = menuItem(QStringLiteral("mnuMute"))->isChecked();
}

void MDIMain::mnuWavFile_Click() {
    const QString wavDir = AppPaths::join(AppPaths::resourceDir(), QStringLiteral("WavFiles"));
    // A folder that did not ship is named; the user may still choose a file elsewhere.
    if (!QFileInfo(wavDir).isDir())
        Dialogs::msgBox(QStringLiteral("The sound folder %1 could not be found.")
                            .arg(QDir::toNativeSeparators(wavDir)),
                        Msg::Exclamation);
    // The working folder points at the sound folder while the dialog is open, and returns to
    // appDir afterwards whether or not a file was chosen.
    guarded([&] { QDir::setCurrent(wavDir); });
    platform::FileDialogRequest request;
    request.filter = QStringLiteral("Wav File|*.wav");
    request.initialDir = wavDir + u'/';
    const QString file = Dialogs::openFile(request);
    guarded([] { QDir::setCurrent(AppPaths::appDir()); });
    // The file goes into both the program state and the settings, so it takes effect now and on
    // the next start.
    if (file.isEmpty()) return;  // cancelled: the alarm stays as it was
    state().sAlarmWavFile = file;
    Settings::save(QStringLiteral("DSLRControl"), QStringLiteral("AlramWav"), file);
}

// The index must be 0 to 8, because kOps is indexed without a check. The order is row by row: 0 is
// top left, 4 the centre, 8 bottom right.
void MDIMain::mnuPosition_Click(int index) {
    using ViewOp = void (IFocusFrameViewer::*)();
    static const ViewOp kOps[9] = {
        &IFocusFrameViewer::TopLeft,     &IFocusFrameViewer::TopCentre,
        &IFocusFrameViewer::Topright,    &IFocusFrameViewer::CentreLeft,
        &IFocusFrameViewer::centreImage, &IFocusFrameViewer::CentreRight,
        &IFocusFrameViewer::BottomLeft,  &IFocusFrameViewer::BottomCentre,
        &IFocusFrameViewer::BottomRight,
    };
    // Works like a radio group: only the item at index stays checked.
    for (int i = 0; i < 9; ++i) menuItem(QStringLiteral("mnuPos%1").arg(i))->setChecked(i == index);
    // The menu is enabled only while the image display is open.
    if (auto* disp = windows().ifLoadedAs<IImageDispWindow>(Win::frmImageDisp))
        if (IFocusFrameViewer* viewer = disp->ImageDisp()) (viewer->*kOps[index])();
}

// Returns silently when the frame image isn't flagged open, or when the loaded window doesn't
// implement IFrameImageWindow.
void MDIMain::mnuShowHist_Click() {
    if (!state().bFrameImageOpen) return;
    QWidget* frame = windows().ifLoaded(Win::frmImage1);
    auto* image = dynamic_cast<IFrameImageWindow*>(frame);
    if (!image) return;
    // The hourglass covers both the frame window and the main window while the histogram is built,
    // and goes away when busy leaves scope.
    BusyPointer busy{frame, this};
    image->showHistogram();
}

// The two reticle items always end complementary, and both are saved: the
// clicked item's key first.
namespace {
// For example, clicking an unchecked mnuXhair checks it. BullsEye is then unchecked, and
// Xhair=true and BullsEye=false are saved in that order. Clicking a checked item swaps the two the
// other way.
void reticleClicked(QAction* clicked, const QString& clickedKey, QAction* other,
                    const QString& otherKey) {
    other->setChecked(!clicked->isChecked());
    Settings::saveBool(QStringLiteral("XhairType"), clickedKey, clicked->isChecked());
    Settings::saveBool(QStringLiteral("XhairType"), otherKey, other->isChecked());
}
}  // namespace

void MDIMain::mnuXhair_Click() {
    reticleClicked(menuItem(QStringLiteral("mnuXhair")), QStringLiteral("Xhair"),
                   menuItem(QStringLiteral("mnuBullsEye")), QStringLiteral("BullsEye"));
}

void MDIMain::mnuBullsEye_Click() {
    reticleClicked(menuItem(QStringLiteral("mnuBullsEye")), QStringLiteral("BullsEye"),
                   menuItem(QStringLiteral("mnuXhair")), QStringLiteral("Xhair"));
}

// The catalogue path is kept as the full path returned by the dialog. Form_Load reads it back,
// defaulting to ObjectCatalogue.txt in the data files folder.
void MDIMain::mnuSetNewCatalogue_Click() {
    platform::FileDialogRequest request;
    request.filter = QStringLiteral("Object Catalogue|*.txt");
    request.initialDir = AppPaths::dataFiles() + u'/';
    const QString file = Dialogs::openFile(request);
    guarded([] { QDir::setCurrent(AppPaths::appDir()); });
    if (file.isEmpty()) return;  // cancelled: the catalogue stays as it was
    state().sCatalogueFile = file;
    Settings::save(kTelescope, QStringLiteral("ObjectCatalogue"), file);
}

// Show comes first, so the window is loaded before ifLoadedAs looks it up to load the catalogue.
void MDIMain::mnuCatalogue_Click() {
    windows().show(Win::frmScopeControl);
    if (auto* scope = windows().ifLoadedAs<IScopeControlWindow>(Win::frmScopeControl))
        scope->loadCatalogue();
}

void MDIMain::mnuHelp_Click() {
    // A manual that is missing or that nothing can open is named, not passed over.
    const QString manual =
        AppPaths::join(AppPaths::resourceDir(), QStringLiteral("Zelmora 3.0 User Manual.pdf"));
    if (!QFileInfo::exists(manual)) {
        Dialogs::msgBox(QStringLiteral("The user manual %1 could not be found.")
                            .arg(QDir::toNativeSeparators(manual)),
                        Msg::Exclamation);
        return;
    }
    // open returns false when nothing can handle the file, and the user is told.
    if (!platform::DesktopService::instance().open(QUrl::fromLocalFile(manual)))
        Dialogs::msgBox(QStringLiteral("The user manual %1 could not be opened.")
                            .arg(QDir::toNativeSeparators(manual)),
                        Msg::Exclamation);
}

// --- Telescope ---------------------------------------------------------------

void MDIMain::SetupTelescope(bool forceChooser) {
    // The stored ID is read on every call. The chooser opens only when forced or when no ID is
    // stored, and it is passed the current ID.
    ProgramState& s = state();
    try {
        s.sScopeID = Settings::get(kTelescope, QStringLiteral("ID"), QString());
        if (forceChooser || s.sScopeID.isEmpty()) {
            drivers::DriverChooser chooser;
            chooser.setDeviceType(drivers::kTelescopeType);
            s.sScopeID = chooser.Choose(s.sScopeID);
        }
        // A driver object in use is kept; a new choice waits until it is let go.
        if (!s.sScopeID.isEmpty() && !sky::scope()) {
            sky::scope() = drivers::DriverRegistry::instance().createTelescope(s.sScopeID);
            Settings::save(kTelescope, QStringLiteral("ID"), s.sScopeID);
        }
        // The only case left here is a stored ID whose driver could not be created. An already
        // existing driver skips both blocks.
        if (!s.sScopeID.isEmpty() && !sky::scope())
            Dialogs::msgBox(QStringLiteral("Error opening Scope."), Msg::Exclamation);
    } catch (...) {
        guarded([] {
            detail::setCurrentProc(QStringLiteral("SetupTelescope"));
            detail::traceCurrentError();
        });
        Dialogs::msgBox(kUnableToSetupTelescope, Msg::Exclamation);
    }
}

void MDIMain::mnuLinkEst_Click() {
    ProgramState& s = state();
    SetupTelescope(false);
    // No driver and no ID means the user chose no telescope, for example by cancelling the
    // chooser.
    if (!sky::scope() && s.sScopeID.isEmpty()) {
        Dialogs::msgBox(
            QStringLiteral(
                "You must select a telescope first. Use the Menu option Telescope->Setup..."),
            Msg::Exclamation);
        return;
    }
    // An ID without a driver means creation failed, and SetupTelescope has already said so.
    if (!sky::scope()) return;  // creation failed and was reported
    // A driver that fails while linking leaves the program unlinked.
    bool up = false;
    // The local shared_ptr keeps the driver alive through both calls, even if sky::scope() is
    // reset meanwhile.
    const std::shared_ptr<drivers::Telescope> scope = sky::scope();
    guarded([&] {
        scope->setConnected(true);
        // Success is judged by reading the state back, not by setConnected returning without a
        // throw.
        up = scope->connected();
    });
    // mnuLinkTerminate_Click disables these same two items and clears bScopeLinked.
    if (up) {
        menuItem(QStringLiteral("mnuTelMotion"))->setEnabled(true);
        menuItem(QStringLiteral("mnuCatalogue"))->setEnabled(true);
        s.bScopeLinked = true;
    } else {
        Dialogs::msgBox(QStringLiteral("Error connecting to Scope."), Msg::Exclamation);
    }
}

// --- Windows -----------------------------------------------------------------

void MDIMain::mnuReset_Click() {
    const int answer = Dialogs::msgBox(
        QStringLiteral("This action will reset all winodw positions. Conintue ?"),
        Msg::YesNo | Msg::Critical | Msg::DefaultButton2, QStringLiteral("Warning"));
    // Any answer other than Yes leaves both the settings and the windows unchanged.
    if (answer != Msg::Yes) return;
    const QString display = QStringLiteral("Image Display");
    // The image display gets a 500 by 500 size rather than a position.
    Settings::save(kWindowPos, display + QStringLiteral("Width"), QStringLiteral("500"));
    Settings::save(kWindowPos, display + QStringLiteral("Height"), QStringLiteral("500"));
    for (const PositionedWindow& w : kPositionedWindows) {
        const QString caption = QString::fromLatin1(w.caption);
        // For example, this writes "Capture ImageTop" = "0" for the "Image Capture" entry.
        Settings::save(kWindowPos, caption + QStringLiteral("Top"), QStringLiteral("0"));
        Settings::save(kWindowPos, caption + QStringLiteral("Left"), QStringLiteral("0"));
    }
    // Open windows save their place when they close, which would undo the
    // reset: they move now.
    if (QWidget* w = windows().ifLoaded(Win::frmImageDisp)) {
        // The frame is resized by the size difference, so the content becomes 500 by 500. For
        // example, a 520x540 frame around 500x510 content has a border of 20x30 and becomes
        // 520x530.
        QWidget* frame = frameOf(w);
        frame->resize(frame->size() - w->size() + QSize(500, 500));
    }
    for (const PositionedWindow& p : kPositionedWindows) {
        if (QWidget* w = windows().ifLoaded(p.name)) {
            QWidget* frame = frameOf(w);
            // A minimized or maximized window is first brought back to normal, so the move applies
            // to its restored geometry.
            if (frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
                frame->showNormal();
            frame->move(0, 0);
        }
    }
}

namespace {
// Creation order gives a stable band order: the oldest window gets the first band.
QList<QMdiSubWindow*> tileable(QMdiArea* area) {
    QList<QMdiSubWindow*> out;
    // Hidden and minimized subwindows take no band.
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && !w->isMinimized()) out << w;
    return out;
}

// The visible windows in equal bands: stacked top to bottom, each as wide as the
// area, or side by side, each as tall as the area.
void tileInBands(QMdiArea* mdiArea, bool stacked) {
    const QList<QMdiSubWindow*> list = tileable(mdiArea);
    // With no tileable window there is nothing to divide, and the function returns before dividing
    // by n.
    if (list.isEmpty()) return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
        // A maximized window is restored first so that it takes its band.
        if (list[i]->isMaximized()) list[i]->showNormal();
        const int length = stacked ? area.height() : area.width();
        // Integer splits leave no gaps. For a length of 1000 and three windows, the bands are
        // 0–333, 333–666 and 666–1000, and the last one reaches the edge.
        const int from = length * i / n, to = length * (i + 1) / n;
        if (stacked)
            list[i]->setGeometry(0, from, area.width(), to - from);
        else
            list[i]->setGeometry(from, 0, to - from, area.height());
    }
}
}  // namespace

// Horizontal bands, each as wide as the viewport.
void MDIMain::tileHorizontally() {
    tileInBands(mdiArea_, true);
}

// Vertical bands side by side, each as tall as the viewport.
void MDIMain::tileVertically() {
    tileInBands(mdiArea_, false);
}

}  // namespace zelmora
