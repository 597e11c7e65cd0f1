/*
 * Runs two finite actions on the same node at once, keeping a retained reference to each.
 * Initialisation pads the shorter part with a trailing delay so that both parts span the same
 * duration. This lets update hand the same progress value to both parts. startWithTarget and stop
 * are forwarded to both parts.
 */
#include "actions/Spawn.h"

#include "actions/ActionList.h"
#include "actions/DelayTime.h"
#include "actions/Sequence.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cstdarg>
#include <new>

namespace ge {

Spawn* Spawn::create(FiniteTimeAction* action, ...) {
    va_list rest;
    va_start(rest, action);
    Spawn* result = combineActionList<Spawn>(action, rest);
    va_end(rest);
    return result;
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    if (!first || !second) {
        log("Spawn: cannot combine a missing action");
        return nullptr;
    }
    Spawn* spawn = new (std::nothrow) Spawn();
    if (!spawn) return nullptr;
    if (!spawn->initWithTwoActions(first, second)) {
        // The spawn is released here rather than autoreleased, because it is not returned.
        spawn->release();
        return nullptr;
    }
    spawn->autorelease();
    return spawn;
}

Spawn::~Spawn() {
    if (first) first->release();
    if (second) second->release();
}

bool Spawn::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    float d1 = one->getDuration();
    float d2 = two->getDuration();
    initWithDuration(std::max(d1, d2));
    // Example: durations 2 and 0.5 give a spawn of 2, and the second part becomes a sequence of
    // itself followed by a 1.5 delay.
    if (d1 > d2) {
        two = Sequence::createWithTwoActions(two, DelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        one = Sequence::createWithTwoActions(one, DelayTime::create(d2 - d1));
    }
    // If the padding sequence cannot be built, the part is null and init fails.
    if (!one || !two) return false;
    // Retaining before releasing keeps the parts alive when the current parts are passed in again.
    one->retain();
    two->retain();
    if (first) first->release();
    if (second) second->release();
    first = one;
    second = two;
    return true;
}

Spawn* Spawn::clone() const {
    FiniteTimeAction* one = first->clone();
    FiniteTimeAction* two = second->clone();
    if (!one || !two) {
        log("Spawn clone: a part cannot be copied");
        return nullptr;
    }
    return createWithTwoActions(one, two);
}

Spawn* Spawn::reverse() const {
    FiniteTimeAction* one = first->reverse();
    FiniteTimeAction* two = second->reverse();
    if (!one || !two) {
        log("Spawn reverse: a part has no reverse");
        return nullptr;
    }
    return createWithTwoActions(one, two);
}

void Spawn::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    first->startWithTarget(node);
    second->startWithTarget(node);
}

void Spawn::stop() {
    first->stop();
    second->stop();
    ActionInterval::stop();
}

void Spawn::update(float t) {
    if (first) first->update(t);
    if (second) second->update(t);
}

}  // namespace ge
