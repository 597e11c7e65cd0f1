#pragma once

#include <functional>
#include <memory>

namespace ge::host {

class RunLoop;

// A timer tied to the display refresh (the run loop's rate): once added to a run loop
// it calls its callback every frame-interval refreshes until invalidated.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
  public:
    using Callback = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> create(Callback callback);

    // Refreshes per call; values below 1 count as 1.
    void setFrameInterval(int interval);
    int frameInterval() const { return interval_; }

    void addToRunLoop(RunLoop& loop);
    // Removes the link from its run loop for good; the callback is not called again.
    void invalidate();
    bool isValid() const { return valid_; }

    // Clock time (seconds) of the refresh that fired the current or last call.
    double timestamp() const { return timestamp_; }

    // Called by the run loop at every refresh.
    void refresh(double now);

  private:
    explicit DisplayLink(Callback callback) : callback_(std::move(callback)) {}

    Callback callback_;
    int interval_ = 1;
    int countdown_ = 1;
    bool valid_ = true;
    RunLoop* loop_ = nullptr;
    double timestamp_ = 0.0;
};

}  // namespace ge::host
