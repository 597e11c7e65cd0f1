#pragma once

#include <memory>

namespace ge::host {
class DisplayLink;
}

// Drives the main loop: a display link on the main run loop that, at every tick,
// makes the GL view's context current and runs one turn of the director's loop.
class GEDirectorCaller {
  public:
    static GEDirectorCaller* sharedDirectorCaller();
    // Stops the loop and forgets the shared instance.
    static void destroy();

    // Replaces any running link by a new one with the current interval.
    void startMainLoop();
    void stopMainLoop();
    // Seconds per frame become display refreshes per frame (seconds x 60, truncated); restarts the link.
    void setAnimationInterval(double interval);
    void doCaller();

    int interval() const { return interval_; }
    void setInterval(int interval) { interval_ = interval; }
    bool isRunning() const { return displayLink_ != nullptr; }
    const std::shared_ptr<ge::host::DisplayLink>& displayLink() const { return displayLink_; }

  private:
    GEDirectorCaller() = default;
    ~GEDirectorCaller();

    std::shared_ptr<ge::host::DisplayLink> displayLink_;
    int interval_ = 1;
};
