/*
 * Turns a node to fixed angles by the shorter way. startWithTarget reads the current rotation,
 * folds it and works out per-axis deltas. update applies them through the shared rotation helpers.
 */
#include "actions/RotateTo.h"

#include "actions/Rotation.h"

#include <cmath>
#include <new>

namespace ge {

RotateTo* RotateTo::create(float duration, float angle) {
    RotateTo* action = new (std::nothrow) RotateTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    // Only x and y are set; create leaves the z target as constructed.
    action->targetAngle.x = angle;
    action->targetAngle.y = angle;
    action->autorelease();
    return action;
}

void RotateTo::calculateAngles(float& start, float& delta, float target) {
    // Example: start 370 and target 350 fold the start to 10, giving delta 340. That becomes -20,
    // a 20-degree turn backwards instead of 340 forwards.
    start = start > 0 ? std::fmod(start, 360.0f) : std::fmod(start, -360.0f);
    delta = target - start;
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
}

RotateTo* RotateTo::clone() const {
    // The copy is built field by field because create cannot set the 3-D flag.
    RotateTo* copy = new (std::nothrow) RotateTo();
    if (!copy) return nullptr;
    copy->initWithDuration(duration);
    copy->is3D = is3D;
    copy->targetAngle = targetAngle;
    copy->autorelease();
    return copy;
}

void RotateTo::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    readRotation(node, is3D, startAngle);
    calculateAngles(startAngle.x, deltaAngle.x, targetAngle.x);
    calculateAngles(startAngle.y, deltaAngle.y, targetAngle.y);
    // z is folded the same way, which matters in 3-D mode.
    calculateAngles(startAngle.z, deltaAngle.z, targetAngle.z);
}

void RotateTo::update(float t) {
    if (target) applyRotation(target, is3D, startAngle, deltaAngle, t);
}

}  // namespace ge
