#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/rcsdk/RemoteCapture.h"

namespace zelmora::vosquin {

// One image the camera reported ready: the library's block (handed back unchanged
// for the download), the save folder of the release that took it (always ending in
// a separator), the file-name stem of the release that took it, how many
// pictures of that release are still to come after it, the source it came from, and
// the release that took it (the control's own number; 0 for a release on the camera
// body, such as the shutter cable's).
struct ReleaseRecord {
    RCImageReadyBlock block{};
    std::string folder;
    std::string stem;
    int picturesAfter = 0;
    RCHandle source = 0;
    int release = 0;
};

// First in, first out, shared between the camera library's thread (which pushes)
// and the GUI thread (which pops). It also keeps the copies of the save folder and
// of the file-name stem the library thread reads, so that thread never touches a
// widget.
//
// A camera hands a release's pictures over some time after its shutter has
// closed, and the host may name the next frame meanwhile: each release keeps the
// stem and the folder that stood when it was taken (or those it was fired with),
// and its pictures are named and placed with them.
class CReleaseQueue {
public:
    bool Pop(ReleaseRecord& out);  // false when empty
    bool empty() const;
    std::size_t size() const;
    // Drops the queued images and every release still to come.
    void clear();
    // A closed queue drops what is pushed (the dialog is going away).
    void setAccepting(bool on);

    void setSaveFolder(std::string folder);
    void setStem(std::string stem);
    std::string stem() const;

    // The control's own release is about to fire: its pictures take the stem and
    // the folder as they stand now, or those given (a frame named for itself
    // alone, which leaves the standing ones as they are), whatever the host
    // names before the camera reports it. Returns the release's number (1, 2,
    // ...). Undone when the camera refuses the release: a refusal (the camera
    // busy with an earlier release) leaves the releases fired before it their
    // own stems.
    struct Naming {
        std::string stem;
        std::string folder;
    };
    int ownReleaseFiring(const Naming* own = nullptr);
    void ownReleaseRefused(int release);
    // The control's own releases the camera has not reported done yet: its
    // shutter is open, or it is still busy with the exposure. A camera takes
    // no press on its body meanwhile.
    int ownReleasesExposing() const;
    // The camera reports a release of `count` pictures (the library's thread):
    // the oldest of the control's own releases not reported yet, or, when none
    // is, one on the camera body (the cable's), which takes the stem as it
    // stands now.
    void releaseReported(std::uint32_t count);
    // The camera could not complete the release under way (a hardware error):
    // none of its pictures will come. Returns its number: the oldest of the
    // control's own releases not reported yet, or 0 (one on the camera body).
    int releaseFailed();
    // The camera's session has ended: the pictures not reported ready yet will
    // never come.
    void sessionEnded();
    // A picture reported to the host (downloaded or failed): one fewer to come.
    void pictureReported();
    // Pictures of the releases reported that the host has not heard of yet.
    int picturesToCome() const;

    // Builds a record with the folder and the stem of the oldest release whose
    // pictures are still to come (for a picture the camera did not announce, the
    // save folder and stem as they are now), fallbackFolder for an empty folder
    // (a missing final separator is added), and pushes it, in one step. False
    // when the queue is closed.
    bool pushImageReady(const RCImageReadyBlock& block, RCHandle source,
                        const std::string& fallbackFolder);

private:
    struct Release {
        std::string stem;
        std::string folder;
        int notReady = 0;  // pictures not reported ready yet
        int number = 0;    // 0: a release on the camera body
    };
    // An own release fired and not reported by the camera yet.
    struct Fired {
        int number = 0;
        std::string stem;
        std::string folder;
    };

    mutable std::mutex mu_;
    std::deque<ReleaseRecord> items_;
    std::deque<Release> releases_;
    std::deque<Fired> fired_;
    std::string saveFolder_;
    std::string stem_;
    int lastNumber_ = 0;
    int toCome_ = 0;
    bool accepting_ = true;
};

// A folder as a prefix for file names: "/" added when it does not end in one. A
// final backslash (a folder written with backslashes) counts as the separator.
std::string withSeparator(std::string folder);

}  // namespace zelmora::vosquin
