/*
 * Moves a node to a fixed 3-D position by setting MoveBy's offset when the action starts. The 2-D
 * create sets the destination's z to 0.
 */
#include "actions/MoveTo.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return create(duration, Vec3(position.x, position.y, 0));
}

MoveTo* MoveTo::create(float duration, const Vec3& position) {
    MoveTo* action = new (std::nothrow) MoveTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->destination = position;
    action->autorelease();
    return action;
}

MoveTo* MoveTo::clone() const {
    return create(duration, destination);
}

void MoveTo::startWithTarget(Node* node) {
    MoveBy::startWithTarget(node);
    // The base start runs first to record the base and last positions. Example: a node at
    // (10,20,5) moving to (0,0,0) gets delta (-10,-20,-5).
    delta = destination - node->getPosition3D();
}

}  // namespace ge
