#include "actions/ScaleTo.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

ScaleTo* ScaleTo::create(float duration, float scale) {
    ScaleTo* action = new (std::nothrow) ScaleTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->_endScale = Vec3(scale, scale, scale);
    action->autorelease();
    return action;
}

ScaleTo* ScaleTo::clone() const {
    ScaleTo* copy = new (std::nothrow) ScaleTo();
    if (!copy) return nullptr;
    copy->initWithDuration(_duration);
    copy->_endScale = _endScale;
    copy->autorelease();
    return copy;
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startScale = Vec3(target->getScaleX(), target->getScaleY(), target->getScaleZ());
    _deltaScale = _endScale - _startScale;
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startScale.x + _deltaScale.x * t);
    _target->setScaleY(_startScale.y + _deltaScale.y * t);
    _target->setScaleZ(_startScale.z + _deltaScale.z * t);
}

}  // namespace ge
