#include "actions/FadeTo.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    FadeTo* action = new (std::nothrow) FadeTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->_targetOpacity = opacity;
    action->autorelease();
    return action;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startOpacity = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!_target) return;
    float value = _startOpacity + static_cast<float>(static_cast<int>(_targetOpacity) - _startOpacity) * t;
    _target->setOpacity(static_cast<uint8_t>(value));
}

}  // namespace ge
