#pragma once

#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "camera/FrameLedger.h"
#include "capture/PlannedRun.h"
#include "capture/tests/FakeCameraLink.h"
#include "platform/core/AppError.h"
#include "platform/time/Clock.h"
#include "shell/MainWindow.h"
#include "shell/Neighbours.h"
#include "shell/ProgramState.h"
#include "testing/TestEnv.h"

// The fakes the run and sequence tests share.
namespace zelmora::capture::testing {

inline qint64 nowMs() {
    return platform::clock().monotonicMs();
}

// Every press and release with the program clock's time.
class RecordingShutter : public ShutterCable {
public:
    void PressShutter() override {
        calls << QStringLiteral("press %1").arg(nowMs() - t0);
        if (failPress) throw AppError(5, "PressShutter", "port not open");
        if (onPress) onPress();
    }
    void ReleaseShutter() override {
        calls << QStringLiteral("release %1").arg(nowMs() - t0);
        if (onRelease) onRelease();
    }
    void ClearDataPort() override { calls << QStringLiteral("clear"); }
    QStringList calls;
    qint64 t0 = 0;
    std::function<void()> onRelease, onPress;
    bool failPress = false;
};

// A camera whose image arrives downloadMs after its release (never when < 0),
// named as the frame was named at the release. The camera window hands each
// picture to whoever waits for the release that took it, as the window does.
class DownloadingCamera : public FakeCameraLink {
public:
    bool ShortExposureCapture() const override { return shortExposureCapture; }
    void setISO(const QString& v) override {
        calls << "setISO " + v;
        // The camera keeps its ISO when it does not offer the one asked for.
        if (!isoNotOffered.contains(v)) iso = v;
    }
    QStringList isoNotOffered;
    void setSilentConnectMode(bool on) override {
        calls << QStringLiteral("silent ") + (on ? "on" : "off");
    }
    void setImageQuality(const QString& q) override {
        quality = q;
        calls << "setImageQuality " + q;
    }
    void Disconnect() override {
        isConnected = false;
        calls << "Disconnect";
    }
    void doconnect() override {
        FakeCameraLink::doconnect();
        if (connectsOnAsk) isConnected = true;
    }
    bool connectsOnAsk = false;
    void Release() override {
        FakeCameraLink::Release();
        releaseTimes << nowMs();
        if (onRelease) onRelease();
        deliverLater(++releases);
    }
    // The camera window's answer: a refusal when one is set, else the release,
    // whose download is told to onDownload.
    ReleaseOutcome releaseFrame(FrameDownloadHandler onDownload, FrameWanted wanted) override {
        if (refusal) {
            calls << "Refused";
            return *refusal;
        }
        // Release() numbers the release, as the control does.
        const int release = releases + 1;
        ReleaseOutcome outcome = FakeCameraLink::releaseFrame({}, std::move(wanted));
        if (outcome.released() && releases == release)
            ledger.released(release, std::move(onDownload), 0);
        return outcome;
    }
    void cableFrameOpened(FrameDownloadHandler onDownload) override {
        ledger.cableOpened(std::move(onDownload), false);
    }
    void cableFrameClosed() override { ledger.cableClosed(); }
    int framesOnTheirWay() override { return ledger.onTheirWay(); }
    void setTv(const QString& t) override {
        FakeCameraLink::setTv(t);
        if (onSetTv) onSetTv();
    }
    void setFileName(const QString& s) override {
        FakeCameraLink::setFileName(s);
        if (++names == failOnName) throw AppError(5, "setFileName", "camera busy");
    }
    // The picture of release `release` (0: the camera body's, the cable's)
    // comes downloadMs from now, or the camera's report that it came to
    // nothing (failWith), as the camera window tells them: to the frame whose
    // release took it.
    void deliverLater(int release = 0) {
        if (downloadMs < 0) return;
        ++onTheirWay;
        testenv::vclock().scheduleIn(
            downloadMs, [this, release, file = fileName + ".JPG", f = failWith] {
                --onTheirWay;
                state().bWaitingForDownload = false;
                const std::optional<camera::FrameLedger::Frame> frame = ledger.take(release);
                if (frame && frame->waiter)
                    frame->waiter(f.isEmpty() ? FrameDownload{file, {}} : FrameDownload{{}, f});
            });
    }
    qint64 downloadMs = 2000;
    QString failWith;
    std::optional<ReleaseOutcome> refusal;
    std::function<void()> onRelease, onSetTv;
    camera::FrameLedger ledger;
    int releases = 0;    // the camera's own releases so far
    int onTheirWay = 0;  // pictures taken that have not come yet
    int names = 0, failOnName = 0;
    QList<qint64> releaseTimes;
};

// A run's display that notes what it is shown.
class NotingDisplay : public RunDisplay {
public:
    std::int32_t startCountdown(const QString& reason, std::int32_t seconds) override {
        countdowns << QStringLiteral("%1 %2").arg(reason).arg(seconds);
        return seconds;
    }
    void updateInformation(std::int32_t frame, std::int32_t frames, std::int32_t taken) override {
        information << QStringLiteral("%1/%2 %3").arg(frame).arg(frames).arg(taken);
    }
    void clearInformation() override {
        if (onClear) onClear();
    }
    void frameNotice(const QString& why) override { notices << why; }
    void soundAlarm() override { ++alarms; }
    void runEnded() override { ++ends; }
    QStringList countdowns, information, notices;
    int alarms = 0, ends = 0;
    std::function<void()> onClear;
};

class StatusMainWindow : public IMainWindow {
public:
    void ToolbarEnable(const QString&) override {}
    QAction* button(int) const override { return nullptr; }
    QLabel* statusPanel(int i) const override { return i == 1 ? panel.get() : nullptr; }
    QLineEdit* lbInterval() const override { return nullptr; }
    int zoomFactor() const override { return 1; }
    std::unique_ptr<QLabel> panel = std::make_unique<QLabel>();
};

// The trace as a run writes it, without the settings block and the events,
// time stamps cut off.
inline QStringList runTrace() {
    QStringList out;
    bool inSettings = false;
    static const QRegularExpression stamp(
        QStringLiteral("^((----Wait (Start|End)|Actual (Start|End)) Time:).*$"));
    for (QString l : testenv::traceLines()) {
        if (l == "-----Information Start-------") inSettings = true;
        const bool skip = inSettings || l.startsWith("EVENT:");
        if (l == "-----Information End-------") inSettings = false;
        if (skip) continue;
        l.replace(stamp, QStringLiteral("\\1"));
        out << l;
    }
    return out;
}

}  // namespace zelmora::capture::testing
