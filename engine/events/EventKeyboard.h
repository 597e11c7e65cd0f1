/*
 * Declares the keyboard event: a key code and a pressed flag, both fixed at construction.
 */
#pragma once

#include "events/Event.h"

namespace ge {

// A key press or release, for the keyboard listener.
class EventKeyboard : public Event {
  public:
    // KEY_NONE is zero; the others follow in order from one.
    enum class KeyCode : int {
        KEY_NONE = 0,
        KEY_BACK,
        KEY_MENU,
        KEY_ENTER,
        KEY_ESCAPE,
        KEY_SPACE,
        KEY_BACKSPACE,
        KEY_TAB,
        KEY_LEFT_ARROW,
        KEY_RIGHT_ARROW,
        KEY_UP_ARROW,
        KEY_DOWN_ARROW,
    };

    EventKeyboard(KeyCode keyCode, bool isPressed);
    ~EventKeyboard() override;

    KeyCode getKeyCode() const { return _keyCode; }
    // False means the key was released.
    bool isPressed() const { return _isPressed; }

  private:
    KeyCode _keyCode;
    bool _isPressed;
};

}  // namespace ge
