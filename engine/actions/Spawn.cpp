#include "actions/Spawn.h"

#include "actions/DelayTime.h"
#include "actions/ExtraAction.h"
#include "actions/Sequence.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cstdarg>
#include <new>

namespace ge {

Spawn* Spawn::create(FiniteTimeAction* action, ...) {
    if (!action) return nullptr;
    va_list args;
    va_start(args, action);
    FiniteTimeAction* result = action;
    FiniteTimeAction* next = va_arg(args, FiniteTimeAction*);
    if (!next) {
        result = createWithTwoActions(action, ExtraAction::create());
    }
    while (next && result) {
        result = createWithTwoActions(result, next);
        next = va_arg(args, FiniteTimeAction*);
    }
    va_end(args);
    return static_cast<Spawn*>(result);
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    if (!first || !second) {
        log("Spawn: cannot combine a missing action");
        return nullptr;
    }
    Spawn* spawn = new (std::nothrow) Spawn();
    if (!spawn) return nullptr;
    if (!spawn->initWithTwoActions(first, second)) {
        spawn->release();
        return nullptr;
    }
    spawn->autorelease();
    return spawn;
}

Spawn::~Spawn() {
    if (_first) _first->release();
    if (_second) _second->release();
}

bool Spawn::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    float d1 = first->getDuration();
    float d2 = second->getDuration();
    initWithDuration(std::max(d1, d2));
    if (d1 > d2) {
        second = Sequence::createWithTwoActions(second, DelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        first = Sequence::createWithTwoActions(first, DelayTime::create(d2 - d1));
    }
    if (!first || !second) return false;
    first->retain();
    second->retain();
    if (_first) _first->release();
    if (_second) _second->release();
    _first = first;
    _second = second;
    return true;
}

Spawn* Spawn::clone() const {
    FiniteTimeAction* first = _first->clone();
    FiniteTimeAction* second = _second->clone();
    if (!first || !second) {
        log("Spawn clone: a part cannot be copied");
        return nullptr;
    }
    return createWithTwoActions(first, second);
}

Spawn* Spawn::reverse() const {
    FiniteTimeAction* first = _first->reverse();
    FiniteTimeAction* second = _second->reverse();
    if (!first || !second) {
        log("Spawn reverse: a part has no reverse");
        return nullptr;
    }
    return createWithTwoActions(first, second);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _first->startWithTarget(target);
    _second->startWithTarget(target);
}

void Spawn::stop() {
    _first->stop();
    _second->stop();
    ActionInterval::stop();
}

void Spawn::update(float t) {
    if (_first) _first->update(t);
    if (_second) _second->update(t);
}

}  // namespace ge
