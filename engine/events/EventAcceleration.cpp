#include "events/EventAcceleration.h"

namespace ge {

EventAcceleration::EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION) {
    // Only the four numbers: the held sample is a value, not a second owner of the argument.
    _acc.x = acc.x;
    _acc.y = acc.y;
    _acc.z = acc.z;
    _acc.timestamp = acc.timestamp;
}

EventAcceleration::~EventAcceleration() = default;

}  // namespace ge
