#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

#include "camera/FrameLedger.h"
#include "platform/time/Timer.h"
#include "shell/Neighbours.h"
#include "shell/RunUnderWay.h"

class QComboBox;

namespace zelmora::vosquin {
class VosquinHost;
}

namespace zelmora::camera {

// What the camera window's logic asks of the window that shows it.
class CameraControlView {
public:
    virtual ~CameraControlView() = default;
    // The mode options as the user sees them (0 "Focus Mode", 1 "Capture Mode").
    virtual void showOption(int index, bool selected) = 0;
    virtual void setOptionEnabled(int index, bool enabled) = 0;
    virtual void setDefaultCaption(const QString& caption) = 0;
    virtual void setSaveFocusEnabled(bool enabled) = 0;
    virtual void showSaveFocus(bool ticked) = 0;
    virtual void setReleaseEnabled(bool enabled) = 0;
    // Picture 1 empty, 2 low, 3 weak, 4 good; 0 keeps the picture. Repaints.
    virtual void showBattery(int picture) = 0;
    virtual void setFormHeight(int twips) = 0;
    virtual void setWindowStateNormal() = 0;
    // Hourglass on (repainted at once) or off.
    virtual void setBusy(bool busy) = 0;
    // The folder-monitor panel.
    virtual void loadFolderMonSettings() = 0;
    virtual void showFolderMonitor() = 0;
    virtual void EnableMonitorControls() = 0;
    virtual void DisableMonitorControls() = 0;
    // While the camera is let go of and the frames it has begun still land:
    // the window takes no command, and the status bar says what it waits for
    // (on); or the window is itself again (off).
    virtual void showLanding(bool on) = 0;
    // The camera has been let go of for the window to close: it closes now.
    virtual void closeNow() = 0;
};

// The camera window's decisions: the mode setups, the refusals of a focus
// frame, the continuous loop, the routing of every download and the handlers
// of the control's seven events. The control is reached only through its host
// (by dispatch identifier); neighbour windows through the window registry.
class CameraControlModel : public QObject {
    Q_OBJECT
public:
    // Texts the user sees.
    static const QString kMirrorLockText;
    static const QString kRawReleaseText;
    static const QString kRawContinuousText;
    // The status bar after a release or download that brought no picture,
    // followed by the camera's report ("Error:<code>").
    static const QString kPictureFailedText;
    // Why a release did not happen: the camera is still taking or handing over
    // the last picture, or the control cannot release now; a focus frame the
    // control would not send to the PC, or a focus release that brought the
    // thumbnail alone.
    static const QString kCameraBusyText;
    static const QString kNotReadyText;
    static const QString kPictureToPcText;
    static const QString kThumbnailOnlyText;
    // A press of the shutter cable the camera ignored, busy with an earlier frame.
    static const QString kPressIgnoredText;
    // Why a release takes no picture in Bulb.
    static const QString kBulbReleaseText;
    // The window's height (twips) after load, connect and download, and with
    // the folder-monitor panel shown.
    static constexpr int kCompactHeight = 3930;
    static constexpr int kFolderMonitorHeight = 5340;
    // The continuous interval in whole seconds.
    static constexpr int kMinIntervalSeconds = 1;
    static constexpr int kMaxIntervalSeconds = 3600;

    // Frames the camera has begun (exposing, or on their way to the PC) whose
    // pictures have not all come and whose time is not up; a frame whose time
    // is up is given up here, and the trace says so. Pictures the camera
    // reports on their way count too, whoever released them.
    int framesOnTheirWay();

    // How the camera is let go of. Every way goes through leave(): the
    // program lets go of the camera at once (the continuous loop ends,
    // nothing is released any more, a run that uses it stops, the windows
    // show it gone), and the camera's session ends, or the window closes,
    // once every frame the camera has begun has landed or its time is up.
    enum class Farewell { Disconnect, End, Close };
    // True when the camera has been let go of now; false while the frames
    // still land (the session then ends, or the view closes, by itself).
    bool leave(Farewell way);
    // The program ends: the camera is let go of without waiting (the program
    // has waited for the frames already).
    void leaveAtOnce();
    bool leaving() const { return leaving_; }

    CameraControlModel(vosquin::VosquinHost& control, CameraControlView& view,
                       QObject* parent = nullptr);
    ~CameraControlModel() override;

    // Public operations.
    void doconnect();
    void SetFocusMode();
    void SetCaptureMode();
    void SetControlStates();
    void LoadAllowedTvs(QComboBox* combo);
    void StartContinousDownload();
    // Who asks for a frame: a person, whose refusal a box may answer, or a run,
    // which says it in its own window and waits on nobody.
    enum class Asker { Person, Run };
    // A release with its refusals; once released, what came of the frame's
    // download reaches onDownload (when given) from the download handler. The
    // release lets events run before the camera fires; a frame that whoever
    // asked no longer wants afterwards (`wanted`, when given) is not fired.
    ReleaseOutcome release(FrameKind kind = FrameKind::Focus, FrameDownloadHandler onDownload = {},
                           FrameWanted wanted = {}, Asker asker = Asker::Person);
    // A frame the shutter cable opened on the camera body: its picture's
    // download reaches onDownload (when given). Closed when the cable lets go.
    void cableFramePressing();
    void cableFrameOpened(FrameDownloadHandler onDownload);
    void cableFrameClosed();
    void LogSettings();
    void EnableMonitorFolder() {}
    void setupFolderMonitor();
    const QString& sFileDownloaded() const { return sFileDownloaded_; }
    bool bContinuousFocus() const { return bContinuousFocus_; }
    platform::Timer& ContinuousTimer() { return ContinuousTimer_; }

    // Window-private operations.
    void setupFocusMode();
    void setupCaptureMode(bool bLongExposure);
    void SetDefaultValues();
    void GetDefaultValues();
    void saveModeOption();
    // At a connect: the stored option, set up on this camera.
    void loadModeOption();
    // As the window opens: the user's choices as they were left, the mode
    // option last saved (set up once a camera connects) and "Save Focus
    // Images" (told to the control).
    void showChoices();
    // Ends the continuous loop when it runs (the window is closing).
    void stopContinuousLoop();

    // The mode options. Selecting an option that was not selected runs its
    // click, as setting an option button's value does.
    bool optMode(int index) const { return optMode_[index != 0]; }
    void setOptMode(int index, bool value);
    void optMode_Click(int index);
    void optMode_DblClick(int index);
    void chSaveFocus_Click(bool checked);
    void cbRelease_Click();
    // The control's own Release button.
    void controlsOwnRelease();
    void cbSetDefault_Click();
    void ContinuousTimer_Timer();

    // The control's events.
    void Vosquin1_OnComplete(const QString& FileName);
    void Vosquin1_OnConnected(const QString& CamModel);
    void Vosquin1_OnDisconnected();
    void Vosquin1_OnBatteryLevelChange(const QString& BatteryLevel);
    void Vosquin1_OnReadyForRelease(bool ReadyState);
    void Vosquin1_OnStatusUpdate(const QString& CamStatus);
    void Vosquin1_OnBulbMode(bool BulbMode);
    // The control's Release, Disconnect or End button: the window acts, as
    // for a release or a farewell of its own.
    void Vosquin1_OnButtonClick(const QString& Button);
    // A new file found by the folder-monitor panel: shown like a focus frame.
    void LoadANewImage(const QString& path);

    // Pure rules, for the window and for tests.
    // The battery picture for the control's level text; 0 for "keep".
    static int batteryPicture(const QString& level);
    // A camera RAW file by its extension (".CR2", ".CRW", ".cr2", ".crw").
    static bool isRawFile(const QString& path);
    // A thumbnail by the control's name for it ("THM_" before the file name).
    static bool isThumbnail(const QString& path);
    // The control's download event carries "Error:<code>" in place of a file
    // when a release or a transfer brought no picture.
    static bool isFailureReport(const QString& FileName);
    // The timer interval in milliseconds for the interval box's text: whole
    // seconds (half to even) from 1 to 3600. Raises AppError otherwise.
    static std::int32_t continuousIntervalMs(const QString& text);

private:
    // Pictures the camera has taken that have not come yet (0 when the control
    // cannot say).
    int picturesOnTheirWay();
    void routeDownload(const QString& FileName);
    // A thumbnail that came with a focus frame.
    bool focusThumbnail(const QString& FileName);
    // A picture that did not come. The waiting flags are a frame's own: a
    // refused release's report leaves those of the frame under way.
    void downloadFailed(const QString& report, bool clearFlags = true);
    // A download's failure in the status bar, kept there over the control's
    // next word.
    void showFailure(const QString& status);
    // The thumbnail-only advice goes once it no longer holds (Pict -> PC
    // ticked, or capture mode): the status bar shows the control's last word.
    void dropStaleAdvice();
    // A focus frame is a picture for the PC: "" once the control sends it
    // there, else why it does not.
    QString sendPictureToPc();
    // The program lets go of the camera (leave's first step).
    void cameraGone();
    // The frames have landed: the farewell is carried out (now: asked from
    // the window's close itself, which then closes without being told).
    bool farewell(bool now);
    void landingCheck();
    // A frame taken with the window's own Release in capture mode is named
    // and placed as the capture window names and places a frame by hand: the
    // name is that release's alone.
    ICaptureWindow::FrameByHand frameByHand();
    // The control's Release, and what it answered. A release that happened is
    // noted by its number, with onDownload (when given) waiting for its picture.
    // A frame named for itself (byHand) takes its name with its release, and
    // a refusal leaves every other frame's name as it was. Nothing is
    // released once the program or this window is leaving, nor in Bulb.
    ReleaseOutcome controlRelease(FrameDownloadHandler onDownload = {},
                                  const ICaptureWindow::FrameByHand* byHand = nullptr);
    // A frame by hand when in capture mode (else none), released.
    ReleaseOutcome releaseByHand(FrameDownloadHandler onDownload = {});
    // A focus frame of the continuous loop or the window's own button: the
    // picture asked for on the PC first.
    ReleaseOutcome focusRelease();
    // Every release that did not happen is said in the status bar (and the
    // trace), whoever asked for it, unless a box or the camera's own report
    // has said it already. Touches nothing of the window, which the release
    // may have closed.
    // saidInABox: a refusal a box has answered already.
    static void tellRefusal(const ReleaseOutcome& outcome, bool saidInABox = false);
    void clearWaitingFlags();
    // A camera connected: capture is open again as at a first connect, unless
    // a folder-monitoring run is still on.
    void endFolderMonitorLockOut();
    QString defaultsSection() const;
    void connectEvents();

    vosquin::VosquinHost& Vosquin1;
    CameraControlView& view_;
    platform::Timer ContinuousTimer_;
    QString sFileDownloaded_;
    bool bContinuousFocus_ = false;
    RunUnderWay continuousUnderWay_;
    bool optMode_[2] = {false, false};
    bool modeSetUp_ = false;  // the selected option's setup has run on this control
    bool releasing_ = false;
    // The control is being told to release: a failure it reports now is that
    // release's refusal, which its answer tells.
    bool firing_ = false;
    bool leaving_ = false;
    Farewell farewell_ = Farewell::Close;
    // Looks again, while leaving, whether the last frames have landed.
    platform::Timer landing_;
    // Since when the camera has reported pictures on their way (-1: none).
    qint64 reportedSinceMs_ = -1;
    static constexpr qint64 kGivenUp = std::numeric_limits<qint64>::min();
    static void traceGivenUp(const QString& what);
    // The frames begun and the releases that took them.
    FrameLedger ledger_;
    // Whether the camera was busy as the cable's last contact closed; read
    // by the frame that contact opens.
    std::optional<bool> busyAtThePress_;
    // A failure is on show in the status bar: the control's "Waiting" that
    // follows it does not replace it.
    bool failureShown_ = false;
    bool adviceShown_ = false;  // ... and it is the thumbnail-only advice
    QString controlStatus_;     // the control's last word
};

}  // namespace zelmora::camera
