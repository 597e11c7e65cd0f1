/*
 * Chains two finite actions so the second starts when the first ends, holding a retained reference
 * to each. startWithTarget computes the first part's share of the total time. update maps overall
 * progress onto the part it falls in, and finishes or rewinds the other part when progress crosses
 * the boundary. stop must reach the part that was driven last.
 */
#include "actions/Sequence.h"

#include "actions/ActionList.h"
#include "foundation/Log.h"

#include <cstdarg>
#include <new>

namespace ge {

Sequence* Sequence::create(FiniteTimeAction* action, ...) {
    va_list rest;
    va_start(rest, action);
    Sequence* result = combineActionList<Sequence>(action, rest);
    va_end(rest);
    return result;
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
    if (actions[0]) actions[0]->release();
    if (actions[1]) actions[1]->release();
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    initWithDuration(first->getDuration() + second->getDuration());
    // Both new parts are retained before the old ones are released, so passing the current parts
    // in again does not free them midway.
    first->retain();
    second->retain();
    if (actions[0]) actions[0]->release();
    if (actions[1]) actions[1]->release();
    actions[0] = first;
    actions[1] = second;
    return true;
}

Sequence* Sequence::clone() const {
    FiniteTimeAction* first = actions[0]->clone();
    FiniteTimeAction* second = actions[1]->clone();
    if (!first || !second) {
        log("Sequence clone: a part cannot be copied");
        return nullptr;
    }
    return createWithTwoActions(first, second);
}

Sequence* Sequence::reverse() const {
    // The order is swapped: the reverse of the second part plays first.
    FiniteTimeAction* second = actions[1]->reverse();
    FiniteTimeAction* first = actions[0]->reverse();
    if (!first || !second) {
        log("Sequence reverse: a part has no reverse");
        return nullptr;
    }
    return createWithTwoActions(second, first);
}

void Sequence::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    // Example: parts of 1 s and 3 s give split 0.25.
    split = actions[0]->getDuration() / duration;
    lastIndex = -1;
}

void Sequence::stop() {
    if (lastIndex != -1) actions[lastIndex]->stop();
    ActionInterval::stop();
}

void Sequence::update(float t) {
    int found;
    float localTime;
    if (t < split) {
        found = 0;
        // A zero split means the first part takes no time, so it counts as finished rather than
        // dividing by zero.
        localTime = split == 0 ? 1 : t / split;
        if (lastIndex == 1) {
            // Running backwards out of the second part: rewind it first.
            actions[1]->update(0);
            actions[1]->stop();
        }
    } else {
        found = 1;
        // Example with split 0.25: t = 0.5 gives (0.5 - 0.25) / 0.75, one third of the way through
        // the second part.
        localTime = split == 1 ? 1 : (t - split) / (1 - split);
        if (lastIndex == -1) {
            // The first part never ran (a large step skipped it): play it through.
            actions[0]->startWithTarget(target);
            actions[0]->update(1);
            actions[0]->stop();
        } else if (lastIndex == 0) {
            actions[0]->update(1);
            actions[0]->stop();
        }
    }
    FiniteTimeAction* action = actions[found];
    // Once the current part reports done, later updates that land in the same part are skipped.
    if (found == lastIndex && action->isDone()) return;
    if (found != lastIndex) action->startWithTarget(target);
    action->update(localTime);
    lastIndex = found;
}

}  // namespace ge
