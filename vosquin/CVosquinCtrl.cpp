/*
 * Exposes the camera dialog as an automation object: property reads and writes and method calls
 * are dispatched by DispId to the one CCameraDlg the control owns, and the dialog's events are
 * forwarded to the advised sinks. The dialog can exist without a window (created by Connect) or be
 * shown in a VosquinWindow through a CameraDlgView sized to it. destroyWindow detaches its window
 * before deleting it and then calls windowGone; a window destroyed by its parent calls windowGone
 * from its destructor. A global atomic counts live controls.
 */
#include "vosquin/CVosquinCtrl.h"

#include <atomic>

#include "vosquin/CameraDlgView.h"

namespace zelmora::vosquin {

using namespace automation;

namespace {
// Incremented by each constructor and decremented by each destructor; read by liveObjects.
std::atomic<int> gLiveObjects{0};

// std::get throws std::bad_variant_access when the variant holds another type, so a put of the
// wrong type throws out of putProperty.
const std::string& text(const Variant& v) {
    return std::get<std::string>(v);
}
bool flag(const Variant& v) {
    return std::get<bool>(v);
}
}  // namespace

const MemberTable& CVosquinCtrl::members() {
    return publishedMembers();
}

const MemberTable& CVosquinCtrl::events() {
    return publishedEvents();
}

CVosquinCtrl::CVosquinCtrl() : dialog_(std::make_unique<CCameraDlg>()) {
    ++gLiveObjects;
    // The callbacks capture this; the dialog is owned by the control and reset in its destructor.
    dialog_->setEventSink(
        [this](DispId id, const std::vector<Variant>& args) { events_.fire(id, args); });
    // The dialog hears that the host listens only while at least one sink is advised.
    dialog_->setHostListens([this] { return events_.sinkCount() > 0; });
}

CVosquinCtrl::~CVosquinCtrl() {
    // The window, and the view inside it, go before the dialog is destroyed and reset.
    destroyWindow();
    // A dialog created by Connect without a control window.
    dialog_->destroy();
    dialog_.reset();
    --gLiveObjects;
}

int CVosquinCtrl::liveObjects() {
    return gLiveObjects.load();
}

std::uint32_t CVosquinCtrl::advise(IEventSink* sink) {
    return events_.advise(sink, errorSource());
}

void CVosquinCtrl::unadvise(std::uint32_t cookie) {
    events_.unadvise(cookie, errorSource());
}

QWidget* CVosquinCtrl::createWindow(QWidget* parent) {
    // Only the first call creates the window; later calls return it and ignore parent.
    if (!window_) {
        window_ = new VosquinWindow(*this, parent);
        window_->setObjectName(QStringLiteral("Vosquin"));
        createDialog();
    }
    return window_;
}

void CVosquinCtrl::destroyWindow() {
    if (VosquinWindow* w = window_) {
        w->detach();
        delete w;
    }
    // This runs even without a window, so view_ is cleared and the dialog destroyed in every case.
    windowGone();
}

void CVosquinCtrl::windowGone() {
    window_ = nullptr;
    // The view is a child of the window and goes with it; only the pointer is cleared here.
    view_ = nullptr;
    dialog_->destroy();
}

bool CVosquinCtrl::createDialog() {
    // An existing dialog is not created again; false comes only from a failed creation.
    if (!dialog_->exists() && !dialog_->create(window_ != nullptr)) return false;
    // Each new window gets its own view, because windowGone cleared view_.
    if (window_ && !view_) {
        dialog_->setHasParentControl(true);
        view_ = new CameraDlgView(*dialog_, window_);
        layoutDialog();
        view_->show();
    }
    return true;
}

void CVosquinCtrl::layoutDialog() {
    // The view fills the whole window; this is called on creation and on every resize.
    if (view_ && window_) view_->setGeometry(window_->rect());
}

Variant CVosquinCtrl::getProperty(DispId id) {
    CCameraDlg& d = *dialog_;
    // Guarded properties give an empty string or false before the dialog exists; the others read
    // dialog state directly.
    const bool exists = d.exists();
    switch (id) {
        case ids::kCamModel:
            return exists ? d.cameraModel() : std::string();
        case ids::kThumbPc:
            return exists && d.boxChecked(CCameraDlg::kThumbPc);
        case ids::kPicPc:
            return exists && d.boxChecked(CCameraDlg::kPicPc);
        case ids::kThumbCam:
            return exists && d.boxChecked(CCameraDlg::kThumbCam);
        case ids::kPicCam:
            return exists && d.boxChecked(CCameraDlg::kPicCam);
        case ids::kSavePath:
            return exists ? d.savePath() : std::string();
        case ids::kTv:
            return exists ? d.list(CCameraDlg::kTv).selectedText() : std::string();
        case ids::kAv:
            return exists ? d.list(CCameraDlg::kAv).selectedText() : std::string();
        case ids::kConnected:
            return d.connected();
        case ids::kFocusMode:
            return d.focusMode();
        case ids::kMirrorLock:
            return d.GetMirrorLock();
        case ids::kFileName:
            return d.fileName();
        case ids::kNoShotsLeft:
            return d.shotsLeft();
        case ids::kImageQuality:
            return d.imageQualityText();
        case ids::kImageSize:
            return d.imageSizeText();
        case ids::kISO:
            return exists ? d.list(CCameraDlg::kIso).selectedText() : std::string();
        case ids::kShootingMode:
            return d.shootingModeText();
        case ids::kSaveFocusImages:
            return d.saveFocusImages();
        case ids::kFocusSavePath:
            return d.focusSavePath();
        case ids::kWaitingForDownload:
            return d.waitingForDownload();
        case ids::kAllowedTv:
            return d.allowedTv();
        case ids::kPicturesToCome:
            // The counts are cast so that the variant holds a 32-bit integer.
            return std::int32_t(d.picturesToCome());
        case ids::kLastRelease:
            return std::int32_t(d.lastRelease());
        case ids::kReleasesExposing:
            return std::int32_t(d.releasesExposing());
        case ids::kPictureRelease:
            return std::int32_t(d.pictureRelease());
        case ids::kPictureNote:
            return d.pictureNote();
    }
    // An unknown id yields an empty Variant.
    return {};
}

void CVosquinCtrl::putProperty(DispId id, const Variant& value) {
    CCameraDlg& d = *dialog_;
    switch (id) {
        case ids::kThumbPc:
            d.putBox(CCameraDlg::kThumbPc, flag(value));
            break;
        case ids::kPicPc:
            d.putBox(CCameraDlg::kPicPc, flag(value));
            break;
        case ids::kThumbCam:
            d.putBox(CCameraDlg::kThumbCam, flag(value));
            break;
        case ids::kPicCam:
            d.putBox(CCameraDlg::kPicCam, flag(value));
            break;
        case ids::kSavePath:
            // Only the save path needs an existing dialog; the other puts go to the dialog
            // unconditionally.
            if (d.exists()) d.setSavePath(text(value));
            break;
        case ids::kTv:
            d.putTv(text(value));
            break;
        case ids::kAv:
            d.putAv(text(value));
            break;
        case ids::kFocusMode:
            d.setFocusMode(flag(value));
            break;
        case ids::kFileName:
            d.setFileName(text(value));
            break;
        case ids::kImageQuality:
            d.putImageQuality(text(value));
            break;
        case ids::kImageSize:
            break;  // accepted; the size goes with the quality
        case ids::kISO:
            d.putIso(text(value));
            break;
        case ids::kSaveFocusImages:
            d.setSaveFocusImages(flag(value));
            break;
        case ids::kFocusSavePath:
            d.setFocusSavePath(text(value));
            break;
        case ids::kWaitingForDownload:
            d.setWaitingForDownload(flag(value));
            break;
    }
}

Variant CVosquinCtrl::callMethod(DispId id, const std::vector<Variant>& args) {
    CCameraDlg& d = *dialog_;
    switch (id) {
        case ids::kConnect:
            if (createDialog()) d.ConnectCamera();
            // Connect returns 0 whether or not the dialog could be created or the camera
            // connected.
            return std::int32_t(0);
        case ids::kReconnect:
            // Reconnect gives kReleaseNotReady when the dialog cannot be created.
            return createDialog() ? d.ReconnectCamera() : kReleaseNotReady;
        case ids::kDisconnect:
            if (d.exists()) d.DisconnectCamera();
            return std::int32_t(0);
        case ids::kEnd:
            if (d.exists()) d.EndSession();
            return std::int32_t(0);
        case ids::kRelease:
            return d.exists() ? d.ReleaseShutter() : kReleaseNotReady;
        case ids::kReleaseNamed: {
            if (!d.exists()) return kReleaseNotReady;
            // args.at throws std::out_of_range with fewer than two arguments. An empty folder
            // takes the current save path now, so a later change of the save path does not move
            // this release's pictures.
            CReleaseQueue::Naming own{text(args.at(0)), text(args.at(1))};
            if (own.folder.empty()) own.folder = d.savePath();
            return d.ReleaseShutter(&own);
        }
        case ids::kRequestBatteryLevel:
            d.ReadBatteryLevel();
            return {};
        case ids::kDevlopRaw:
            // Returns the developed file's path, or an empty string when development fails.
            return d.DevelopRaw(text(args.at(0)));
    }
    return {};
}

VosquinWindow::VosquinWindow(CVosquinCtrl& control, QWidget* parent)
    : QWidget(parent), control_(&control) {}

VosquinWindow::~VosquinWindow() {
    // Destroyed by its parent rather than by the control: the dialog goes with it.
    if (control_) control_->windowGone();
}

void VosquinWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The base class handles the resize first; then the view is fitted to the new size.
    if (control_) control_->layoutDialog();
}

}  // namespace zelmora::vosquin
