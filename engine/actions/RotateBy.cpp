/*
 * Turns a node by fixed angles from its current rotation. make sets the angles and the 3-D flag.
 * startWithTarget reads the node's rotation through the shared rotation helpers, and update
 * applies start + delta * t through them.
 */
#include "actions/RotateBy.h"

#include "actions/Rotation.h"

#include <new>

namespace ge {

// Every create, clone and reverse goes through make, so the 3-D flag always travels with the
// angles.
RotateBy* RotateBy::make(float duration, const Vec3& angle, bool is3D) {
    RotateBy* action = new (std::nothrow) RotateBy();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->deltaAngle = angle;
    action->is3D = is3D;
    action->autorelease();
    return action;
}

RotateBy* RotateBy::create(float duration, float angle) {
    // A single angle turns x and y alike.
    return make(duration, Vec3(angle, angle, 0), false);
}

RotateBy* RotateBy::create(float duration, float angleX, float angleY) {
    return make(duration, Vec3(angleX, angleY, 0), false);
}

RotateBy* RotateBy::create3D(float duration, const Vec3& angle) {
    return make(duration, angle, true);
}

RotateBy* RotateBy::clone() const {
    return make(duration, deltaAngle, is3D);
}

RotateBy* RotateBy::reverse() const {
    // The reverse negates each axis and keeps the same mode.
    return make(duration, Vec3(-deltaAngle.x, -deltaAngle.y, -deltaAngle.z), is3D);
}

void RotateBy::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    // The starting angles are read per mode, so update adds the delta on top of where the node
    // stood.
    readRotation(node, is3D, startAngle);
}

void RotateBy::update(float t) {
    if (target) applyRotation(target, is3D, startAngle, deltaAngle, t);
}

}  // namespace ge
