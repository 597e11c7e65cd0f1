/*
 * Builds custom listeners. create allocates without throwing, runs init, and returns an
 * autoreleased object or null.
 */
#include "foundation/EventListenerCustom.h"

#include <new>

namespace ge {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback) {
    // Allocation failure gives null rather than an exception; the delete below is then a no-op.
    auto* listener = new (std::nothrow) EventListenerCustom();
    if (listener && listener->init(eventName, callback)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerCustom::init(const std::string& eventName, const std::function<void(EventCustom*)>& callback) {
    _onCustomEvent = callback;
    _listenerID = eventName;
    // Always succeeds; an empty callback is accepted here and reported by checkAvailable.
    return true;
}

}  // namespace ge
