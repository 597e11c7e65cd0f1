#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ge::host {

class DisplayLink;

// The main thread's run loop: at every display refresh it reads the host
// window's input, moves the clock on and fires the display links added to it.
// In a window refreshes follow the real clock at the rate of the display that
// shows the window; headless they follow each other at once on the virtual
// clock, 60 to its second.
class RunLoop {
  public:
    static RunLoop& main();

    void addDisplayLink(std::shared_ptr<DisplayLink> link);
    void removeDisplayLink(const DisplayLink* link);
    size_t displayLinkCount() const { return links_.size(); }

    // One refresh. False once the window was closed or stop() was called, or when
    // a callback threw: the exception is logged and the loop stops (failed()).
    bool runOnce();
    // Refreshes until the window is closed, stop() is called or, when limit is
    // above 0, that many refreshes have run.
    void run(uint64_t refreshLimit = 0);
    void stop() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    // The last run ended on an exception that escaped a callback.
    bool failed() const { return failed_; }

    // A function called once at the start of the next refresh, before the links fire.
    void performOnNextRefresh(std::function<void()> fn);

    uint64_t refreshes() const { return refreshes_; }

    // Seconds between refreshes on a display of that many per second.
    static double refreshPeriod(int perSecond);

  private:
    std::vector<std::shared_ptr<DisplayLink>> links_;
    std::vector<std::function<void()>> deferred_;
    bool stopped_ = false;
    bool failed_ = false;
    uint64_t refreshes_ = 0;
    double nextRefresh_ = 0.0;
};

}  // namespace ge::host
