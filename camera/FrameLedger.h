#pragma once

#include <QtGlobal>
#include <list>
#include <optional>
#include <vector>

#include "shell/Neighbours.h"

namespace zelmora::camera {

// The frames the camera has begun and whose pictures have not all come: who
// waits for each, and until when a picture may still come. A picture belongs to
// the release that fired it. The control numbers its own releases and says, for
// each picture it reports, which release took it; a release on the camera body
// (the shutter cable's) has no number, and such pictures go to the cable's
// frames in the order they were pressed. No count of what the camera has
// reported is needed, so a frame still exposing is never mistaken for one
// already handed over.
class FrameLedger {
public:
    // What is left of a frame once its exposure is over: the camera's own
    // processing, the hand-over to the PC and a margin.
    static constexpr qint64 kMarginMs = 8000;

    struct Frame {
        int release = 0;  // the control's number; 0: the camera body's (the cable's)
        FrameDownloadHandler waiter;
        FrameDownload download;
        bool open = false;  // a cable frame whose shutter is still held
        qint64 dueMs = 0;   // after this (program clock) no picture is expected any more
        // A release's exposure ends then: until that time the camera is busy.
        qint64 exposingUntilMs = 0;
        // A cable frame pressed while the camera was busy with an earlier
        // frame: a camera ignores such a press, and its letting go.
        bool ignored = false;
    };

    // The control fired release `release` for `onDownload` (which may be empty:
    // nobody waits, but the picture is still on its way), exposing `exposureMs`.
    void released(int release, FrameDownloadHandler onDownload, qint64 exposureMs);
    // The cable opened a frame on the camera body; the frame is closed when
    // the cable lets go (closeCable: every open frame, as the program leaves).
    void cableOpened(FrameDownloadHandler onDownload);
    // The frames the camera ignored leave the ledger as the cable lets go of
    // them: no picture comes for them.
    std::vector<Frame> cableClosed();

    // The frame a picture of `release` belongs to, taken off the ledger; none
    // when no frame of the program's waits for it. A picture of the camera
    // body's release (0) is its oldest cable frame's that the camera took and
    // whose time is not up. It comes back first in line (keep) when more of
    // its release's pictures are to come.
    std::optional<Frame> take(int release);
    void keep(Frame frame) { frames_.push_front(std::move(frame)); }

    // Frames begun and not landed.
    int onTheirWay() const { return static_cast<int>(frames_.size()); }
    // The frames whose time is up leave the ledger: no picture is expected for them.
    std::vector<Frame> giveUpOverdue();
    // The camera's session has ended: nothing more will come.
    void clear() { frames_.clear(); }

private:
    // Whether the camera is still exposing a frame released before `t`.
    bool exposingAt(qint64 t) const;

    std::list<Frame> frames_;
};

}  // namespace zelmora::camera
