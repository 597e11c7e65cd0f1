#pragma once

#include "actions/ActionInterval.h"
#include "content/AnimationFrame.h"

#include <vector>

namespace ge {

class Animation;
class EventCustom;
class SpriteFrame;

// Plays a frame animation on a sprite: each frame is shown once per loop, several in
// one update when a frame time is long. A frame with user info posts the event
// "GEAnimationFrameDisplayedNotification" through the director's event dispatcher as
// it is shown. With the animation's restore flag the sprite gets its earlier frame
// back when the action stops by itself (not when it is removed).
class Animate : public ActionInterval {
  public:
    // Null (logged) for a null animation.
    static Animate* create(Animation* animation);

    ~Animate() override;

    bool initWithAnimation(Animation* source);
    Animation* getAnimation() const { return animation; }
    void setAnimation(Animation* source);

    // Made from a copy of the animation, which shares its frames.
    Animate* clone() const override;
    // The frames backwards, each a copy.
    Animate* reverse() const override;
    void startWithTarget(Node* node) override;
    void stop() override;
    void update(float t) override;

  protected:
    Animate() = default;

    // Fraction of one loop that passes before each frame.
    std::vector<float> frameStarts;
    int nextFrameIndex = 0;
    SpriteFrame* savedFrame = nullptr;
    unsigned int loopsBegun = 0;
    Animation* animation = nullptr;
    EventCustom* frameEvent = nullptr;
    AnimationFrame::DisplayedEventInfo frameEventInfo{nullptr, nullptr};
};

}  // namespace ge
