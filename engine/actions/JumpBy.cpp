/*
 * Moves a node along parabolic jumps. startWithTarget records the base position. Each update adds
 * the linear offset plus a hop height to that base, first shifting the base by however far others
 * moved the node since the last update.
 */
#include "actions/JumpBy.h"

#include "scenegraph/Node.h"

#include <cmath>
#include <new>

namespace ge {

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps) {
    JumpBy* action = new (std::nothrow) JumpBy();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    // A negative count leaves delta, height and jumps at zero, so update keeps the node where it
    // is.
    if (jumps >= 0) {
        action->delta = delta;
        action->height = height;
        action->jumps = jumps;
    }
    action->autorelease();
    return action;
}

JumpBy* JumpBy::clone() const {
    return create(duration, delta, height, jumps);
}

JumpBy* JumpBy::reverse() const {
    return create(duration, -delta, height, jumps);
}

void JumpBy::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    basePosition = node->getPosition();
    lastSetPosition = basePosition;
}

void JumpBy::update(float t) {
    if (!target) return;
    // Example: 2 jumps at t 0.25 give frac 0.5 and the full height (4 * 0.5 * 0.5 = 1). At t 0.5,
    // frac is 0 and the node touches the straight path.
    float frac = std::fmod(t * static_cast<float>(jumps), 1.0f);
    float y = height * 4 * frac * (1 - frac) + delta.y * t;
    float x = delta.x * t;
    Vec2 current = target->getPosition();
    // Moves made by others since the last update carry over into the base, so they are kept.
    basePosition += current - lastSetPosition;
    Vec2 position = basePosition + Vec2(x, y);
    target->setPosition(position);
    lastSetPosition = position;
}

}  // namespace ge
