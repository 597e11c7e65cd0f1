/*
 * Declares a listener for custom events. create takes an event name and a callback that receives
 * EventCustom*, init takes a ListenerID instead, and the callback is kept in the public
 * onCustomEvent.
 */
#pragma once

#include <functional>

#include "events/EventListener.h"

namespace ge {

class EventCustom;

// Hears the custom events of one name.
class EventListenerCustom : public EventListener {
  public:
    static EventListenerCustom* create(const std::string& eventName,
                                       const std::function<void(EventCustom*)>& callback);
    ~EventListenerCustom() override;

    bool checkAvailable() override;
    EventListenerCustom* clone() override;

    EventListenerCustom();
    bool init(const ListenerID& listenerId, const std::function<void(EventCustom*)>& callback);

    std::function<void(EventCustom*)> onCustomEvent;
};

}  // namespace ge
