#pragma once

#include <string>

#include "events/Event.h"

namespace ge {

// A named notification. The name is the listener id its listeners are filed under.
class EventCustom : public Event {
  public:
    explicit EventCustom(const std::string& eventName);
    ~EventCustom() override;

    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }
    const std::string& getEventName() const { return _eventName; }

  protected:
    void* _userData = nullptr;
    std::string _eventName;
};

}  // namespace ge
