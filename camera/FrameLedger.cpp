#include "camera/FrameLedger.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/time/Clock.h"

namespace zelmora::camera {

namespace {

qint64 now() {
    return platform::clock().monotonicMs();
}

constexpr qint64 kUntilClosed = std::numeric_limits<qint64>::max();

}  // namespace

void FrameLedger::released(int release, FrameDownloadHandler onDownload, qint64 exposureMs) {
    Frame f;
    f.release = release;
    f.waiter = std::move(onDownload);
    f.dueMs = now() + std::max<qint64>(exposureMs, 0) + kMarginMs;
    frames_.push_back(std::move(f));
}

void FrameLedger::cableOpened(FrameDownloadHandler onDownload, bool cameraBusy) {
    Frame f;
    f.waiter = std::move(onDownload);
    f.open = true;
    f.dueMs = kUntilClosed;
    // Until the camera has reported the frame it was released for done, it
    // takes no press on its body: not the exposure its shutter speed names,
    // but the one it makes, and the time it stays busy after it.
    f.ignored = cameraBusy;
    frames_.push_back(std::move(f));
}

int FrameLedger::onTheirWay() const {
    return static_cast<int>(
        std::count_if(frames_.begin(), frames_.end(), [](const Frame& f) { return !f.ignored; }));
}

std::vector<FrameLedger::Frame> FrameLedger::cableClosed() {
    std::vector<Frame> ignored;
    for (auto it = frames_.begin(); it != frames_.end();) {
        if (it->open) {
            it->open = false;
            it->dueMs = now() + kMarginMs;
            // Told now, and kept: the waiter hears of a picture that comes all the same.
            if (it->ignored) ignored.push_back(*it);
        }
        ++it;
    }
    return ignored;
}

std::optional<FrameLedger::Frame> FrameLedger::take(int release) {
    // A picture of the camera body's release is its oldest cable frame's that
    // the camera took and whose time is not up: the camera takes them in the
    // order the cable pressed them, and a press it ignored gets no picture.
    // Should one come all the same, it is that press's.
    const qint64 t = now();
    const auto awaits = [release, t](bool ignored) {
        return [release, t, ignored](const Frame& f) {
            return f.release == release && (release != 0 || (f.dueMs >= t && f.ignored == ignored));
        };
    };
    auto it = std::find_if(frames_.begin(), frames_.end(), awaits(false));
    // None waits: the camera took a press it seemed to ignore, and the picture is that frame's.
    if (it == frames_.end() && release == 0)
        it = std::find_if(frames_.begin(), frames_.end(), awaits(true));
    if (it == frames_.end()) return std::nullopt;
    Frame frame = std::move(*it);
    frames_.erase(it);
    return frame;
}

std::vector<FrameLedger::Frame> FrameLedger::giveUpOverdue() {
    std::vector<Frame> overdue;
    const qint64 t = now();
    for (auto it = frames_.begin(); it != frames_.end();) {
        if (it->dueMs < t) {
            if (!it->ignored) overdue.push_back(std::move(*it));
            it = frames_.erase(it);
        } else {
            ++it;
        }
    }
    return overdue;
}

}  // namespace zelmora::camera
