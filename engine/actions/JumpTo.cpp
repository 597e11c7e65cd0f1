/*
 * Jumps a node to a fixed destination. The offset is worked out from the node's position when the
 * action starts, and everything else is left to JumpBy.
 */
#include "actions/JumpTo.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

JumpTo* JumpTo::create(float duration, const Vec2& destination, float height, int jumps) {
    JumpTo* action = new (std::nothrow) JumpTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    if (jumps >= 0) {
        action->destination = destination;
        action->height = height;
        action->jumps = jumps;
        action->hasDestination = true;
    }
    action->autorelease();
    return action;
}

JumpTo* JumpTo::clone() const {
    // A copy of a waiting-only action is made with -1 jumps, so it also only waits.
    JumpTo* copy = create(duration, destination, height, hasDestination ? jumps : -1);
    return copy;
}

void JumpTo::startWithTarget(Node* node) {
    JumpBy::startWithTarget(node);
    // This must follow the base start, which sets basePosition; without a destination the delta is
    // zero.
    delta = hasDestination ? destination - basePosition : Vec2::ZERO;
}

}  // namespace ge
