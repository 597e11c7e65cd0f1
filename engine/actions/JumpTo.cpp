#include "actions/JumpTo.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

JumpTo* JumpTo::create(float duration, const Vec2& destination, float height, int jumps) {
    JumpTo* action = new (std::nothrow) JumpTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    if (jumps >= 0) {
        action->_destination = destination;
        action->_height = height;
        action->_jumps = jumps;
        action->_hasDestination = true;
    }
    action->autorelease();
    return action;
}

JumpTo* JumpTo::clone() const {
    JumpTo* copy = create(_duration, _destination, _height, _hasDestination ? _jumps : -1);
    return copy;
}

void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    _delta = _hasDestination ? _destination - _basePosition : Vec2::ZERO;
}

}  // namespace ge
