#pragma once

#include "foundation/Ref.h"
#include "foundation/Vector.h"

#include <functional>
#include <string>

namespace ge {

class Event;
class EventCustom;
class EventListenerCustom;

// Delivers events to registered listeners. Starts disabled; the director enables
// it when it installs its GL view. So far it knows custom listeners only, called in
// the order they were added.
class EventDispatcher : public Ref {
  public:
    EventDispatcher();
    ~EventDispatcher() override;

    // Registers a listener for custom events of that name; returned autoreleased,
    // the dispatcher holds its own reference. Null when the callback is empty.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);
    void removeEventListener(EventListenerCustom* listener);
    void removeAllEventListeners();

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

  private:
    Vector<EventListenerCustom*> _customListeners;
    bool _isEnabled = false;
};

}  // namespace ge
