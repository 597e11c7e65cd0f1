#include "actions/RepeatForever.h"

#include "foundation/Log.h"

#include <cmath>
#include <new>

namespace ge {

RepeatForever* RepeatForever::create(ActionInterval* inner) {
    if (!inner) {
        log("RepeatForever: no action to repeat");
        return nullptr;
    }
    RepeatForever* action = new (std::nothrow) RepeatForever();
    if (!action) return nullptr;
    action->initWithAction(inner);
    action->autorelease();
    return action;
}

RepeatForever::~RepeatForever() {
    if (_inner) _inner->release();
}

bool RepeatForever::initWithAction(ActionInterval* inner) {
    inner->retain();
    if (_inner) _inner->release();
    _inner = inner;
    return true;
}

RepeatForever* RepeatForever::clone() const {
    ActionInterval* inner = _inner->clone();
    if (!inner) {
        log("RepeatForever clone: the inner action cannot be copied");
        return nullptr;
    }
    return create(inner);
}

RepeatForever* RepeatForever::reverse() const {
    ActionInterval* inner = _inner->reverse();
    if (!inner) {
        log("RepeatForever reverse: the inner action has no reverse");
        return nullptr;
    }
    return create(inner);
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::step(float dt) {
    _inner->step(dt);
    if (_inner->isDone()) {
        float duration = _inner->getDuration();
        float overshoot = _inner->getElapsed() - duration;
        if (overshoot > duration) overshoot = std::fmod(overshoot, duration);
        _inner->startWithTarget(_target);
        // The first step after a start only resets the clock (update 0); the second
        // carries the overshoot into the new run.
        _inner->step(0);
        _inner->step(overshoot);
    }
}

}  // namespace ge
