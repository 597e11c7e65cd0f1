/*
 * Builds animations in one of two ways. Sprite frames can each be wrapped as an AnimationFrame of
 * one delay unit, or ready-made frames can be shared by reference. Either way the delay units are
 * summed into _totalDelayUnits, which getDuration multiplies by the delay per unit. Both factories
 * use nothrow new, then init, then autorelease.
 */
#include "content/Animation.h"

#include "content/AnimationFrame.h"
#include "content/SpriteFrame.h"

#include <new>

namespace ge {

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops) {
    // Null only when allocation fails; the init result is not checked.
    Animation* animation = new (std::nothrow) Animation();
    if (!animation) return nullptr;
    animation->initWithSpriteFrames(frames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

Animation* Animation::create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops) {
    Animation* animation = new (std::nothrow) Animation();
    if (!animation) return nullptr;
    animation->initWithAnimationFrames(frames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

bool Animation::initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit, unsigned int loops) {
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    for (SpriteFrame* spriteFrame : frames) {
        AnimationFrame* frame = AnimationFrame::create(spriteFrame, 1, ValueMap());
        // A sprite frame that AnimationFrame::create fails on is skipped and adds no unit. Three
        // frames at 0.1 give 3 units, a 0.3 s pass.
        if (!frame) continue;
        _frames.pushBack(frame);
        _totalDelayUnits += 1;
    }
    return true;
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops) {
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    _frames = frames;
    // Frames with delay units 1, 2 and 1 sum to 4; at 0.05 per unit one pass lasts 0.2 s.
    for (AnimationFrame* frame : frames) _totalDelayUnits += frame->getDelayUnits();
    return true;
}

Animation* Animation::clone() const {
    // Built through create, so the copy shares the frame objects; the restore flag is copied
    // separately because create does not take it.
    Animation* copy = create(_frames, _delayPerUnit, _loops);
    if (copy) copy->setRestoreOriginalFrame(_restoreOriginalFrame);
    return copy;
}

}  // namespace ge
