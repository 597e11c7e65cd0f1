/*
 * Builds the base event from its type and destroys it.
 */
#include "events/Event.h"

namespace ge {

Event::Event(Type type) : _type(type) {}

Event::~Event() = default;

}  // namespace ge
