/*
 * Implements the keyboard listener. init wraps the pressed and released callbacks in one adapter
 * that the base listener calls for each keyboard event, and clone copies both callbacks into a
 * listener built by create.
 */
#include "events/EventListenerKeyboard.h"

namespace ge {

const std::string EventListenerKeyboard::LISTENER_ID = "__ge_keyboard";

EventListenerKeyboard::EventListenerKeyboard() = default;

EventListenerKeyboard::~EventListenerKeyboard() = default;

EventListenerKeyboard* EventListenerKeyboard::create() {
    return createListener<EventListenerKeyboard>();
}

bool EventListenerKeyboard::init() {
    // The adapter captures this and reads the callbacks only when called, so callbacks set after
    // init are still used.
    auto adapter = [this](Event* event) {
        // The static_cast relies on the adapter receiving only keyboard events, since it is
        // registered under Type::KEYBOARD.
        auto* keyEvent = static_cast<EventKeyboard*>(event);
        if (keyEvent->isPressed()) {
            if (onKeyPressed) onKeyPressed(keyEvent->getKeyCode(), event);
        } else {
            if (onKeyReleased) onKeyReleased(keyEvent->getKeyCode(), event);
        }
    };
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, adapter);
}

bool EventListenerKeyboard::checkAvailable() {
    // A listener with neither callback set reports itself unavailable.
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone() {
    EventListenerKeyboard* copy = create();
    // If create returns null, clone returns null too.
    if (!copy) return nullptr;
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

}  // namespace ge
