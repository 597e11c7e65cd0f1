/*
 * Fades a node's opacity linearly from the value read at start to a fixed target.
 */
#include "actions/FadeTo.h"

#include "scenegraph/Node.h"

#include <new>

namespace ge {

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    FadeTo* action = new (std::nothrow) FadeTo();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->targetOpacity = opacity;
    action->autorelease();
    return action;
}

void FadeTo::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    startOpacity = node->getOpacity();
}

void FadeTo::update(float t) {
    if (!target) return;
    // Example: start 200, target 50, t 0.5 gives 200 + (-150) * 0.5 = 125. The difference is taken
    // as int so that a falling fade stays negative, and the final cast truncates any fraction.
    float value = startOpacity + static_cast<float>(static_cast<int>(targetOpacity) - startOpacity) * t;
    target->setOpacity(static_cast<uint8_t>(value));
}

}  // namespace ge
