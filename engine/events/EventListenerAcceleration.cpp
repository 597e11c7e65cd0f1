/*
 * Wraps an acceleration callback as a dispatcher listener filed under one shared id. The init
 * method hands the base an adapter that casts each event to an acceleration event and passes its
 * reading on, while create and clone go through the shared create helper.
 */
#include "events/EventListenerAcceleration.h"

#include "events/EventAcceleration.h"

namespace ge {

const std::string EventListenerAcceleration::LISTENER_ID = "__ge_acceleration";

EventListenerAcceleration::EventListenerAcceleration() = default;

EventListenerAcceleration::~EventListenerAcceleration() = default;

EventListenerAcceleration* EventListenerAcceleration::create(
    const std::function<void(Acceleration*, Event*)>& callback) {
    return createListener<EventListenerAcceleration>(callback);
}

bool EventListenerAcceleration::init(const std::function<void(Acceleration*, Event*)>& callback) {
    // The adapter reads the public member at call time, so a callback set after creation is the
    // one used.
    auto adapter = [this](Event* event) {
        // A listener made without a callback is still available; it must hear nothing, not crash.
        if (!onAccelerationEvent) return;
        onAccelerationEvent(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
    };
    if (!EventListener::init(Type::ACCELERATION, LISTENER_ID, adapter)) return false;
    onAccelerationEvent = callback;
    return true;
}

bool EventListenerAcceleration::checkAvailable() {
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone() {
    return create(onAccelerationEvent);
}

}  // namespace ge
