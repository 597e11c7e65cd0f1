#include "platform/host/RunLoop.h"

#include "foundation/Log.h"
#include "platform/host/Clock.h"
#include "platform/host/DisplayLink.h"
#include "platform/host/Window.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace ge::host {

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::addDisplayLink(std::shared_ptr<DisplayLink> link) {
    if (link && std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(std::move(link));
}

void RunLoop::removeDisplayLink(const DisplayLink* link) {
    links_.erase(std::remove_if(links_.begin(), links_.end(), [link](const auto& l) { return l.get() == link; }),
                 links_.end());
}

void RunLoop::performOnNextRefresh(std::function<void()> fn) {
    if (fn) deferred_.push_back(std::move(fn));
}

bool RunLoop::runOnce() {
    if (stopped_) return false;
    Window* window = Window::instance();
    if (window && !window->pumpEvents()) {
        stopped_ = true;
        return false;
    }
    if (Clock::isVirtual()) {
        Clock::advanceRefresh();
    } else {
        // Refreshes keep the steady rate of the display that shows the window; after a long
        // stall the schedule starts again from now.
        double now = Clock::nowSeconds();
        if (nextRefresh_ == 0.0 || now > nextRefresh_ + 0.25) nextRefresh_ = now;
        if (nextRefresh_ > now) std::this_thread::sleep_for(std::chrono::duration<double>(nextRefresh_ - now));
        nextRefresh_ += refreshPeriod(window ? window->refreshRate() : Clock::kRefreshRate);
    }
    ++refreshes_;
    try {
        // Work queued while this runs waits for the next refresh.
        auto deferred = std::move(deferred_);
        deferred_.clear();
        for (auto& fn : deferred) fn();
        double now = Clock::nowSeconds();
        // Links added or removed by a callback take effect from the next refresh.
        auto links = links_;
        for (auto& link : links) link->refresh(now);
    } catch (const std::exception& error) {
        // An error nothing below could handle (memory ran out, for one) ends the
        // run; the program's teardown then runs as after any other end.
        ge::log("run loop: unrecoverable error: %s; ending the run", error.what());
        stopped_ = true;
        failed_ = true;
    }
    return !stopped_;
}

double RunLoop::refreshPeriod(int perSecond) {
    // Rates outside what displays offer are misread modes: the phone's 60 stands in.
    if (perSecond < 20 || perSecond > 500) perSecond = Clock::kRefreshRate;
    return 1.0 / perSecond;
}

void RunLoop::run(uint64_t refreshLimit) {
    stopped_ = false;
    failed_ = false;
    uint64_t start = refreshes_;
    while (runOnce()) {
        if (refreshLimit > 0 && refreshes_ - start >= refreshLimit) break;
    }
}

}  // namespace ge::host
