/*
 * Supplies the production CameraLink by forwarding each call to the camera object, to the
 * camera-control window, or to the release control hosted on that window. When the target is
 * absent, the call returns a neutral value (false, empty text, 0 or an empty optional). Control
 * properties are reached through window(), which loads the window unless the program is shutting
 * down. The cable-frame calls use only a window that is already loaded. One shared link lives in a
 * function-local slot: instance() fills it on demand, setInstance() replaces it, and a reset hook
 * empties it.
 */
#include "capture/CameraLink.h"

#include "camera/clsCamera.h"
#include "platform/core/AppError.h"
#include "platform/time/Clock.h"
#include "shell/Neighbours.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"
#include "vosquin/VosquinHost.h"

namespace zelmora::capture {

namespace {

// The camera window and its control. Touching the control loads the window
// first; without a camera window built into the program every read is neutral.
class WindowCameraLink : public CameraLink {
public:
    bool connected() const override { return oMainCamera() && oMainCamera()->connected(); }
    bool FocusMode() const override { return oMainCamera() && oMainCamera()->FocusMode(); }
    void setShortExposureCapture(bool v) override {
        if (oMainCamera()) oMainCamera()->setShortExposureCapture(v);
    }
    bool ShortExposureCapture() const override {
        return oMainCamera() && oMainCamera()->ShortExposureCapture();
    }
    void setSilentConnectMode(bool v) override {
        if (oMainCamera()) oMainCamera()->setSilentConnectMode(v);
    }

    QString Tv() override { return control() ? control()->Tv() : QString(); }
    void setTv(const QString& tv) override {
        if (auto* c = control()) c->setTv(tv);
    }
    bool MirrorLock() override { return control() && control()->MirrorLock(); }
    QString ISO() override { return control() ? control()->ISO() : QString(); }
    QString ImageQuality() override { return control() ? control()->ImageQuality() : QString(); }
    // If reading the control raises AppError, the result is the same as when no control exists:
    // the caller gets an empty optional instead of the error.
    std::optional<std::int16_t> NoShotsLeft() override {
        try {
            if (auto* c = control()) return c->NoShotsLeft();
        } catch (const AppError&) {
        }
        return std::nullopt;
    }
    bool PicPc() override { return control() && control()->PicPc(); }
    void setPicPc(bool on) override {
        if (auto* c = control()) c->setPicPc(on);
    }
    bool PicCam() override { return control() && control()->PicCam(); }
    void setPicCam(bool on) override {
        if (auto* c = control()) c->setPicCam(on);
    }
    void setThumbPc(bool on) override {
        if (auto* c = control()) c->setThumbPc(on);
    }
    void setSavePath(const QString& path) override {
        if (auto* c = control()) c->setSavePath(path);
    }
    void setFileName(const QString& stem) override {
        if (auto* c = control()) c->setFileName(stem);
    }
    void setWaitingForDownload(bool on) override {
        if (auto* c = control()) c->setWaitingForDownload(on);
    }
    void Release() override {
        if (auto* c = control()) c->Release();
    }
    // When no camera-control window can be had, the frame is refused as NotConnected and
    // onDownload is dropped unused; this happens during shutdown, or when the widget is not an
    // ICameraControlWindow.
    ReleaseOutcome releaseFrame(FrameDownloadHandler onDownload, FrameWanted wanted) override {
        if (auto* w = window())
            return w->releaseFrame(FrameKind::Capture, std::move(onDownload), std::move(wanted));
        return ReleaseOutcome::refused(ReleaseOutcome::Status::NotConnected,
                                       QStringLiteral("Camera Not Connected"));
    }
    // The camera window is never brought back for these: without it no picture comes.
    void cableFramePressing() override {
        if (auto* w = loadedWindow()) w->cableFramePressing();
    }
    void cableFrameOpened(FrameDownloadHandler onDownload) override {
        if (auto* w = loadedWindow()) w->cableFrameOpened(std::move(onDownload));
    }
    void cableFrameClosed() override {
        if (auto* w = loadedWindow()) w->cableFrameClosed();
    }
    // Gives zero while the window is not loaded, so a caller waiting for pictures sees nothing
    // pending and does not bring the window up.
    int framesOnTheirWay() override {
        auto* w = loadedWindow();
        return w ? w->framesOnTheirWay() : 0;
    }
    void setISO(const QString& iso) override {
        if (auto* c = control()) c->setISO(iso);
    }
    void setImageQuality(const QString& quality) override {
        if (auto* c = control()) c->setImageQuality(quality);
    }
    void Disconnect() override {
        if (auto* c = control()) c->Disconnect();
    }

    bool cameraWindowLoaded() const override { return bCameraControlLoaded(); }
    void showCameraWindow() override { windows().show(Win::frmCameraControl); }
    void doconnect() override {
        if (auto* w = window()) w->doconnect();
    }
    void SetCaptureMode() override {
        if (auto* w = window()) w->SetCaptureMode();
    }
    void LoadAllowedTvs(QComboBox* combo) override {
        if (auto* w = window()) w->LoadAllowedTvs(combo);
    }
    void LogSettings() override {
        if (auto* w = window()) w->LogSettings();
    }

private:
    // The camera window comes up when the run needs it, but never while the
    // program is closing: a run winding down then finds it gone.
    static ICameraControlWindow* window() {
        // The dynamic_cast yields null when the registry gives no widget or one without the
        // ICameraControlWindow interface, and every caller tests for that null.
        QWidget* w = platform::shuttingDown() ? windows().ifLoaded(Win::frmCameraControl)
                                              : windows().load(Win::frmCameraControl);
        return dynamic_cast<ICameraControlWindow*>(w);
    }
    static ICameraControlWindow* loadedWindow() {
        return windows().ifLoadedAs<ICameraControlWindow>(Win::frmCameraControl);
    }
    // The control hangs off the window, so reading or setting any control property may load the
    // window first.
    static vosquin::VosquinHost* control() {
        auto* w = window();
        return w ? w->Vosquin1() : nullptr;
    }
};

// The immediately invoked lambda runs once, on first use, and registers a hook that empties the
// slot; after a reset, instance() builds a fresh WindowCameraLink.
std::shared_ptr<CameraLink>& slot() {
    static std::shared_ptr<CameraLink> s;
    static const bool hooked = [] {
        addResetHook([] { s.reset(); });
        return true;
    }();
    (void)hooked;
    return s;
}

}  // namespace

// Builds the window-backed link whenever the slot is empty, whether on first use, after a reset or
// after setInstance(nullptr).
CameraLink& CameraLink::instance() {
    if (!slot()) slot() = std::make_shared<WindowCameraLink>();
    return *slot();
}

// Replaces the shared link, for instance with a test fake; the old link is destroyed once no other
// shared_ptr holds it.
void CameraLink::setInstance(std::shared_ptr<CameraLink> link) {
    slot() = std::move(link);
}

}  // namespace zelmora::capture
