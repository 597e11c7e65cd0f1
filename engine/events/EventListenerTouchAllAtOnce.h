/*
 * Declares a touch listener with four phase callbacks, each given the whole batch of touches and
 * the event. It has the same create, init, clone and checkAvailable members as the keyboard
 * listener, and every instance shares one fixed listener ID.
 */
#pragma once

#include <functional>
#include <vector>

#include "events/EventListener.h"

namespace ge {

class Touch;

// Sees all touches of an event together (less those a single-touch listener swallowed).
class EventListenerTouchAllAtOnce : public EventListener {
  public:
    static const std::string LISTENER_ID;

    static EventListenerTouchAllAtOnce* create();
    ~EventListenerTouchAllAtOnce() override;

    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

    EventListenerTouchAllAtOnce();
    bool init();
};

}  // namespace ge
