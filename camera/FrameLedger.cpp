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

void FrameLedger::cableOpened(FrameDownloadHandler onDownload) {
    Frame f;
    f.waiter = std::move(onDownload);
    f.open = true;
    f.dueMs = kUntilClosed;
    frames_.push_back(std::move(f));
}

void FrameLedger::cableClosed() {
    for (Frame& f : frames_)
        if (f.open) {
            f.open = false;
            f.dueMs = now() + kMarginMs;
        }
}

std::optional<FrameLedger::Frame> FrameLedger::take(int release) {
    // A picture of the camera body's release is its oldest cable frame's whose
    // time is not up: the camera takes them in the order the cable pressed
    // them, and a frame it never took (a press it ignored) is past its time
    // when the next one's picture comes.
    const qint64 t = now();
    const auto it = std::find_if(frames_.begin(), frames_.end(), [release, t](const Frame& f) {
        return f.release == release && (release != 0 || f.dueMs >= t);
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
