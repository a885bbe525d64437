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
        // A cable frame pressed while the camera was busy with a frame the
        // control released: a camera ignores such a press, and its letting go.
        // Its waiter hears so when the cable lets go; should the camera have
        // taken it all the same, its picture is still its own.
        bool ignored = false;
    };

    // The control fired release `release` for `onDownload` (which may be empty:
    // nobody waits, but the picture is still on its way), exposing `exposureMs`.
    void released(int release, FrameDownloadHandler onDownload, qint64 exposureMs);
    // The cable opened a frame on the camera body, the camera busy (it said it
    // was still exposing a frame the control released) or not; the frame is
    // closed when the cable lets go.
    void cableOpened(FrameDownloadHandler onDownload, bool cameraBusy);
    // The cable let go. The frames the camera ignored are returned to be told
    // so: no picture is expected for them. They stay on the ledger, out of the
    // frames on their way, until their time is up: a picture the camera took
    // for one all the same is its own.
    std::vector<Frame> cableClosed();

    // The frame a picture of `release` belongs to, taken off the ledger; none
    // when no frame of the program's waits for it. A picture of the camera
    // body's release (0) is its oldest cable frame's that the camera took and
    // whose time is not up, or, when none waits, the oldest one it seemed to
    // ignore. It comes back first in line (keep) when more of its release's
    // pictures are to come.
    std::optional<Frame> take(int release);
    void keep(Frame frame) { frames_.push_front(std::move(frame)); }

    // Frames begun and not landed (a press the camera ignored is none).
    int onTheirWay() const;
    // The frames whose time is up leave the ledger: no picture is expected for
    // them (those the camera ignored leave without a word).
    std::vector<Frame> giveUpOverdue();
    // The camera's session has ended: nothing more will come.
    void clear() { frames_.clear(); }

private:
    std::list<Frame> frames_;
};

}  // namespace zelmora::camera
