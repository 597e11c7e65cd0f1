/*
 * Turns frame deltas into normalised time: init and start reset the clock, and each step clamps
 * elapsed over duration into 0 to 1 before calling update.
 */
#include "actions/ActionInterval.h"

#include <algorithm>
#include <cfloat>

namespace ge {

bool ActionInterval::initWithDuration(float seconds) {
    duration = seconds == 0 ? FLT_EPSILON : seconds;
    elapsed = 0;
    firstTick = true;
    return true;
}

bool ActionInterval::isDone() const {
    return elapsed >= duration;
}

void ActionInterval::startWithTarget(Node* node) {
    FiniteTimeAction::startWithTarget(node);
    elapsed = 0;
    firstTick = true;
}

void ActionInterval::step(float dt) {
    if (firstTick) {
        firstTick = false;
        elapsed = 0;
    } else {
        elapsed += dt;
    }
    float t = elapsed / std::max(duration, FLT_EPSILON);
    // Zero or negative t becomes 0; for example, elapsed 3 over duration 2 gives 1.5, which is
    // clamped to 1.
    if (t < 1 && !(t > 0)) {
        t = 0;
    } else {
        t = std::min(t, 1.0f);
    }
    update(t);
}

}  // namespace ge
