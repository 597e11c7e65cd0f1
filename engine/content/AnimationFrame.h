#pragma once

#include "foundation/Ref.h"
#include "foundation/Value.h"

namespace ge {

class Node;
class SpriteFrame;

// One frame of a frame animation: the sprite frame shown, how many of the animation's
// delay units it lasts, and free data; a frame whose data is not empty makes the
// animate action post its frame event when the frame is shown.
class AnimationFrame : public Ref, public Clonable {
  public:
    // What the frame event "GEAnimationFrameDisplayedNotification" carries as user
    // data: the sprite that shows the frame and the frame's user info.
    struct DisplayedEventInfo {
        Node* target;
        const ValueMap* userInfo;
    };

    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    ~AnimationFrame() override;

    bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    // A frame holding a copy of the sprite frame, the same delay units and user info.
    AnimationFrame* clone() const override;

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    void setSpriteFrame(SpriteFrame* frame);
    float getDelayUnits() const { return _delayUnits; }
    void setDelayUnits(float delayUnits) { _delayUnits = delayUnits; }
    const ValueMap& getUserInfo() const { return _userInfo; }
    ValueMap& getUserInfo() { return _userInfo; }
    void setUserInfo(const ValueMap& userInfo) { _userInfo = userInfo; }

  protected:
    AnimationFrame() = default;

    SpriteFrame* _spriteFrame = nullptr;
    float _delayUnits = 0;
    ValueMap _userInfo;
};

}  // namespace ge
