/*
 * Tags the event as TOUCH and reserves room for MAX_TOUCHES pointers up front.
 */
#include "events/EventTouch.h"

namespace ge {

EventTouch::EventTouch() : Event(Type::TOUCH) {
    _touches.reserve(MAX_TOUCHES);
}

EventTouch::~EventTouch() = default;

}  // namespace ge
