/*
 * Wraps a named custom-event callback as a dispatcher listener whose id is the event name, so
 * dispatching that name reaches it.
 */
#include "events/EventListenerCustom.h"

#include "events/EventCustom.h"

namespace ge {

EventListenerCustom::EventListenerCustom() = default;

EventListenerCustom::~EventListenerCustom() = default;

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback) {
    return createListener<EventListenerCustom>(eventName, callback);
}

bool EventListenerCustom::init(const ListenerID& listenerId, const std::function<void(EventCustom*)>& callback) {
    // Stored first; the adapter checks it on every call, so an empty one is skipped.
    onCustomEvent = callback;
    auto adapter = [this](Event* event) {
        if (onCustomEvent) onCustomEvent(static_cast<EventCustom*>(event));
    };
    return EventListener::init(Type::CUSTOM, listenerId, adapter);
}

bool EventListenerCustom::checkAvailable() {
    // Unlike acceleration, a listener with no callback is reported unavailable.
    return EventListener::checkAvailable() && onCustomEvent;
}

EventListenerCustom* EventListenerCustom::clone() {
    return create(_listenerID, onCustomEvent);
}

}  // namespace ge
