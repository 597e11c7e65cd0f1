/*
 * Declares the acceleration listener, whose callback is a public member the adapter reads on each
 * event.
 */
#pragma once

#include <functional>

#include "events/Acceleration.h"
#include "events/EventListener.h"

namespace ge {

class EventListenerAcceleration : public EventListener {
  public:
    static const std::string LISTENER_ID;

    static EventListenerAcceleration* create(const std::function<void(Acceleration*, Event*)>& callback);
    ~EventListenerAcceleration() override;

    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

    std::function<void(Acceleration*, Event*)> onAccelerationEvent;

    // Public because the shared create helper constructs with new and calls init directly.
    EventListenerAcceleration();
    bool init(const std::function<void(Acceleration*, Event*)>& callback);
};

}  // namespace ge
