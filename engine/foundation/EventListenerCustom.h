/*
 * Declares a listener bound to one event name and one callback. The dispatcher matches the name
 * against each custom event and calls the callback.
 */
#pragma once

#include <functional>
#include <string>

#include "foundation/Ref.h"

namespace ge {

class EventCustom;

// Listens for custom events of one name.
class EventListenerCustom : public Ref {
public:
    static EventListenerCustom* create(const std::string& eventName, const std::function<void(EventCustom*)>& callback);

    // The ID is the event name given at creation.
    const std::string& getListenerID() const { return _listenerID; }
    // Does nothing when no callback was set.
    void onEvent(EventCustom* event) {
        if (_onCustomEvent) _onCustomEvent(event);
    }
    // False for an empty callback; the dispatcher registers only listeners for which this is true.
    bool checkAvailable() const { return static_cast<bool>(_onCustomEvent); }

protected:
    bool init(const std::string& eventName, const std::function<void(EventCustom*)>& callback);

    std::string _listenerID;
    std::function<void(EventCustom*)> _onCustomEvent;
};

}  // namespace ge
