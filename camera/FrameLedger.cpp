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
    f.exposingUntilMs = now() + std::max<qint64>(exposureMs, 0);
    f.dueMs = f.exposingUntilMs + kMarginMs;
    frames_.push_back(std::move(f));
}

bool FrameLedger::exposingAt(qint64 t) const {
    return std::any_of(frames_.begin(), frames_.end(),
                       [t](const Frame& f) { return f.release != 0 && f.exposingUntilMs > t; });
}

void FrameLedger::cableOpened(FrameDownloadHandler onDownload) {
    Frame f;
    f.waiter = std::move(onDownload);
    f.open = true;
    f.dueMs = kUntilClosed;
    // The camera is still exposing a frame it was released for: it takes no
    // press on its body until that frame's shutter has closed.
    f.ignored = exposingAt(now());
    frames_.push_back(std::move(f));
}

std::vector<FrameLedger::Frame> FrameLedger::cableClosed() {
    std::vector<Frame> ignored;
    for (auto it = frames_.begin(); it != frames_.end();) {
        if (!it->open) {
            ++it;
        } else if (it->ignored) {
            ignored.push_back(std::move(*it));
            it = frames_.erase(it);
        } else {
            it->open = false;
            it->dueMs = now() + kMarginMs;
            ++it;
        }
    }
    return ignored;
}

std::optional<FrameLedger::Frame> FrameLedger::take(int release) {
    // A picture of the camera body's release is its oldest cable frame's that
    // the camera took and whose time is not up: the camera takes them in the
    // order the cable pressed them, and a press it ignored gets no picture.
    const qint64 t = now();
    const auto it = std::find_if(frames_.begin(), frames_.end(), [release, t](const Frame& f) {
        return f.release == release && (release != 0 || (f.dueMs >= t && !f.ignored));
    });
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
            overdue.push_back(std::move(*it));
            it = frames_.erase(it);
        } else {
            ++it;
        }
    }
    return overdue;
}

}  // namespace zelmora::camera
