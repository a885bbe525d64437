#include "camera/CameraControlModel.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <utility>

#include "camera/ShutterSpeeds.h"
#include "camera/clsCamera.h"
#include "platform/os/Dialogs.h"
#include "platform/time/Clock.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/Neighbours.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "vosquin/VosquinHost.h"
#include "vosquin/VosquinInterface.h"

namespace zelmora::camera {

using platform::Dialogs;
namespace Msg = platform::Msg;

const QString CameraControlModel::kMirrorLockText = QStringLiteral(
    "You currently have Mirror Lock on your camera enabled. You cannot release the shutter with "
    "Mirror lock enabled. Turn Mirror Lock off and try again.");
const QString CameraControlModel::kRawReleaseText = QStringLiteral(
    "Your camera Quality Size is currently set to RAW. You cannot focus using RAW Images. Change "
    "your Quality size to Medium\\Normal");
const QString CameraControlModel::kRawContinuousText = QStringLiteral(
    "Make sure you select something other than RAW setting for focus aid. RAW images take to long "
    "too download. I suggest Normal\\Medium");
const QString CameraControlModel::kPictureFailedText = QStringLiteral("Picture failed ");
const QString CameraControlModel::kCameraBusyText =
    QStringLiteral("The camera is still busy with the last picture");
const QString CameraControlModel::kNotReadyText =
    QStringLiteral("The camera is not ready to release");
const QString CameraControlModel::kPictureToPcText =
    QStringLiteral("The camera control would not send the picture to the PC (Pict -> PC)");
const QString CameraControlModel::kThumbnailOnlyText =
    QStringLiteral("Thumbnail only: tick Pict -> PC for a focus frame");
const QString CameraControlModel::kPressIgnoredText =
    QStringLiteral("the camera ignored the press while it was busy with an earlier frame");
const QString CameraControlModel::kBulbReleaseText =
    QStringLiteral("The camera is in Bulb: only the shutter cable takes a frame");

namespace {

const QString kRaw = QStringLiteral("Raw");
const QString kEvent = QStringLiteral("EVENT: frmCameraControl: ");
const QString kOptions = QStringLiteral("Options");
const QString kFocusModeKey = QStringLiteral("FocusMode");
const QString kReleaseFailedText = QStringLiteral("The camera could not be released");
const QString kWithdrawnText = QStringLiteral("The frame is no longer wanted");

enum ToolbarButton { kStart = 13, kStop = 15, kShutterRelease = 19, kTimer = 21 };

void enableButton(int index, bool enabled) {
    if (IMainWindow* m = mainWindow())
        if (QAction* a = m->button(index)) a->setEnabled(enabled);
}

void toolbarEnable(const QString& mode) {
    if (IMainWindow* m = mainWindow()) m->ToolbarEnable(mode);
}

clsCamera* mainCamera() {
    return oMainCamera().get();
}

// Unloads a neighbour window when it is loaded; its own closing steps run.
void unloadWindow(const QString& name) {
    if (QWidget* w = windows().ifLoaded(name)) frameOf(w)->close();
}

// The focus-frame window, loaded (and so shown, as a child window) when it is
// not loaded yet. nullptr when the program has no such window.
IImageDispWindow* focusFrameWindow() {
    QWidget* w = windows().ifLoaded(Win::frmImageDisp);
    if (!w) w = windows().show(Win::frmImageDisp);
    return dynamic_cast<IImageDispWindow*>(w);
}

IFrameImageWindow* openFrameImageWindow() {
    if (!state().bFrameImageOpen) return nullptr;
    return windows().ifLoadedAs<IFrameImageWindow>(Win::frmImage1);
}

QString trueFalse(bool b) {
    return Conv::boolText(b);
}

// The hourglass for the length of a scope, also when the scope fails.
// The window is busy while the scope lasts, unless the window went meanwhile
// (the model is a part of it, so `alive` says whether the view is still there).
class BusyScope {
public:
    BusyScope(CameraControlView& view, const QPointer<QObject>& alive)
        : view_(view), alive_(alive) {
        view_.setBusy(true);
    }
    ~BusyScope() {
        if (alive_) view_.setBusy(false);
    }

private:
    CameraControlView& view_;
    QPointer<QObject> alive_;
};

}  // namespace

CameraControlModel::CameraControlModel(vosquin::VosquinHost& control, CameraControlView& view,
                                       QObject* parent)
    : QObject(parent), Vosquin1(control), view_(view) {
    ContinuousTimer_.setInterval(0);
    ContinuousTimer_.setEnabled(false);
    connect(&ContinuousTimer_, &platform::Timer::timeout, this,
            &CameraControlModel::ContinuousTimer_Timer);
    landing_.setInterval(0);
    connect(&landing_, &platform::Timer::timeout, this, &CameraControlModel::landingCheck);
    connectEvents();
}

CameraControlModel::~CameraControlModel() = default;

void CameraControlModel::connectEvents() {
    using H = vosquin::VosquinHost;
    connect(&Vosquin1, &H::OnComplete, this, &CameraControlModel::Vosquin1_OnComplete);
    connect(&Vosquin1, &H::OnConnected, this, &CameraControlModel::Vosquin1_OnConnected);
    connect(&Vosquin1, &H::OnDisconnected, this, &CameraControlModel::Vosquin1_OnDisconnected);
    connect(&Vosquin1, &H::OnBatteryLevelChange, this,
            &CameraControlModel::Vosquin1_OnBatteryLevelChange);
    connect(&Vosquin1, &H::OnReadyForRelease, this,
            &CameraControlModel::Vosquin1_OnReadyForRelease);
    connect(&Vosquin1, &H::OnStatusUpdate, this, &CameraControlModel::Vosquin1_OnStatusUpdate);
    connect(&Vosquin1, &H::OnBulbMode, this, &CameraControlModel::Vosquin1_OnBulbMode);
    connect(&Vosquin1, &H::OnButtonClick, this, &CameraControlModel::Vosquin1_OnButtonClick);
}

// --- Pure rules ---------------------------------------------------------------

int CameraControlModel::batteryPicture(const QString& level) {
    if (level == QLatin1String("Good")) return 4;
    if (level == QLatin1String("Weak")) return 3;
    if (level == QLatin1String("Low")) return 2;
    if (level == QLatin1String("Empty")) return 1;
    return 0;
}

bool CameraControlModel::isRawFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    const QString ext = name.mid(dot + 1);
    // Only these four spellings, as the camera writes them.
    return ext == QLatin1String("CR2") || ext == QLatin1String("CRW") ||
           ext == QLatin1String("cr2") || ext == QLatin1String("crw");
}

bool CameraControlModel::isThumbnail(const QString& path) {
    return QFileInfo(path).fileName().startsWith(QLatin1String("THM_"));
}

bool CameraControlModel::isFailureReport(const QString& FileName) {
    // A file always comes with its full path, so it never starts this way.
    return FileName.startsWith(QLatin1String("Error:"));
}

std::int32_t CameraControlModel::continuousIntervalMs(const QString& text) {
    const double seconds = Conv::roundHalfEven(Conv::parseDouble(text));
    if (seconds < kMinIntervalSeconds || seconds > kMaxIntervalSeconds)
        throw AppError(AppError::kInvalidPropertyValue, QStringLiteral("frmCameraControl"),
                       QStringLiteral("Invalid property value"));
    return static_cast<std::int32_t>(seconds) * 1000;
}

// --- Connection and modes -------------------------------------------------------

void CameraControlModel::doconnect() {
    ProgramState& s = state();
    if (s.bConnecting) return;
    s.bConnecting = true;
    // Cleared also when Connect fails, so that a later connect is not refused.
    struct Clear {
        ~Clear() { state().bConnecting = false; }
    } clear;
    // A silent connection goes to the camera chosen before, asking nobody (a
    // sequence connecting for a step's ISO).
    const clsCamera* cam = mainCamera();
    if (cam && cam->SilentConnectMode())
        Vosquin1.Reconnect();
    else
        Vosquin1.Connect();
}

void CameraControlModel::SetFocusMode() {
    setOptMode(0, true);
}

void CameraControlModel::SetCaptureMode() {
    setOptMode(1, true);
}

void CameraControlModel::setOptMode(int index, bool value) {
    const int i = index != 0;
    const bool was = optMode_[i];
    optMode_[i] = value;
    if (value) optMode_[1 - i] = false;  // one option of the group
    view_.showOption(0, optMode_[0]);
    view_.showOption(1, optMode_[1]);
    if (value && !was) optMode_Click(i);
}

void CameraControlModel::optMode_Click(int index) {
    modeSetUp_ = true;
    guarded([&] {
        if (index == 0) {
            setupFocusMode();
        } else {
            setupCaptureMode(false);
            if (!bCaptureLoaded()) windows().show(Win::frmCapture);
        }
    });
}

void CameraControlModel::optMode_DblClick(int index) {
    modeSetUp_ = true;
    guarded([&] {
        if (index == 0) {
            setupFocusMode();
            unloadWindow(Win::frmCapture);
        } else {
            setupCaptureMode(false);
            windows().show(Win::frmCapture);
        }
    });
}

void CameraControlModel::setupFocusMode() {
    trapAndTrace(QStringLiteral("setupFocusMode"), [&] {
        Vosquin1.setFocusMode(true);
        if (clsCamera* cam = mainCamera()) cam->setFocusMode(true);
        view_.setDefaultCaption(QStringLiteral("Save as default focus mode"));
        Vosquin1.setPicCam(false);
        Vosquin1.setThumbPc(false);
        Vosquin1.setThumbCam(false);
        Vosquin1.setPicPc(true);
        GetDefaultValues();
        view_.setSaveFocusEnabled(true);
        SetControlStates();
        unloadWindow(Win::frmCapture);
        if (bAutomateLoaded()) unloadWindow(Win::frmAutomate);
    });
}

void CameraControlModel::setupCaptureMode(bool /*bLongExposure*/) {
    trapAndTrace(QStringLiteral("setupCaptureMode"), [&] {
        // Continuous focus frames are focus mode's: the loop ends here.
        stopContinuousLoop();
        Vosquin1.setFocusMode(false);
        if (clsCamera* cam = mainCamera()) cam->setFocusMode(false);
        view_.setDefaultCaption(QStringLiteral("Save as default capture mode"));
        view_.setSaveFocusEnabled(false);
        GetDefaultValues();
        SetControlStates();
        enableButton(kStart, false);
        if (bImageDispLoaded()) unloadWindow(Win::frmImageDisp);
        if (bAnalyzeLoaded()) unloadWindow(Win::frmAnalyze);
    });
    // No focus frames in capture mode: advice about them is over.
    dropStaleAdvice();
}

void CameraControlModel::SetControlStates() {
    trapAndTrace(QStringLiteral("SetControlStates"), [&] {
        if (!Vosquin1.Connected()) {
            enableButton(kShutterRelease, false);
            enableButton(kStart, false);
            return;
        }
        if (!Vosquin1.FocusMode()) {
            // Continuous focus frames are focus mode's, and a release takes no
            // bulb exposure (the cable does); the rest is the capture window's.
            enableButton(kStart, false);
            if (Vosquin1.Tv() == QLatin1String("Bulb")) enableButton(kShutterRelease, false);
            return;
        }
        const bool canFocus = Vosquin1.ImageQuality() != kRaw &&
                              Vosquin1.Tv() != QLatin1String("Bulb") && Vosquin1.PicPc();
        enableButton(kShutterRelease, canFocus);
        // While the loop runs, Start stays off: Stop ends it.
        enableButton(kStart, canFocus && !bContinuousFocus_);
    });
}

void CameraControlModel::saveModeOption() {
    Settings::saveBool(kOptions, kFocusModeKey, optMode_[0]);
}

namespace {

bool storedFocusMode() {
    // A hand-edited value that is no yes/no: the default mode, and the trace names it.
    return Settings::getBool(kOptions, kFocusModeKey, true);
}

}  // namespace

void CameraControlModel::loadModeOption() {
    const bool focus = storedFocusMode();
    setOptMode(0, focus);
    setOptMode(1, !focus);
    // Shown since the window opened, its setup has not run on this camera yet.
    if (!modeSetUp_) optMode_Click(focus ? 0 : 1);
}

void CameraControlModel::showChoices() {
    const bool focus = storedFocusMode();
    optMode_[0] = focus;
    optMode_[1] = !focus;
    modeSetUp_ = false;
    view_.showOption(0, focus);
    view_.showOption(1, !focus);
    // The default button names the mode shown (the window is built saying focus).
    if (!focus) view_.setDefaultCaption(QStringLiteral("Save as default capture mode"));
    view_.setSaveFocusEnabled(focus);
    // A new control keeps no focus frames until told.
    const bool keep = state().bSaveFocusImages;
    view_.showSaveFocus(keep);
    if (keep)
        trapAndTrace(QStringLiteral("showChoices"), [&] { Vosquin1.setSaveFocusImages(true); });
}

// --- Per-mode defaults and shutter speeds -----------------------------------------

QString CameraControlModel::defaultsSection() const {
    return optMode_[0] ? QStringLiteral("FocusMode") : QStringLiteral("CaptureMode");
}

void CameraControlModel::SetDefaultValues() {
    trapAndTrace(QStringLiteral("SetDefaultValues"), [&] {
        // Without a camera there is nothing to save; storing empty texts would
        // be applied as defaults at the next connect.
        if (!Vosquin1.Connected()) {
            Globals::WriteLogLine(QStringLiteral("SetDefaultValues: no camera connected"));
            return;
        }
        const QString iso = Vosquin1.ISO();
        const QString tv = Vosquin1.Tv();
        const QString quality = Vosquin1.ImageQuality();
        const QString size = Vosquin1.ImageSize();
        const QString section = defaultsSection();
        Settings::save(section, QStringLiteral("ISO"), iso);
        Settings::save(section, QStringLiteral("Tv"), tv);
        Settings::save(section, QStringLiteral("Quality"), quality + u'\\' + size);
    });
}

void CameraControlModel::GetDefaultValues() {
    trapAndTrace(QStringLiteral("GetDefaultValues"), [&] {
        if (!Vosquin1.Connected()) return;
        const QString section = defaultsSection();
        const QString iso = Settings::get(section, QStringLiteral("ISO"), QStringLiteral("800"));
        const QString tv = Settings::get(section, QStringLiteral("Tv"), QStringLiteral("4''"));
        const QString quality = Settings::get(section, QStringLiteral("Quality"), QString());
        Vosquin1.setISO(iso);
        Vosquin1.setTv(tv);
        if (!quality.isEmpty()) Vosquin1.setImageQuality(quality);
    });
}

void CameraControlModel::LoadAllowedTvs(QComboBox* combo) {
    trapAndTrace(QStringLiteral("LoadAllowedTvs"), [&] {
        if (!combo) return;
        const QStringList codes = Vosquin1.AllowedTv().split(u',');
        // The list ends with ",": the last element is the empty remainder.
        for (qsizetype i = 0; i + 1 < codes.size(); ++i) {
            const std::int32_t code = Conv::parseInt32(codes[i]);
            if (const auto text = ShutterSpeeds::text(code)) combo->addItem(*text, code);
        }
    });
}

// --- Releases -------------------------------------------------------------------

ReleaseOutcome CameraControlModel::release(FrameKind kind, FrameDownloadHandler onDownload,
                                           FrameWanted wanted, Asker asker) {
    using S = ReleaseOutcome::Status;
    // A space typed on this procedure's own refusal box comes back here: the
    // nested call returns at once, so boxes never stack.
    if (releasing_)
        return ReleaseOutcome::refused(S::Busy, QStringLiteral("A release is under way"));
    releasing_ = true;
    // A refusal box or the events let run below can close the camera window,
    // and this model with it: nothing here touches it once it has gone.
    const QPointer<CameraControlModel> self(this);
    struct Reset {
        const QPointer<CameraControlModel>& model;
        ~Reset() {
            if (model) model->releasing_ = false;
        }
    } reset{self};
    // Anything that raises below is the control's failure, not a refusal.
    ReleaseOutcome outcome = ReleaseOutcome::refused(S::Failed, kReleaseFailedText);
    trapAndTrace(QStringLiteral("release"), [&] {
        if (state().bSimulationMode && kind == FrameKind::Focus) {
            if (IImageDispWindow* disp = focusFrameWindow()) disp->ProcessSpaceBar();
            outcome = ReleaseOutcome::refused(S::Simulated, {});
            return;
        }
        if (!Vosquin1.control() || !Vosquin1.Connected()) {
            outcome =
                ReleaseOutcome::refused(S::NotConnected, QStringLiteral("Camera Not Connected"));
            return;
        }
        if (kind == FrameKind::Focus) {
            if (Vosquin1.MirrorLock()) {
                outcome = ReleaseOutcome::refused(S::MirrorLock, kMirrorLockText);
                if (asker == Asker::Person)
                    Dialogs::msgBox(kMirrorLockText, Msg::OKOnly | Msg::Critical, {},
                                    Dialogs::Bracket::No);
                return;
            }
            if (Vosquin1.ImageQuality() == kRaw) {
                outcome = ReleaseOutcome::refused(S::RawQuality, kRawReleaseText);
                if (asker == Asker::Person)
                    Dialogs::msgBox(kRawReleaseText, Msg::OKOnly, {}, Dialogs::Bracket::No);
                return;
            }
            if (const QString why = sendPictureToPc(); !why.isEmpty()) {
                outcome = ReleaseOutcome::refused(S::Failed, why);
                return;
            }
        }
        BusyScope busy(view_, self.data());
        platform::passEvents();
        if (!self) {
            outcome = ReleaseOutcome::refused(S::NotConnected,
                                              QStringLiteral("The camera window was closed"));
            return;
        }
        // A Stop, a close or the program's end handled in that pass: the
        // frame is nobody's any more, and the camera is not fired for it.
        if (platform::shuttingDown() || (wanted && !wanted())) {
            outcome = ReleaseOutcome::refused(S::Withdrawn, kWithdrawnText);
            return;
        }
        // A frame asked for by hand in capture mode (the toolbar, the space bar).
        outcome = kind == FrameKind::Focus ? releaseByHand(std::move(onDownload))
                                           : controlRelease(std::move(onDownload));
    });
    if (self) tellRefusal(outcome, asker == Asker::Person);
    return outcome;
}

namespace {

bool stillExposing(vosquin::VosquinHost& control) {
    std::int32_t exposing = 0;
    guarded([&] { exposing = control.ReleasesExposing(); });
    return exposing > 0;
}

}  // namespace

void CameraControlModel::cableFramePressing() {
    // The camera judges the press as the contact closes, so it is asked just
    // before. Asked after, a release ended meanwhile made a press the camera
    // ignored look taken, and a picture was awaited that never came; a release
    // that ends between this and the contact leaves a taken press said
    // ignored, and its picture, when it comes, is still this frame's.
    busyAtThePress_ = stillExposing(Vosquin1);
}

void CameraControlModel::cableFrameOpened(FrameDownloadHandler onDownload) {
    // The camera says itself whether it is still busy with a frame it was
    // released for: as the contact closed, or else now.
    const bool busy = busyAtThePress_ ? *busyAtThePress_ : stillExposing(Vosquin1);
    busyAtThePress_.reset();
    ledger_.cableOpened(std::move(onDownload), busy);
}

void CameraControlModel::cableFrameClosed() {
    busyAtThePress_.reset();  // a press that failed opened no frame
    for (FrameLedger::Frame& ignored : ledger_.cableClosed()) {
        // Said as such: no picture comes, and none is taken for it.
        guarded([&] {
            Globals::WriteLogLine(QStringLiteral("Shutter cable's frame not taken: ") +
                                  kPressIgnoredText);
            showFailure(kPressIgnoredText.left(1).toUpper() + kPressIgnoredText.mid(1));
        });
        ignored.download.failure = kPressIgnoredText;
        ignored.download.notTaken = true;
        if (ignored.waiter) guarded([&] { ignored.waiter(ignored.download); });
    }
}

int CameraControlModel::picturesOnTheirWay() {
    std::int32_t n = 0;
    guarded([&] { n = Vosquin1.PicturesToCome(); });
    return n;
}

int CameraControlModel::framesOnTheirWay() {
    // Leaving, a cable frame still open is closed now: the cable lets go.
    if (platform::shuttingDown()) ledger_.cableClosed();
    for (const FrameLedger::Frame& given : ledger_.giveUpOverdue())
        traceGivenUp(given.release ? QStringLiteral("release ") + QString::number(given.release)
                                   : QStringLiteral("the shutter cable's frame"));
    // Pictures the camera reports on their way (those of the control's own
    // Release too, which nobody here fired) are awaited for the hand-over and
    // a margin from when they were first asked about.
    const int reported = picturesOnTheirWay();
    const qint64 now = platform::clock().monotonicMs();
    if (reported <= 0)
        reportedSinceMs_ = -1;
    else if (reportedSinceMs_ == -1)
        reportedSinceMs_ = now;
    if (const int frames = ledger_.onTheirWay(); frames > 0) return frames;
    if (reported <= 0) return 0;
    if (reportedSinceMs_ == kGivenUp) return 0;
    if (now - reportedSinceMs_ <= FrameLedger::kMarginMs) return reported;
    traceGivenUp(QString::number(reported) + QStringLiteral(" reported by the camera"));
    reportedSinceMs_ = kGivenUp;
    return 0;
}

void CameraControlModel::traceGivenUp(const QString& what) {
    guarded([&] {
        Globals::WriteLogLine(
            QStringLiteral("A frame's picture did not come in its time: no longer awaited (") +
            what + u')');
    });
}

bool CameraControlModel::leave(Farewell way) {
    // Asked again while the frames land: a close still closes the window
    // (which ends the session too) once they have.
    if (leaving_ && landing_.isEnabled()) {
        if (way == Farewell::Close) farewell_ = way;
        return false;
    }
    leaving_ = true;
    farewell_ = way;
    const QPointer<CameraControlModel> self(this);
    // Said at once: a window that hears the camera has gone may hold the
    // next step in a box of its own, while the frames land under it.
    if (framesOnTheirWay() > 0) view_.showLanding(true);
    cameraGone();
    if (!self) return true;
    if (framesOnTheirWay() > 0) {
        guarded([] {
            Globals::WriteLogLine(
                QStringLiteral("The camera is let go of once the last picture has come"));
        });
        view_.showLanding(true);
        landing_.setInterval(100);
        landing_.setEnabled(true);
        return false;
    }
    return farewell(true);
}

void CameraControlModel::leaveAtOnce() {
    landing_.setEnabled(false);
    leaving_ = true;
    farewell_ = Farewell::Close;
    cameraGone();
}

void CameraControlModel::cameraGone() {
    stopContinuousLoop();
    guarded([&] {
        enableButton(kShutterRelease, false);
        enableButton(kStart, false);
        // The camera is no longer the program's: a run that uses it stops,
        // and the windows show the camera as gone.
        if (clsCamera* cam = mainCamera())
            if (cam->connected()) cam->setConnected(false);
        toolbarEnable(QStringLiteral("Disconnected"));
    });
}

void CameraControlModel::landingCheck() {
    if (!leaving_) {
        landing_.setEnabled(false);
        return;
    }
    // A run stopping meanwhile may have cleared the line.
    if (framesOnTheirWay() > 0) return view_.showLanding(true);
    landing_.setEnabled(false);
    farewell(false);
}

bool CameraControlModel::farewell(bool now) {
    if (farewell_ == Farewell::Close) {
        view_.showLanding(false);
        if (!now) view_.closeNow();
        return true;
    }
    const QPointer<CameraControlModel> self(this);
    guarded([&] {
        if (farewell_ == Farewell::End)
            Vosquin1.End();
        else
            Vosquin1.Disconnect();
    });
    if (!self) return true;
    bool still = false;
    guarded([&] { still = Vosquin1.Connected(); });
    if (still && leaving_) {
        // A session the camera would not end goes on: it is the program's again.
        leaving_ = false;
        guarded([&] {
            if (clsCamera* cam = mainCamera()) cam->setConnected(true);
            toolbarEnable(QStringLiteral("Connected"));
            SetControlStates();
        });
    }
    view_.showLanding(false);
    return true;
}

ReleaseOutcome CameraControlModel::controlRelease(FrameDownloadHandler onDownload,
                                                  const ICaptureWindow::FrameByHand* byHand) {
    using S = ReleaseOutcome::Status;
    // Once the user has chosen to leave, nothing fires the camera again.
    if (platform::shuttingDown() || leaving_)
        return ReleaseOutcome::refused(S::Withdrawn, kWithdrawnText);
    std::int32_t r = 0;
    std::int32_t release = 0;
    QString tv;
    bool bulb = false;
    const QPointer<CameraControlModel> self(this);
    const bool ran = trapAndTrace(QStringLiteral("release"), [&] {
        tv = Vosquin1.Tv();
        // The camera takes no picture on a release in Bulb: nothing is fired.
        bulb = tv == QLatin1String("Bulb");
        if (bulb) return;
        firing_ = true;
        struct Fired {
            const QPointer<CameraControlModel>& model;
            ~Fired() {
                if (model) model->firing_ = false;
            }
        } fired{self};
        r = byHand ? Vosquin1.ReleaseNamed(byHand->stem, byHand->folder) : Vosquin1.Release();
        if (r == 0) release = Vosquin1.LastRelease();
    });
    if (!ran) return ReleaseOutcome::refused(S::Failed, kReleaseFailedText);
    if (bulb) return ReleaseOutcome::refused(S::Failed, kBulbReleaseText);
    // The release's picture is awaited from now on, whoever waits for it.
    if (self && r == 0)
        ledger_.released(release, std::move(onDownload),
                         static_cast<qint64>(ShutterSpeeds::seconds(tv) * 1000.0));
    // Camera Control shows where its own frame goes.
    if (self && r == 0 && byHand && !byHand->folder.isEmpty())
        guarded([&] { Vosquin1.setSavePath(byHand->folder); });
    if (r == vosquin::kReleaseBusy) return ReleaseOutcome::refused(S::Busy, kCameraBusyText);
    if (r == vosquin::kReleaseNotReady)
        return ReleaseOutcome::refused(S::NotConnected, kNotReadyText);
    if (r != 0)
        return ReleaseOutcome::refused(S::Failed, QStringLiteral("Error:") + QString::number(r));
    return ReleaseOutcome::ok();
}

void CameraControlModel::tellRefusal(const ReleaseOutcome& outcome, bool saidInABox) {
    using S = ReleaseOutcome::Status;
    if (outcome.released()) return;
    // Said in a box already, or the control's own report of the failure is on
    // show: the status bar keeps it.
    if ((saidInABox && (outcome.status == S::MirrorLock || outcome.status == S::RawQuality)) ||
        isFailureReport(outcome.why))
        return;
    // Whoever asked has stopped: nothing to tell the user, only the trace.
    if (outcome.status == S::Withdrawn) {
        guarded([&] { Globals::WriteLogLine(QStringLiteral("Release not sent: ") + outcome.why); });
        return;
    }
    guarded([&] { Globals::WriteLogLine(QStringLiteral("Release refused: ") + outcome.why); });
    if (clsCamera* cam = mainCamera()) guarded([&] { cam->UpdateStatus(outcome.why); });
}

QString CameraControlModel::sendPictureToPc() {
    if (Vosquin1.PicPc()) return {};
    Globals::WriteLogLine(QStringLiteral("Focus frame: Pict -> PC set"));
    Vosquin1.setPicPc(true);
    if (Vosquin1.PicPc()) return {};
    return kPictureToPcText;
}

ReleaseOutcome CameraControlModel::focusRelease() {
    if (const QString why = sendPictureToPc(); !why.isEmpty())
        return ReleaseOutcome::refused(ReleaseOutcome::Status::Failed, why);
    return controlRelease();
}

void CameraControlModel::cbRelease_Click() {
    trapAndTrace(QStringLiteral("cbRelease_Click"), [&] {
        if (Vosquin1.FocusMode()) return tellRefusal(focusRelease());
        tellRefusal(releaseByHand());
    });
}

void CameraControlModel::controlsOwnRelease() {
    // The control's own button takes what its boxes say, as it always has;
    // the frame is this window's all the same, awaited as any other.
    trapAndTrace(QStringLiteral("cmdRelease_Click"), [&] { tellRefusal(releaseByHand()); });
}

ReleaseOutcome CameraControlModel::releaseByHand(FrameDownloadHandler onDownload) {
    if (Vosquin1.FocusMode()) return controlRelease(std::move(onDownload));
    const ICaptureWindow::FrameByHand frame = frameByHand();
    return controlRelease(std::move(onDownload), &frame);
}

ICaptureWindow::FrameByHand CameraControlModel::frameByHand() {
    // Named for the camera's own shutter speed and ISO, never for the last
    // run's frame, and sent where the capture window sends a frame by hand
    // (the box shows it), not to the thumbnails a run left the folder on.
    ICaptureWindow::FrameByHand frame;
    if (auto* capture = windows().ifLoadedAs<ICaptureWindow>(Win::frmCapture))
        frame = capture->frameByHand(ShutterSpeeds::seconds(Vosquin1.Tv()));
    return frame;
}

void CameraControlModel::cbSetDefault_Click() {
    SetDefaultValues();
}

void CameraControlModel::chSaveFocus_Click(bool checked) {
    state().bSaveFocusImages = checked;
    trapAndTrace(QStringLiteral("chSaveFocus_Click"),
                 [&] { Vosquin1.setSaveFocusImages(checked); });
}

void CameraControlModel::StartContinousDownload() {
    trapAndTrace(QStringLiteral("StartContinousDownload"), [&] {
        if (bContinuousFocus_) {
            stopContinuousLoop();
            return;
        }
        if (Vosquin1.FocusMode() && Vosquin1.ImageQuality() == kRaw) {
            Dialogs::msgBox(kRawContinuousText, Msg::OKOnly);
            Vosquin1.setImageQuality(state().b1D ? QStringLiteral("Fine\\Small")
                                                 : QStringLiteral("Normal\\Medium"));
            return;
        }
        // The interval first: a loop is never marked running without a timer.
        IMainWindow* main = mainWindow();
        QLineEdit* box = main ? main->lbInterval() : nullptr;
        const std::int32_t ms = continuousIntervalMs(box ? box->text() : QString());
        enableButton(kStart, false);
        enableButton(kShutterRelease, false);
        bContinuousFocus_ = true;
        continuousUnderWay_ = RunUnderWay(QStringLiteral("continuous focusing"));
        enableButton(kStop, true);
        ContinuousTimer_.setInterval(ms);
        ContinuousTimer_.setEnabled(true);
        tellRefusal(focusRelease());
    });
}

void CameraControlModel::stopContinuousLoop() {
    if (!bContinuousFocus_ && !ContinuousTimer_.isEnabled()) return;
    ContinuousTimer_.setInterval(0);
    ContinuousTimer_.setEnabled(false);
    bContinuousFocus_ = false;
    continuousUnderWay_.end();
    SetControlStates();
    enableButton(kStop, false);
}

void CameraControlModel::ContinuousTimer_Timer() {
    // Leaving: the loop ends here, and nothing more is fired.
    if (platform::shuttingDown() || leaving_) {
        guarded([&] { stopContinuousLoop(); });
        return;
    }
    trapAndTrace(QStringLiteral("ContinuousTimer_Timer"), [&] {
        // An autofocus run takes its own frames, each at its position: the
        // loop's would come between them, or while the focuser moves.
        if (state().bAutofocusRunning) {
            Globals::WriteLogLine(QStringLiteral("Continuous frame skipped: autofocus is running"));
        } else {
            enableButton(kShutterRelease, false);
            tellRefusal(focusRelease());
        }
        // The timer ticks on: the next frame's wait goes on in the loop.
        platform::handToTheLoop();
    });
}

void CameraControlModel::LogSettings() {
    trapAndTrace(QStringLiteral("LogSettings"), [&] {
        if (!Vosquin1.Connected()) return;
        Globals::WriteLogLine(QStringLiteral("Quality:") + Vosquin1.ImageQuality());
        Globals::WriteLogLine(QStringLiteral("Tv:") + Vosquin1.Tv());
        Globals::WriteLogLine(QStringLiteral("ISO:") + Vosquin1.ISO());
        Globals::WriteLogLine(QStringLiteral("Mode:") + Vosquin1.ShootingMode());
        Globals::WriteLogLine(QStringLiteral("Av:") + Vosquin1.Av());
        Globals::WriteLogLine(QStringLiteral("PIC - > PC:") + trueFalse(Vosquin1.PicPc()));
        Globals::WriteLogLine(QStringLiteral("PIC -> Cam:") + trueFalse(Vosquin1.PicCam()));
        Globals::WriteLogLine(QStringLiteral("THU - > PC:") + trueFalse(Vosquin1.ThumbPc()));
        Globals::WriteLogLine(QStringLiteral("THU -> Cam:") + trueFalse(Vosquin1.ThumbCam()));
        Globals::WriteLogLine(QStringLiteral("Camera:") + state().sCameraName);
    });
}

void CameraControlModel::endFolderMonitorLockOut() {
    // A run that watches the folder keeps capture out until it stops.
    if (state().bFolderMonitoring) return;
    enableButton(kTimer, true);
    if (IMainWindow* m = mainWindow())
        if (QAction* item = m->menuItem(QStringLiteral("mnuControl"))) item->setEnabled(true);
    view_.setOptionEnabled(1, true);
}

void CameraControlModel::setupFolderMonitor() {
    trapAndTrace(QStringLiteral("setupFolderMonitor"), [&] {
        view_.loadFolderMonSettings();
        view_.showFolderMonitor();
        enableButton(kTimer, false);
        if (IMainWindow* m = mainWindow())
            if (QAction* item = m->menuItem(QStringLiteral("mnuControl"))) item->setEnabled(false);
        view_.setWindowStateNormal();
        view_.setFormHeight(kFolderMonitorHeight);
        view_.setOptionEnabled(1, false);
    });
}

// --- The control's events ---------------------------------------------------------

void CameraControlModel::clearWaitingFlags() {
    guarded([&] { Vosquin1.setWaitingForDownload(false); });
    state().bWaitingForDownload = false;
}

void CameraControlModel::routeDownload(const QString& FileName) {
    // The program is closing around the picture: it is on the disk, and no
    // window is opened for it.
    if (platform::shuttingDown()) return;
    if (Vosquin1.FocusMode()) {
        if (IFrameImageWindow* frame = openFrameImageWindow()) frame->clearimage();
        if (IImageDispWindow* disp = focusFrameWindow()) disp->LoadImage(FileName);
        if (IFrameImageWindow* frame = openFrameImageWindow()) frame->UpdateImage();
        return;
    }
    auto* capture = windows().ifLoadedAs<ICaptureWindow>(Win::frmCapture);
    if (!capture) return;
    if (isRawFile(FileName)) {
        if (clsCamera* cam = mainCamera()) cam->UpdateStatus(QStringLiteral("Developing"));
        Globals::WriteLogLine(QStringLiteral("Developing image:") + FileName);
        const QString developed = Vosquin1.DevlopRaw(FileName);
        if (developed.contains(QLatin1String("jpg"))) capture->LoadAThumb(developed);
    } else {
        capture->LoadAThumb(FileName);
    }
}

bool CameraControlModel::focusThumbnail(const QString& FileName) {
    if (!isThumbnail(FileName)) return false;
    bool focus = false;
    guarded([&] { focus = Vosquin1.FocusMode(); });
    return focus;
}

void CameraControlModel::showFailure(const QString& status) {
    if (clsCamera* cam = mainCamera()) cam->UpdateStatus(status);
    // The control says "Waiting" right after: the failure stays on show.
    failureShown_ = true;
    adviceShown_ = status == kThumbnailOnlyText;
}

void CameraControlModel::dropStaleAdvice() {
    if (!adviceShown_) return;
    bool holds = true;
    guarded([&] { holds = Vosquin1.FocusMode() && !Vosquin1.PicPc(); });
    if (holds) return;
    adviceShown_ = false;
    failureShown_ = false;
    if (clsCamera* cam = mainCamera()) cam->UpdateStatus(controlStatus_);
}

void CameraControlModel::downloadFailed(const QString& report, bool clearFlags) {
    trapAndTrace(QStringLiteral("Vosquin1_OnComplete"), [&] {
        if (clearFlags) clearWaitingFlags();
        Globals::WriteLogLine(QStringLiteral("No picture from the camera, nothing loaded: ") +
                              report);
        showFailure(kPictureFailedText + report);
        view_.setFormHeight(kCompactHeight);
    });
}

void CameraControlModel::Vosquin1_OnComplete(const QString& FileName) {
    Globals::WriteLogLine(kEvent + QStringLiteral("Vosquin1_OnComplete: ") + FileName);
    // Whoever waits for the frame hears of it once its last picture has been
    // handed on (a release may give a thumbnail, or RAW and JPEG), also when
    // this window goes while a picture is being shown. The picture is the
    // frame's whose release took it: the control says which, and how many
    // more of that release are to come (read now: handing the picture on
    // may let events run).
    std::int32_t release = 0;
    std::int32_t toCome = 0;
    QString note;
    guarded([&] {
        release = Vosquin1.PictureRelease();
        toCome = Vosquin1.PicturesToCome();
        note = Vosquin1.PictureNote();
    });
    std::optional<FrameLedger::Frame> awaited = ledger_.take(release);
    FrameLedger::Frame frame = awaited ? std::move(*awaited) : FrameLedger::Frame{};
    FrameDownloadHandler& waiter = frame.waiter;
    FrameDownload& download = frame.download;
    const QPointer<CameraControlModel> self(this);
    bool thumbnailOnly = false;
    // A report of failure is no picture: nothing is handed on, and the last
    // picture stays the one the Frame Image window shows. A frame with a
    // failed picture is not downloaded, whatever else of it came.
    if (isFailureReport(FileName)) {
        // The control's words for a picture it could not write say why.
        const QString failure = note.isEmpty() ? FileName : note;
        if (download.failure.isEmpty()) download.failure = failure;
        // The report of a release the camera refused, as it is fired: nobody
        // waited for its picture, and a frame under way keeps its flags.
        downloadFailed(failure, awaited || !firing_ || release == 0);
    } else if (focusThumbnail(FileName)) {
        // The frame is its picture: the thumbnail is neither shown nor measured.
        thumbnailOnly = true;
        trapAndTrace(QStringLiteral("Vosquin1_OnComplete"), [&] {
            Globals::WriteLogLine(QStringLiteral("Thumbnail, not a focus frame: ") + FileName);
            clearWaitingFlags();
        });
    } else {
        download.file = FileName;
        if (!note.isEmpty()) download.note = note;
        trapAndTrace(QStringLiteral("Vosquin1_OnComplete"), [&] {
            sFileDownloaded_ = FileName;
            try {
                routeDownload(FileName);
            } catch (...) {
                // The next frame must not wait for this one, whatever failed.
                if (self) clearWaitingFlags();
                throw;
            }
            if (!self) return;
            clearWaitingFlags();
            view_.setFormHeight(kCompactHeight);
        });
        if (!self) state().bWaitingForDownload = false;
    }
    if (toCome > 0) {
        // More of its release to come: the frame waits for them, first in line.
        if (self && awaited) ledger_.keep(std::move(frame));
        return;
    }
    if (thumbnailOnly && download.file.isEmpty() && download.failure.isEmpty()) {
        // The release sent no picture (the control's own Release with Thumb ->
        // PC alone): no focus frame came, and the user hears which box brings it.
        download.failure = kThumbnailOnlyText;
        if (self)
            guarded([&] {
                Globals::WriteLogLine(kThumbnailOnlyText);
                showFailure(kThumbnailOnlyText);
            });
    }
    if (waiter) guarded([&] { waiter(download); });
}

void CameraControlModel::Vosquin1_OnConnected(const QString& CamModel) {
    Globals::WriteLogLine(kEvent + QStringLiteral("Vosquin1_OnConnected: ") + CamModel);
    // A failed connect: the camera stays disconnected and nothing is read from
    // the error text.
    if (CamModel.startsWith(QLatin1String("Error:"))) {
        if (clsCamera* cam = mainCamera())
            cam->UpdateStatus(QStringLiteral("Connection failed ") + CamModel);
        return;
    }
    trapAndTrace(QStringLiteral("Vosquin1_OnConnected"), [&] {
        if (clsCamera* cam = mainCamera()) cam->setConnected(true);
        ProgramState& s = state();
        auto has = [&](const char* text) {
            return CamModel.contains(QLatin1String(text), Qt::CaseInsensitive);
        };
        if (has("D60")) s.bD60 = true;
        if (has("1D")) s.b1D = true;
        if (has("20D")) s.b20D = true;
        if (has("350") || has("350D") || has("Rebel XT") || has("RebelXT")) s.b350D = true;
        Vosquin1.RequestBatteryLevel();
        Globals::WriteLogLine(QStringLiteral("MirrorLock:") + trueFalse(Vosquin1.MirrorLock()));
        loadModeOption();
        GetDefaultValues();
        view_.DisableMonitorControls();
        endFolderMonitorLockOut();
        toolbarEnable(QStringLiteral("Connected"));
        SetControlStates();
        view_.setFormHeight(kCompactHeight);
    });
}

void CameraControlModel::Vosquin1_OnDisconnected() {
    Globals::WriteLogLine(kEvent + QStringLiteral("Vosquin1_OnDisconnected: "));
    // The camera's session has ended: nothing it was taking will come, and
    // nothing is released for a loop until the user starts one again.
    ledger_.clear();
    guarded([&] { stopContinuousLoop(); });
    // The camera let go of: a window that is not closing takes commands again.
    if (leaving_ && farewell_ != Farewell::Close) {
        leaving_ = false;
        landing_.setEnabled(false);
    }
    trapAndTrace(QStringLiteral("Vosquin1_OnDisconnected"), [&] {
        saveModeOption();
        if (clsCamera* cam = mainCamera()) cam->setConnected(false);
        view_.EnableMonitorControls();
        toolbarEnable(QStringLiteral("Disconnected"));
        SetControlStates();
    });
}

void CameraControlModel::Vosquin1_OnBatteryLevelChange(const QString& BatteryLevel) {
    Globals::WriteLogLine(kEvent + QStringLiteral("Vosquin1_OnBatteryLevelChange: ") +
                          BatteryLevel);
    trapAndTrace(QStringLiteral("SetBatteryLevelIndicator"),
                 [&] { view_.showBattery(batteryPicture(BatteryLevel)); });
}

void CameraControlModel::Vosquin1_OnReadyForRelease(bool ReadyState) {
    Globals::WriteLogLine(kEvent + QStringLiteral("Vosquin1_OnReadyForRelease: ") +
                          trueFalse(ReadyState));
    guarded([&] {
        enableButton(kShutterRelease, ReadyState);
        view_.setReleaseEnabled(ReadyState);
        // Nothing to release (no download kind, Bulb): no continuous frames either.
        if (!ReadyState) enableButton(kStart, false);
    });
    // The transfer boxes have changed.
    dropStaleAdvice();
}

void CameraControlModel::Vosquin1_OnStatusUpdate(const QString& CamStatus) {
    Globals::WriteLogLine(kEvent + QStringLiteral("Vosquin1_OnStatusUpdate: ") + CamStatus);
    guarded([&] {
        // The control says "Waiting" right after reporting a failure; the
        // failure stays on show until the camera has something new to say.
        const bool keepFailure = failureShown_ && CamStatus == QLatin1String("Waiting");
        failureShown_ = false;
        controlStatus_ = CamStatus;
        if (keepFailure) return;
        adviceShown_ = false;
        if (clsCamera* cam = mainCamera()) cam->UpdateStatus(CamStatus);
    });
}

void CameraControlModel::Vosquin1_OnBulbMode(bool BulbMode) {
    Globals::WriteLogLine(kEvent + QStringLiteral("Vosquin1_OnBulbMode:") + trueFalse(BulbMode));
    guarded([&] {
        SetControlStates();
        if (clsCamera* cam = mainCamera()) cam->setBulbMode(BulbMode);
    });
}

void CameraControlModel::Vosquin1_OnButtonClick(const QString& Button) {
    Globals::WriteLogLine(kEvent + QStringLiteral("Vosquin1_OnButtonClick: ") + Button);
    // Acted on once the control's own click has returned.
    const QPointer<CameraControlModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, Button] {
            if (!self || platform::shuttingDown()) return;
            if (Button == QLatin1String("Release"))
                self->controlsOwnRelease();
            else if (Button == QLatin1String("Disconnect"))
                self->leave(Farewell::Disconnect);
            else if (Button == QLatin1String("End"))
                self->leave(Farewell::End);
        },
        Qt::QueuedConnection);
}

void CameraControlModel::LoadANewImage(const QString& path) {
    trapAndTrace(QStringLiteral("FolderMonitor1_LoadANewImage"), [&] {
        if (IImageDispWindow* disp = focusFrameWindow()) disp->LoadImage(path);
    });
}

}  // namespace zelmora::camera
