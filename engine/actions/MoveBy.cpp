#include "actions/MoveBy.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

MoveBy* MoveBy::create(float duration, const Vec3& delta) {
    MoveBy* action = new (std::nothrow) MoveBy();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->_delta = delta;
    action->autorelease();
    return action;
}

MoveBy* MoveBy::clone() const {
    return create(_duration, _delta);
}

MoveBy* MoveBy::reverse() const {
    return create(_duration, Vec3(-_delta.x, -_delta.y, -_delta.z));
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _basePosition = target->getPosition3D();
    _lastSetPosition = _basePosition;
}

void MoveBy::update(float t) {
    if (!_target) return;
    Vec3 current = _target->getPosition3D();
    _basePosition = _basePosition + (current - _lastSetPosition);
    Vec3 position = _basePosition + _delta * t;
    _target->setPosition3D(position);
    _lastSetPosition = position;
}

}  // namespace ge
