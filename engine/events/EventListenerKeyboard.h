/*
 * Declares the keyboard listener. Its pressed and released callbacks each receive the key code and
 * the raw event, and every instance shares one fixed listener ID.
 */
#pragma once

#include <functional>

#include "events/EventKeyboard.h"
#include "events/EventListener.h"

namespace ge {

class EventListenerKeyboard : public EventListener {
  public:
    static const std::string LISTENER_ID;

    static EventListenerKeyboard* create();
    ~EventListenerKeyboard() override;

    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

    EventListenerKeyboard();
    bool init();
};

}  // namespace ge
