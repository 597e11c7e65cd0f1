#include "actions/RotateBy.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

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
    return make(duration, Vec3(-deltaAngle.x, -deltaAngle.y, -deltaAngle.z), is3D);
}

void RotateBy::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    if (is3D) {
        startAngle = node->getRotation3D();
    } else {
        startAngle.x = node->getRotationSkewX();
        startAngle.y = node->getRotationSkewY();
    }
}

void RotateBy::update(float t) {
    if (!target) return;
    if (is3D) {
        target->setRotation3D(startAngle + deltaAngle * t);
    } else if (startAngle.x == startAngle.y && deltaAngle.x == deltaAngle.y) {
        target->setRotation(startAngle.x + deltaAngle.x * t);
    } else {
        target->setRotationSkewX(startAngle.x + deltaAngle.x * t);
        target->setRotationSkewY(startAngle.y + deltaAngle.y * t);
    }
}

}  // namespace ge
