#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/rcsdk/RemoteCapture.h"
#include "vosquin/CLogFile.h"
#include "vosquin/CReleaseQueue.h"
#include "vosquin/ComboModel.h"
#include "vosquin/VosquinInterface.h"

namespace zelmora::vosquin {

// The camera dialog: everything the control does. It connects a camera through the
// remote-capture library, keeps the setting lists, releases the shutter, downloads
// each image the library reports and tells its control through events.
//
// This object holds the dialog's state without a window, so it runs headless; the
// view (CameraDlgView) only mirrors it and forwards clicks. "The dialog exists"
// means its window has been created (create() ran the start-up) and not destroyed.
//
// Threads: the library calls OnCameraEvent on a thread of its own. That path only
// touches the queue (with the save folder's copy), the log and posted events;
// everything else runs on the GUI thread, which owns this object.
class CCameraDlg : public QObject {
    Q_OBJECT
public:
    enum Box : int { kThumbPc, kPicPc, kThumbCam, kPicCam };
    enum List : int { kIso, kMode, kTv, kAv, kQuality };
    using EventSink =
        std::function<void(automation::DispId, const std::vector<automation::Variant>&)>;

    explicit CCameraDlg(QObject* parent = nullptr);
    ~CCameraDlg() override;

    // Where logfile.txt goes for dialogs created from now on ("" = the current folder).
    static void setLogFolder(const std::string& folder);
    static std::string logFolder();

    // The window's life. create() runs the start-up and answers whether the dialog
    // exists afterwards; hasParentControl says whether a control window holds it
    // (without one, events are dropped). destroy() ends any session, finishes the
    // library and closes the log.
    bool create(bool hasParentControl);
    void destroy();
    bool exists() const { return created_; }
    void setEventSink(EventSink sink) { sink_ = std::move(sink); }
    // Whether a host listens to the events now: its Release, Disconnect and End
    // buttons then tell it (OnButtonClick) and leave the act to it.
    void setHostListens(std::function<bool()> listens) { hostListens_ = std::move(listens); }
    // A control window now holds the dialog (made by Connect before there was one).
    void setHasParentControl(bool on) { hasParent_ = on; }

    // The window's Release, Disconnect and End buttons: told to a host that
    // listens, else done at once.
    void pressRelease();
    void pressDisconnect();
    void pressEnd();

    // Buttons and the control's methods.
    void ConnectCamera();
    // Connects again, without asking, to the camera chosen at this dialog's
    // last Connect: 0 when connecting was tried, kReleaseNotReady when no
    // camera was chosen before or it is not on the bus now.
    std::int32_t ReconnectCamera();
    void DisconnectCamera();
    // Ends the session whatever fails on the way; the dialog then shows the
    // camera as gone, and the host hears it (OnDisconnected) as at a Disconnect.
    void EndSession();
    // The Release method's answer (kReleaseNotReady, kReleaseBusy, 0 or the
    // library's code). `own`: the release's pictures take this stem and folder,
    // and the standing ones stay as they are for every other frame.
    std::int32_t ReleaseShutter(const CReleaseQueue::Naming* own = nullptr);
    void browseSaveFolder();  // the "..." button
    void ReadBatteryLevel();
    bool GetMirrorLock();
    std::string DevelopRaw(const std::string& rawPath);

    // The four download-kind boxes: a click in the window, or the host's put (which
    // sets the box whether or not it is enabled, then runs its handler).
    bool boxChecked(Box box) const { return boxes_[box].checked; }
    bool boxEnabled(Box box) const { return boxes_[box].enabled; }
    void clickBox(Box box, bool checked);
    void putBox(Box box, bool checked);

    // The setting lists: the user's choice, and the host's puts by text.
    const ComboModel& list(List which) const { return lists_[which]; }
    void selectionChanged(List which, int index);
    void putTv(const std::string& text);
    void putAv(const std::string& text);
    void putIso(const std::string& text);
    void putImageQuality(const std::string& text);

    // Reads from the camera, now.
    std::int16_t shotsLeft();
    std::string imageQualityText();
    std::string imageSizeText();
    std::string shootingModeText();

    // Texts and flags behind the control's properties.
    std::string savePath() const { return savePath_; }
    void setSavePath(const std::string& path);
    // What the last picture met on its way to the disk, naming it and its
    // folders: not written, written in another folder, or its folder made
    // again; "" once a picture goes where it was sent, or the folder changes.
    std::string saveFailure() const { return saveFailure_; }
    std::string cameraModel() const { return model_; }
    std::string allowedTv() const { return allowedTv_; }
    bool connected() const { return connected_; }
    bool focusMode() const { return focusMode_; }
    void setFocusMode(bool on) { focusMode_ = on; }
    bool saveFocusImages() const { return keepFocusImages_; }
    void setSaveFocusImages(bool on) { keepFocusImages_ = on; }
    // The queue keeps the stem, which the library's thread reads too.
    std::string fileName() const { return queue_.stem(); }
    void setFileName(const std::string& stem) { queue_.setStem(stem); }
    std::string focusSavePath() const { return focusFolder_; }
    void setFocusSavePath(const std::string& folder) { focusFolder_ = folder; }
    bool waitingForDownload() const { return waiting_; }
    void setWaitingForDownload(bool on) { waiting_ = on; }
    // Pictures still to come through OnComplete: while OnComplete reports one,
    // those of its release after it; at any other time, those of every release
    // the camera has reported.
    int picturesToCome() const { return reporting_ ? reportedAfter_ : queue_.picturesToCome(); }
    // The number of the control's last release (1, 2, ...; 0 before the first),
    // read by a host right after it released. While OnComplete reports a
    // picture: the release that took it (0: one on the camera body, such as
    // the shutter cable's).
    int lastRelease() const { return lastRelease_; }
    int pictureRelease() const { return reporting_ ? reportedRelease_ : 0; }
    // While OnComplete reports a picture: what became of its place when it was
    // not the one asked for ("" otherwise, and at any other time).
    std::string pictureNote() const { return reporting_ ? reportedNote_ : std::string(); }
    // The control's releases the camera is still exposing (not reported done).
    int releasesExposing() const { return queue_.ownReleasesExposing(); }

    // Window state, for the view and for tests.
    bool connectEnabled() const { return connectEnabled_; }
    bool disconnectEnabled() const { return disconnectEnabled_; }
    bool releaseEnabled() const { return releaseEnabled_; }
    bool settingsVisible() const { return settingsVisible_; }
    int progress() const { return progress_; }
    bool memoryCard() const { return card_; }
    RCHandle source() const { return source_.load(); }
    std::size_t queuedImages() const { return queue_.size(); }

    // The release kinds from the boxes, told to the library and the host. Returns 0
    // or the library's code.
    RCResult UpdateReleaseKind();

signals:
    // The state changed; the view refreshes.
    void changed();

protected:
    void customEvent(QEvent* event) override;

private:
    struct BoxState {
        bool checked = false;
        bool enabled = false;
    };

    void fire(automation::DispId id, std::vector<automation::Variant> args = {});
    void notify() { emit changed(); }
    void logLine(const std::string& line) { log_.WriteLine(line); }
    void logCode(const std::string& what, RCResult code);
    void goIdle();
    void enableBox(Box box, bool on) { boxes_[box].enabled = on; }
    bool anyBoxChecked() const;

    // Connect steps.
    void connectTo(const RCDeviceRecord& device);
    RCResult readMemoryCard(RCHandle source, bool& card);
    RCResult readProperty(RCHandle source, std::uint32_t id, void* data, std::uint32_t size);
    void listCustomFunctions();
    void logCustomFunction(const RCCustomFunction& f);
    RCResult closeSession(RCHandle source);

    // Setting lists.
    void refillAll();
    void fillIso();
    void fillMode();
    void fillQuality();
    void modeGate();
    void fillTv(std::uint16_t mode);
    void fillAv(std::uint16_t mode);
    void applyIso();
    void applyMode();
    void applyTv();
    void applyAv();
    void applyQuality();
    void putByText(List which, const std::string& text, const char* what);

    // Release and download.
    void boxHandler(Box box);
    void OnCameraEvent(std::uint32_t event, const void* data);
    void DownloadImage(const ReleaseRecord& record);
    // The folder a picture is written in: its own, made again when it has
    // gone; when that cannot be written, the host's focus-frame folder or the
    // program's, so that a picture the camera has handed over is never lost
    // for want of a folder. `note` says what was done ("" when nothing was).
    std::string folderToWrite(const std::string& folder, std::string& note) const;
    // The camera could not finish a release (a hardware error): whoever
    // waits for its picture hears so, as of a release that failed.
    void releaseLost(int release);
    // Fires OnComplete for a picture (or a failure) with `after` more of its release to come.
    void reportPicture(const std::string& fileOrError, int after, int release,
                       const std::string& note = {});
    void onProgress(std::uint32_t percent);
    void postToSelf(int type);
    // From the library's thread: release `release` is lost (releaseLost, on the GUI thread).
    void postReleaseLost(int release);
    // What OnComplete reports for a release the camera could not finish.
    static constexpr RCResult kReleaseLostCode = RC_COMP_CAMERA | RC_ERR_INTERNAL;
    // The capture session's callback: reaches the dialog only while it lives, so a
    // session the library failed to end cannot call into a destroyed dialog.
    static std::uint32_t onCameraEventThunk(std::uint32_t event, const void* data,
                                            std::uint32_t unused, void* context);
    static std::uint32_t progressThunk(std::uint32_t percent, std::uint32_t unused, void* context);

    EventSink sink_;
    bool created_ = false;
    // Set while destroy() runs: nothing queued is downloaded and no event is fired,
    // even when a box shown on the way pumps events.
    bool closing_ = false;
    bool hasParent_ = false;
    int releaseCompleteType_ = -1;
    int changeByUiType_ = -1;
    int releaseLostType_ = -1;
    std::function<bool()> hostListens_;

    CLogFile log_;
    CReleaseQueue queue_;
    const std::string exeFolder_;  // read by the library thread: fixed at construction

    std::atomic<RCHandle> source_{0};
    bool sessionOpen_ = false;
    RCHandle callbackRegistration_ = 0;
    bool card_ = false;
    bool connected_ = false;
    bool focusMode_ = false;
    bool keepFocusImages_ = false;
    bool waiting_ = false;
    // OnComplete is being fired, for a picture with reportedAfter_ more of its
    // release to come.
    bool reporting_ = false;
    int reportedAfter_ = 0;
    int reportedRelease_ = 0;
    std::string reportedNote_;
    int lastRelease_ = 0;
    std::string model_;
    std::string chosenCamera_;  // the display name chosen at the last Connect
    std::string focusFolder_;
    std::string allowedTv_;
    std::string savePath_;
    std::string saveFailure_;

    bool connectEnabled_ = false;
    bool disconnectEnabled_ = false;
    bool releaseEnabled_ = false;
    bool downloading_ = false;  // an image is coming down right now
    bool settingsVisible_ = true;
    int progress_ = 0;
    std::array<BoxState, 4> boxes_{};
    std::array<ComboModel, 5> lists_{ComboModel(true), ComboModel(false), ComboModel(false),
                                     ComboModel(false), ComboModel(true)};
    bool modeBoxShowing_ = false;
};

}  // namespace zelmora::vosquin
