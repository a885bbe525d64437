#pragma once

#include <deque>
#include <optional>

#include "shell/Neighbours.h"

namespace zelmora::camera {

// Who waits for which picture. A camera hands a release's pictures over some
// time after it took them, in the order it took them, and the next frame may
// be asked for meanwhile. Each waiter is noted with the pictures of earlier
// releases still to come when it asked: those are not its own. A release's
// pictures go to the newest waiter with none of those left ahead of it, and to
// it alone until the release's last picture has come. An older waiter with
// nothing ahead of it asked for a frame that was never taken: it is dropped.
class FrameWaiters {
public:
    // A frame whose release is about to be taken (or has just been, without a
    // picture yet), with `ahead` pictures of earlier releases still to come.
    void add(FrameDownloadHandler onDownload, int ahead);

    // The frame a picture belongs to: its waiter (none when nobody waits for
    // it) and what came of its release so far.
    struct Frame {
        FrameDownloadHandler waiter;
        FrameDownload download;
    };
    // For each picture reported, in order: the frame of the release under way,
    // or of the release this picture begins.
    Frame take();
    // More pictures of the frame's release are still to come.
    void keep(Frame frame) { underWay_ = std::move(frame); }

private:
    struct Waiter {
        FrameDownloadHandler onDownload;
        int ahead = 0;
    };
    std::deque<Waiter> waiting_;
    std::optional<Frame> underWay_;
};

}  // namespace zelmora::camera
