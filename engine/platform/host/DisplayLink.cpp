#include "platform/host/DisplayLink.h"

#include "platform/host/RunLoop.h"

namespace ge::host {

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(callback)));
}

void DisplayLink::setFrameInterval(int interval) {
    interval_ = interval < 1 ? 1 : interval;
    if (countdown_ > interval_) countdown_ = interval_;
}

void DisplayLink::addToRunLoop(RunLoop& loop) {
    if (!valid_ || loop_) return;
    loop_ = &loop;
    countdown_ = interval_;
    loop.addDisplayLink(shared_from_this());
}

void DisplayLink::invalidate() {
    if (!valid_) return;
    valid_ = false;
    // The loop may hold the last reference: keep this alive until the call returns.
    auto self = shared_from_this();
    if (loop_) loop_->removeDisplayLink(this);
    loop_ = nullptr;
    callback_ = nullptr;
}

void DisplayLink::refresh(double now) {
    if (!valid_ || --countdown_ > 0) return;
    countdown_ = interval_;
    timestamp_ = now;
    // The callback may invalidate this link (and so drop the loop's reference).
    auto self = shared_from_this();
    Callback callback = callback_;
    if (callback) callback(*this);
}

}  // namespace ge::host
