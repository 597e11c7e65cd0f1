/*
 * Scales a node from the scale it has when the action starts to a fixed factor on all three axes.
 * Each axis moves linearly with progress.
 */
#include "actions/ScaleTo.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

ScaleTo* ScaleTo::create(float duration, float scale) {
    ScaleTo* action = new (std::nothrow) ScaleTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->endScale = Vec3(scale, scale, scale);
    action->autorelease();
    return action;
}

ScaleTo* ScaleTo::clone() const {
    ScaleTo* copy = new (std::nothrow) ScaleTo();
    if (!copy) return nullptr;
    copy->initWithDuration(duration);
    copy->endScale = endScale;
    copy->autorelease();
    return copy;
}

void ScaleTo::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    // The start is read on each run, so a reused or cloned action scales from the node's current
    // scale rather than from one fixed at creation.
    startScale = Vec3(node->getScaleX(), node->getScaleY(), node->getScaleZ());
    deltaScale = endScale - startScale;
}

void ScaleTo::update(float t) {
    // When no target is set, update does nothing.
    if (!target) return;
    target->setScaleX(startScale.x + deltaScale.x * t);
    target->setScaleY(startScale.y + deltaScale.y * t);
    target->setScaleZ(startScale.z + deltaScale.z * t);
}

}  // namespace ge
