#include "actions/RotateTo.h"

#include "scenegraph/Node.h"

#include <cmath>
#include <new>

namespace ge {

RotateTo* RotateTo::create(float duration, float angle) {
    RotateTo* action = new (std::nothrow) RotateTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->_targetAngle.x = angle;
    action->_targetAngle.y = angle;
    action->autorelease();
    return action;
}

void RotateTo::calculateAngles(float& start, float& delta, float target) {
    start = start > 0 ? std::fmod(start, 360.0f) : std::fmod(start, -360.0f);
    delta = target - start;
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
}

RotateTo* RotateTo::clone() const {
    RotateTo* copy = new (std::nothrow) RotateTo();
    if (!copy) return nullptr;
    copy->initWithDuration(_duration);
    copy->_is3D = _is3D;
    copy->_targetAngle = _targetAngle;
    copy->autorelease();
    return copy;
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (_is3D) {
        _startAngle = target->getRotation3D();
    } else {
        _startAngle.x = target->getRotationSkewX();
        _startAngle.y = target->getRotationSkewY();
    }
    calculateAngles(_startAngle.x, _deltaAngle.x, _targetAngle.x);
    calculateAngles(_startAngle.y, _deltaAngle.y, _targetAngle.y);
    calculateAngles(_startAngle.z, _deltaAngle.z, _targetAngle.z);
}

void RotateTo::update(float t) {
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
