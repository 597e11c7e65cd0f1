/*
 * Builds a custom-typed event that keeps the given event name.
 */
#include "events/EventCustom.h"

namespace ge {

EventCustom::EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

EventCustom::~EventCustom() = default;

}  // namespace ge
