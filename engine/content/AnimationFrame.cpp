/*
 * Builds frame-animation frames that each hold a retained sprite frame. create allocates,
 * initializes and autoreleases a frame. clone goes through create with the sprite frame's own
 * clone, so the copy does not share the source frame's sprite frame.
 */
#include "content/AnimationFrame.h"

#include "content/SpriteFrame.h"

#include <new>

namespace ge {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo) {
    AnimationFrame* frame = new (std::nothrow) AnimationFrame();
    if (!frame) return nullptr;
    frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
    frame->autorelease();
    return frame;
}

AnimationFrame::~AnimationFrame() {
    if (_spriteFrame) _spriteFrame->release();
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo) {
    setSpriteFrame(spriteFrame);
    _delayUnits = delayUnits;
    _userInfo = userInfo;
    return true;
}

void AnimationFrame::setSpriteFrame(SpriteFrame* frame) {
    // Retaining before releasing keeps the sprite frame alive when it is set to the one already
    // held.
    if (frame) frame->retain();
    if (_spriteFrame) _spriteFrame->release();
    _spriteFrame = frame;
}

AnimationFrame* AnimationFrame::clone() const {
    return create(_spriteFrame ? _spriteFrame->clone() : nullptr, _delayUnits, _userInfo);
}

}  // namespace ge
