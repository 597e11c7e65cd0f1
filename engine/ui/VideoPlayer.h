#pragma once

#include "foundation/Ref.h"

#include <functional>

class UIVideoViewWrapperIos;

namespace ge::experimental::ui {

// A video player for engine code: it makes the native video view and hears its
// playback events. Drive the view through getNativeView() (source, frame,
// playing, pausing, seeking, aspect ratio, full screen).
class VideoPlayer : public Ref {
  public:
    enum class EventType { PLAYING = 0, PAUSED = 1, STOPPED = 2, COMPLETED = 3 };
    using EventCallback = std::function<void(VideoPlayer* sender, EventType event)>;

    // Null when the native view cannot be made.
    static VideoPlayer* create();
    ~VideoPlayer() override;

    UIVideoViewWrapperIos* getNativeView() const { return _native; }
    void addEventListener(const EventCallback& callback) { _eventCallback = callback; }

    // Called by the native view with 0 playing, 1 paused, 2 stopped or 3 completed.
    virtual void onPlayEvent(int event);

  protected:
    VideoPlayer() = default;
    bool init();

  private:
    UIVideoViewWrapperIos* _native = nullptr;
    EventCallback _eventCallback;
};

}  // namespace ge::experimental::ui
