/*
 * Moves a node by a 3-D offset. Each update places the node at base + delta * t and then remembers
 * that spot. The next update shifts the base by any move made since, so outside moves stay in
 * effect.
 */
#include "actions/MoveBy.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

MoveBy* MoveBy::create(float duration, const Vec3& delta) {
    MoveBy* action = new (std::nothrow) MoveBy();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->delta = delta;
    action->autorelease();
    return action;
}

MoveBy* MoveBy::clone() const {
    return create(duration, delta);
}

MoveBy* MoveBy::reverse() const {
    // The reverse negates each component with the same duration.
    return create(duration, Vec3(-delta.x, -delta.y, -delta.z));
}

void MoveBy::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    basePosition = node->getPosition3D();
    lastSetPosition = basePosition;
}

void MoveBy::update(float t) {
    if (!target) return;
    Vec3 current = target->getPosition3D();
    // Example: base origin, delta (100,0,0), node set to (50,0,0) at t 0.5, then moved elsewhere
    // to (60,10,0). The base becomes (10,10,0), and t 1 puts the node at (110,10,0).
    basePosition = basePosition + (current - lastSetPosition);
    Vec3 position = basePosition + delta * t;
    target->setPosition3D(position);
    lastSetPosition = position;
}

}  // namespace ge
