#include "camera/FrameWaiters.h"

#include <algorithm>
#include <utility>

namespace zelmora::camera {

void FrameWaiters::add(FrameDownloadHandler onDownload, int ahead) {
    waiting_.push_back({std::move(onDownload), std::max(ahead, 0)});
}

FrameWaiters::Frame FrameWaiters::take() {
    Frame frame;
    if (underWay_) {
        frame = std::move(*underWay_);
        underWay_.reset();
    } else {
        // A new release: the newest waiter with nothing ahead of it. Those
        // before it waited for frames that were never taken.
        const auto newest = std::find_if(waiting_.rbegin(), waiting_.rend(),
                                         [](const Waiter& w) { return w.ahead == 0; });
        if (newest != waiting_.rend()) {
            frame.waiter = std::move(newest->onDownload);
            waiting_.erase(waiting_.begin(), newest.base());
        }
    }
    // This picture was one of those ahead of every waiter left.
    for (Waiter& w : waiting_)
        if (w.ahead > 0) --w.ahead;
    return frame;
}

}  // namespace zelmora::camera
