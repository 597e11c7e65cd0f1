#include "actions/JumpBy.h"

#include "scenegraph/Node.h"

#include <cmath>
#include <new>

namespace ge {

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps) {
    JumpBy* action = new (std::nothrow) JumpBy();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    if (jumps >= 0) {
        action->_delta = delta;
        action->_height = height;
        action->_jumps = jumps;
    }
    action->autorelease();
    return action;
}

JumpBy* JumpBy::clone() const {
    return create(_duration, _delta, _height, _jumps);
}

JumpBy* JumpBy::reverse() const {
    return create(_duration, -_delta, _height, _jumps);
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _basePosition = target->getPosition();
    _lastSetPosition = _basePosition;
}

void JumpBy::update(float t) {
    if (!_target) return;
    float frac = std::fmod(t * static_cast<float>(_jumps), 1.0f);
    float y = _height * 4 * frac * (1 - frac) + _delta.y * t;
    float x = _delta.x * t;
    Vec2 current = _target->getPosition();
    _basePosition += current - _lastSetPosition;
    Vec2 position = _basePosition + Vec2(x, y);
    _target->setPosition(position);
    _lastSetPosition = position;
}

}  // namespace ge
