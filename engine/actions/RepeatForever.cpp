/*
 * Repeats an interval action endlessly. The retained inner action is stepped with each frame's
 * time and restarted on the same target whenever it finishes. The time it ran past its end carries
 * into the next run, cut down modulo the inner duration when it exceeds a whole run.
 */
#include "actions/RepeatForever.h"

#include "foundation/Log.h"

#include <cmath>
#include <new>

namespace ge {

RepeatForever* RepeatForever::create(ActionInterval* inner) {
    // A null inner action is refused here, so later methods can dereference inner without checks.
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
    if (inner) inner->release();
}

bool RepeatForever::initWithAction(ActionInterval* action) {
    // Retaining before releasing keeps the action alive when the same one is passed again.
    action->retain();
    if (inner) inner->release();
    inner = action;
    return true;
}

RepeatForever* RepeatForever::clone() const {
    ActionInterval* copy = inner->clone();
    if (!copy) {
        log("RepeatForever clone: the copy action cannot be copied");
        return nullptr;
    }
    return create(copy);
}

RepeatForever* RepeatForever::reverse() const {
    ActionInterval* reversed = inner->reverse();
    if (!reversed) {
        log("RepeatForever reverse: the reversed action has no reverse");
        return nullptr;
    }
    return create(reversed);
}

void RepeatForever::startWithTarget(Node* node) {
    // The inner action starts on the same node so that its updates drive that node.
    ActionInterval::startWithTarget(node);
    inner->startWithTarget(node);
}

void RepeatForever::step(float dt) {
    inner->step(dt);
    if (inner->isDone()) {
        float innerDuration = inner->getDuration();
        // Example: duration 1 and elapsed 1.3 give an overshoot of 0.3. Elapsed 3.5 gives 2.5,
        // which exceeds one run and is cut to 0.5.
        float overshoot = inner->getElapsed() - innerDuration;
        if (overshoot > innerDuration) overshoot = std::fmod(overshoot, innerDuration);
        // Restarting resets the inner action's clock.
        inner->startWithTarget(target);
        // The first step after a start only resets the clock (update 0); the second
        // carries the overshoot into the new run.
        inner->step(0);
        inner->step(overshoot);
    }
}

}  // namespace ge
