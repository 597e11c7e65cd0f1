#include "actions/ActionInterval.h"

#include <algorithm>
#include <cfloat>

namespace ge {

bool ActionInterval::initWithDuration(float duration) {
    _duration = duration == 0 ? FLT_EPSILON : duration;
    _elapsed = 0;
    _firstTick = true;
    return true;
}

bool ActionInterval::isDone() const {
    return _elapsed >= _duration;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0;
    _firstTick = true;
}

void ActionInterval::step(float dt) {
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0;
    } else {
        _elapsed += dt;
    }
    float t = _elapsed / std::max(_duration, FLT_EPSILON);
    if (t < 1 && !(t > 0)) {
        t = 0;
    } else {
        t = std::min(t, 1.0f);
    }
    update(t);
}

}  // namespace ge
