/*
 * Keeps, under one mutex, the FIFO of ready images that the library thread pushes and the GUI
 * thread pops, and the bookkeeping that names each picture after the release that took it. A
 * release of the control's own first goes into fired_ with a number and the naming of that moment.
 * When the camera reports a release, the oldest fired entry moves into releases_ with its picture
 * count, or a body release takes the current stem and folder. Each pushed image then takes the
 * front release's naming and counts it down, while toCome_ counts pictures the host has not heard
 * of yet.
 */
#include "vosquin/CReleaseQueue.h"

#include <algorithm>
#include <climits>

namespace zelmora::vosquin {

// An empty folder stays empty rather than becoming "/". For example, "C:\pics\" becomes "C:\pics/"
// and "shots" becomes "shots/".
std::string withSeparator(std::string folder) {
    if (folder.empty()) return folder;
    if (folder.back() == '\\') folder.back() = '/';
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool CReleaseQueue::Pop(ReleaseRecord& out) {
    std::lock_guard lock(mu_);
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    return true;
}

bool CReleaseQueue::empty() const {
    std::lock_guard lock(mu_);
    return items_.empty();
}

std::size_t CReleaseQueue::size() const {
    std::lock_guard lock(mu_);
    return items_.size();
}

void CReleaseQueue::clear() {
    std::lock_guard lock(mu_);
    items_.clear();
    releases_.clear();
    fired_.clear();
    // lastNumber_ is not reset, so release numbers keep rising across a clear.
    toCome_ = 0;
}

void CReleaseQueue::setSaveFolder(std::string folder) {
    std::lock_guard lock(mu_);
    saveFolder_ = std::move(folder);
}

void CReleaseQueue::setStem(std::string stem) {
    std::lock_guard lock(mu_);
    stem_ = std::move(stem);
}

std::string CReleaseQueue::stem() const {
    std::lock_guard lock(mu_);
    return stem_;
}

int CReleaseQueue::ownReleaseFiring(const Naming* own) {
    std::lock_guard lock(mu_);
    // Wrapping from INT_MAX to 1 keeps numbers positive and never 0, which marks a release on the
    // camera body.
    lastNumber_ = lastNumber_ == INT_MAX ? 1 : lastNumber_ + 1;
    if (own)
        fired_.push_back({lastNumber_, own->stem, own->folder});
    else
        fired_.push_back({lastNumber_, stem_, saveFolder_});
    return lastNumber_;
}

int CReleaseQueue::ownReleasesExposing() const {
    std::lock_guard lock(mu_);
    return int(fired_.size());
}

void CReleaseQueue::ownReleaseRefused(int release) {
    std::lock_guard lock(mu_);
    // Removal goes by number, so the other fired releases keep their order and their own stems.
    std::erase_if(fired_, [release](const Fired& f) { return f.number == release; });
}

void CReleaseQueue::releaseReported(std::uint32_t count) {
    std::lock_guard lock(mu_);
    // The count is clamped so a huge count cannot overflow int; number stays 0 unless a fired
    // release is matched below.
    Release r{stem_, saveFolder_, int(std::min<std::uint32_t>(count, INT_MAX)), 0};
    if (!fired_.empty()) {
        r.stem = std::move(fired_.front().stem);
        r.folder = std::move(fired_.front().folder);
        r.number = fired_.front().number;
        fired_.pop_front();
    }
    // A report of zero pictures still consumes the oldest fired release, but adds nothing to wait
    // for.
    if (r.notReady == 0) return;
    toCome_ += r.notReady;
    releases_.push_back(std::move(r));
}

int CReleaseQueue::releaseFailed() {
    std::lock_guard lock(mu_);
    if (fired_.empty()) return 0;
    const int number = fired_.front().number;
    fired_.pop_front();
    return number;
}

void CReleaseQueue::sessionEnded() {
    std::lock_guard lock(mu_);
    // Only the pictures of announced releases are taken off; unannounced ones counted on push stay
    // counted.
    for (const Release& r : releases_) toCome_ -= r.notReady;
    releases_.clear();
    fired_.clear();
}

void CReleaseQueue::pictureReported() {
    std::lock_guard lock(mu_);
    // The count never drops below zero, even for pictures it never counted.
    if (toCome_ > 0) --toCome_;
}

int CReleaseQueue::picturesToCome() const {
    std::lock_guard lock(mu_);
    return toCome_;
}

void CReleaseQueue::setAccepting(bool on) {
    std::lock_guard lock(mu_);
    accepting_ = on;
}

bool CReleaseQueue::pushImageReady(const RCImageReadyBlock& block, RCHandle source,
                                   const std::string& fallbackFolder) {
    // The record is filled before the lock is taken, so the lock is held only for the shared
    // state.
    ReleaseRecord r;
    r.block = block;
    r.source = source;
    std::lock_guard lock(mu_);
    if (!accepting_) return false;
    std::string folder = saveFolder_;
    if (releases_.empty()) {
        // A picture the camera did not announce: named as things stand, and to come.
        r.stem = stem_;
        ++toCome_;
    } else {
        Release& release = releases_.front();
        r.stem = release.stem;
        folder = release.folder;
        r.release = release.number;
        // For a release of 3 pictures the first image gets 2, the second 1, and the third 0, which
        // also removes the release.
        r.picturesAfter = --release.notReady;
        if (release.notReady == 0) releases_.pop_front();
    }
    // An empty folder falls back to fallbackFolder; for example, "" with "/opt/app" gives
    // "/opt/app/".
    r.folder = withSeparator(folder.empty() ? fallbackFolder : folder);
    items_.push_back(std::move(r));
    return true;
}

}  // namespace zelmora::vosquin
