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
    action->_destination = position;
    action->autorelease();
    return action;
}

MoveTo* MoveTo::clone() const {
    return create(_duration, _destination);
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    _delta = _destination - target->getPosition3D();
}

}  // namespace ge
