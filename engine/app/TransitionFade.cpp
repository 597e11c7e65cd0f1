/*
 * Builds a fade transition that covers the screen with a colour layer, swaps the scenes while
 * covered, then uncovers and finishes. `create` and `initWithDuration` store the colour, and
 * `onEnter` builds the layer and runs one action sequence on it. The first half calls
 * `hideOutShowIn` and the second calls `finish` from the `TransitionScene` base. `onExit` removes
 * the layer again.
 */
#include "app/TransitionFade.h"

#include "actions/CallFunc.h"
#include "actions/FadeIn.h"
#include "actions/FadeOut.h"
#include "actions/Sequence.h"
#include "scenegraph/LayerColor.h"

#include <new>

namespace ge {

TransitionFade* TransitionFade::create(float duration, Scene* incoming, const Color3B& color) {
    TransitionFade* transition = new (std::nothrow) TransitionFade();
    if (!transition) return nullptr;
    // A failed init (null or already running incoming scene) releases the half-built object
    // instead of autoreleasing it.
    if (!transition->initWithDuration(duration, incoming, color)) {
        transition->release();
        return nullptr;
    }
    transition->autorelease();
    return transition;
}

TransitionFade* TransitionFade::create(float duration, Scene* incoming) {
    return create(duration, incoming, Color3B::BLACK);
}

bool TransitionFade::initWithDuration(float seconds, Scene* incoming, const Color3B& colour) {
    if (!TransitionScene::initWithDuration(seconds, incoming)) return false;
    // Alpha starts at 0, so the layer is clear until the fade-in raises it.
    color = Color4B(colour.r, colour.g, colour.b, 0);
    return true;
}

bool TransitionFade::initWithDuration(float seconds, Scene* incoming) {
    return initWithDuration(seconds, incoming, Color3B::BLACK);
}

void TransitionFade::onEnter() {
    TransitionScene::onEnter();
    LayerColor* layer = LayerColor::create(color);
    // Kept hidden until `hideOutShowIn` runs at the midpoint, so only the outgoing scene shows
    // under the rising colour.
    inScene->setVisible(false);
    addChild(layer, 2, kSceneFade);
    Node* fade = getChildByTag(kSceneFade);
    // Each half takes half the duration: a 1.0 s fade is 0.5 s in, swap, 0.5 s out, then `finish`.
    fade->runAction(Sequence::create(FadeIn::create(duration / 2), CallFunc::create([this] { hideOutShowIn(); }),
                                     FadeOut::create(duration / 2), CallFunc::create([this] { finish(); }), nullptr));
}

void TransitionFade::onExit() {
    // Read before the exit: an interrupted fade still has its sequence on the layer,
    // which would otherwise stay paused in the action manager for good.
    bool interrupted = isInterrupted();
    TransitionScene::onExit();
    removeChildByTag(kSceneFade, interrupted);
}

}  // namespace ge
