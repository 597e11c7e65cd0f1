/*
 * Plays an Animation on a sprite as an interval action. Init sets the duration to cover all loops
 * and precomputes where each frame starts within a loop. Start saves the sprite's frame when
 * restoring is asked for. Each update finds the loop and the position in it, and shows every frame
 * reached since the last update. Stop puts the saved frame back.
 */
#include "actions/Animate.h"

#include "content/Animation.h"
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"

#include <cmath>
#include <new>

namespace ge {

Animate* Animate::create(Animation* animation) {
    if (!animation) {
        log("Animate: no animation to play");
        return nullptr;
    }
    Animate* action = new (std::nothrow) Animate();
    if (!action) return nullptr;
    action->initWithAnimation(animation);
    action->autorelease();
    return action;
}

Animate::~Animate() {
    if (animation) animation->release();
    if (savedFrame) savedFrame->release();
    if (frameEvent) frameEvent->release();
}

bool Animate::initWithAnimation(Animation* source) {
    float oneLoop = source->getDuration();
    initWithDuration(oneLoop * source->getLoops());
    nextFrameIndex = 0;
    setAnimation(source);
    if (savedFrame) savedFrame->release();
    savedFrame = nullptr;
    loopsBegun = 0;

    frameStarts.clear();
    frameStarts.reserve(source->getFrames().size());
    // A frame starts at the delay units before it divided by the loop's total; for example, units
    // 1, 2, 1 in a 1 s loop give a unit of 0.25 and starts 0, 0.25, 0.75.
    float unit = oneLoop / source->getTotalDelayUnits();
    float accumulated = 0;
    for (AnimationFrame* frame : source->getFrames()) {
        frameStarts.push_back(accumulated * unit / oneLoop);
        accumulated += frame->getDelayUnits();
    }
    return true;
}

void Animate::setAnimation(Animation* source) {
    // Returning early on the same animation keeps it from being released before it is retained.
    if (source == animation) return;
    if (source) source->retain();
    if (animation) animation->release();
    animation = source;
}

Animate* Animate::clone() const {
    return create(animation->clone());
}

Animate* Animate::reverse() const {
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    Vector<AnimationFrame*> reversed(frames.size());
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        AnimationFrame* copy = (*it)->clone();
        // A failed clone ends the copying, so the reversed animation holds only the frames copied
        // so far.
        if (!copy) break;
        reversed.pushBack(copy);
    }
    Animation* backwards = Animation::create(reversed, animation->getDelayPerUnit(), animation->getLoops());
    if (!backwards) return nullptr;
    backwards->setRestoreOriginalFrame(animation->getRestoreOriginalFrame());
    return create(backwards);
}

void Animate::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    if (savedFrame) savedFrame->release();
    savedFrame = nullptr;
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) log("Animate: the node is not a sprite; no frame will be shown");
    if (sprite && animation->getRestoreOriginalFrame()) {
        savedFrame = sprite->getSpriteFrame();
        if (savedFrame) savedFrame->retain();
    }
    nextFrameIndex = 0;
    loopsBegun = 0;
}

void Animate::stop() {
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (animation->getRestoreOriginalFrame() && sprite && savedFrame) sprite->setSpriteFrame(savedFrame);
    ActionInterval::stop();
}

void Animate::update(float t) {
    // Below 1, t becomes the position in the current loop, and frames restart when a new loop
    // begins; for example, 3 loops at t 0.5 give loop 1 and position 0.5.
    if (t < 1) {
        t *= animation->getLoops();
        auto loop = static_cast<unsigned int>(t);
        if (loop > loopsBegun) {
            nextFrameIndex = 0;
            loopsBegun++;
        }
        t = std::fmod(t, 1.0f);
    }
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (!sprite) return;
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    auto count = static_cast<int>(frames.size());
    // Shows, in order, each frame from nextFrameIndex whose start has been reached, so a long step
    // shows several frames and none repeats within a loop.
    for (int i = nextFrameIndex; i < count; i++) {
        if (frameStarts[i] > t) break;
        AnimationFrame* frame = frames.at(i);
        sprite->setSpriteFrame(frame->getSpriteFrame());
        if (!frame->getUserInfo().empty()) {
            // The event is created once and reused; its user data points at the member
            // frameEventInfo, which is overwritten for each frame.
            if (!frameEvent) frameEvent = new (std::nothrow) EventCustom("GEAnimationFrameDisplayedNotification");
            if (frameEvent) {
                frameEventInfo.target = target;
                frameEventInfo.userInfo = &frame->getUserInfo();
                frameEvent->setUserData(&frameEventInfo);
                DirectorServices::get()->getEventDispatcher()->dispatchEvent(frameEvent);
            }
        }
        nextFrameIndex = i + 1;
    }
}

}  // namespace ge
