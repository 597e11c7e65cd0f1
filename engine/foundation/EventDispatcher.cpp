/*
 * Keeps a list of custom-event listeners and calls those whose ID matches an event's name.
 * Listeners are appended in registration order with a fixed priority of 1. Dispatch walks a copy
 * of that list, so callbacks may add or remove listeners while it runs.
 */
#include "foundation/EventDispatcher.h"

#include "foundation/EventCustom.h"
#include "foundation/EventListenerCustom.h"

namespace ge {

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() = default;

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    // Only a listener with a callback is registered. An empty callback still gets its listener
    // returned, but it is never added to the list.
    if (listener && listener->checkAvailable()) {
        listener->setAssociatedNode(nullptr);
        listener->setFixedPriority(1);
        listener->setRegistered(true);
        listener->setPaused(false);
        _customListeners.pushBack(listener);
    }
    return listener;
}

void EventDispatcher::removeEventListener(EventListenerCustom* listener) {
    if (!listener || !_customListeners.contains(listener)) return;
    // The flag is cleared before erasing so that a dispatch already walking its copy skips this
    // listener.
    listener->setRegistered(false);
    _customListeners.eraseObject(listener);
}

void EventDispatcher::removeAllEventListeners() {
    for (EventListenerCustom* listener : _customListeners) listener->setRegistered(false);
    _customListeners.clear();
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!_isEnabled || !event || event->getType() != Event::Type::CUSTOM) return;
    auto* custom = static_cast<EventCustom*>(event);
    // A copy holds the listeners alive while callbacks add or remove listeners.
    Vector<EventListenerCustom*> listeners(_customListeners);
    for (EventListenerCustom* listener : listeners) {
        if (event->isStopped()) break;
        // A listener removed by an earlier callback in this same dispatch is still in the copy;
        // the registered check skips it.
        if (listener->getListenerID() != custom->getEventName() || !listener->isRegistered()) continue;
        if (!listener->isEnabled() || listener->isPaused()) continue;
        // Custom listeners have no node, so the target is always null.
        event->setCurrentTarget(nullptr);
        listener->getOnEvent()(event);
    }
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    // The event lives on the stack, so listeners must not keep its pointer after their callback
    // returns.
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event);
}

}  // namespace ge
