#include "actions/Sequence.h"

#include "actions/ExtraAction.h"
#include "foundation/Log.h"

#include <cstdarg>
#include <new>

namespace ge {

Sequence* Sequence::create(FiniteTimeAction* action, ...) {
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
    return static_cast<Sequence*>(result);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    if (!first || !second) {
        log("Sequence: cannot combine a missing action");
        return nullptr;
    }
    Sequence* sequence = new (std::nothrow) Sequence();
    if (!sequence) return nullptr;
    sequence->initWithTwoActions(first, second);
    sequence->autorelease();
    return sequence;
}

Sequence::~Sequence() {
    if (_actions[0]) _actions[0]->release();
    if (_actions[1]) _actions[1]->release();
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    initWithDuration(first->getDuration() + second->getDuration());
    first->retain();
    second->retain();
    if (_actions[0]) _actions[0]->release();
    if (_actions[1]) _actions[1]->release();
    _actions[0] = first;
    _actions[1] = second;
    return true;
}

Sequence* Sequence::clone() const {
    FiniteTimeAction* first = _actions[0]->clone();
    FiniteTimeAction* second = _actions[1]->clone();
    if (!first || !second) {
        log("Sequence clone: a part cannot be copied");
        return nullptr;
    }
    return createWithTwoActions(first, second);
}

Sequence* Sequence::reverse() const {
    FiniteTimeAction* second = _actions[1]->reverse();
    FiniteTimeAction* first = _actions[0]->reverse();
    if (!first || !second) {
        log("Sequence reverse: a part has no reverse");
        return nullptr;
    }
    return createWithTwoActions(second, first);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _split = _actions[0]->getDuration() / _duration;
    _lastIndex = -1;
}

void Sequence::stop() {
    if (_lastIndex != -1) _actions[_lastIndex]->stop();
    ActionInterval::stop();
}

void Sequence::update(float t) {
    int found;
    float localTime;
    if (t < _split) {
        found = 0;
        localTime = _split == 0 ? 1 : t / _split;
        if (_lastIndex == 1) {
            // Running backwards out of the second part: rewind it first.
            _actions[1]->update(0);
            _actions[1]->stop();
        }
    } else {
        found = 1;
        localTime = _split == 1 ? 1 : (t - _split) / (1 - _split);
        if (_lastIndex == -1) {
            // The first part never ran (a large step skipped it): play it through.
            _actions[0]->startWithTarget(_target);
            _actions[0]->update(1);
            _actions[0]->stop();
        } else if (_lastIndex == 0) {
            _actions[0]->update(1);
            _actions[0]->stop();
        }
    }
    FiniteTimeAction* action = _actions[found];
    if (found == _lastIndex && action->isDone()) return;
    if (found != _lastIndex) action->startWithTarget(_target);
    action->update(localTime);
    _lastIndex = found;
}

}  // namespace ge
