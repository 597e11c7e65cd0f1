/*
 * Builds a keyboard event from a key code and whether it was pressed.
 */
#include "events/EventKeyboard.h"

namespace ge {

EventKeyboard::EventKeyboard(KeyCode keyCode, bool isPressed)
    : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed) {}

EventKeyboard::~EventKeyboard() = default;

}  // namespace ge
