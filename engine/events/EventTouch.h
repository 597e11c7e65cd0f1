#pragma once

#include <vector>

#include "events/Event.h"

namespace ge {

class Touch;

// One batch of touches in one phase. The touches belong to the GL view.
class EventTouch : public Event {
  public:
    // As many as the GL view has touch slots.
    static constexpr int MAX_TOUCHES = 15;

    enum class EventCode : int {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    EventTouch();
    ~EventTouch() override;

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode code) { _eventCode = code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

  private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

}  // namespace ge
