#include "actions/RotateBy.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

RotateBy* RotateBy::make(float duration, const Vec3& angle, bool is3D) {
    RotateBy* action = new (std::nothrow) RotateBy();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->_deltaAngle = angle;
    action->_is3D = is3D;
    action->autorelease();
    return action;
}

RotateBy* RotateBy::create(float duration, float angle) {
    return make(duration, Vec3(angle, angle, 0), false);
}

RotateBy* RotateBy::create(float duration, float angleX, float angleY) {
    return make(duration, Vec3(angleX, angleY, 0), false);
}

RotateBy* RotateBy::create3D(float duration, const Vec3& angle) {
    return make(duration, angle, true);
}

RotateBy* RotateBy::clone() const {
    return make(_duration, _deltaAngle, _is3D);
}

RotateBy* RotateBy::reverse() const {
    return make(_duration, Vec3(-_deltaAngle.x, -_deltaAngle.y, -_deltaAngle.z), _is3D);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (_is3D) {
        _startAngle = target->getRotation3D();
    } else {
        _startAngle.x = target->getRotationSkewX();
        _startAngle.y = target->getRotationSkewY();
    }
}

void RotateBy::update(float t) {
    if (!_target) return;
    if (_is3D) {
        _target->setRotation3D(_startAngle + _deltaAngle * t);
    } else if (_startAngle.x == _startAngle.y && _deltaAngle.x == _deltaAngle.y) {
        _target->setRotation(_startAngle.x + _deltaAngle.x * t);
    } else {
        _target->setRotationSkewX(_startAngle.x + _deltaAngle.x * t);
        _target->setRotationSkewY(_startAngle.y + _deltaAngle.y * t);
    }
}

}  // namespace ge
