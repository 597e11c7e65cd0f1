#pragma once

#include "content/Sprite.h"

// One of the small companions that run beside a character that brings them along;
// only its frames and its ground flag, the stage moves it.
class SubPlayer : public ge::Sprite {
  public:
    // Null when the companion's standing frame is not in the sprite-frame cache.
    // A big companion looks like the normal one.
    static SubPlayer* create(int charaNo, bool isUpper, bool isBig);

    ~SubPlayer() override;

    using ge::Sprite::init;
    bool init(int charaNo, bool isUpper, bool isBig);

    // Loops the standing and running frames.
    void startRunAnimation();
    // Holds the jumping frame of the companion's side.
    void showJumpPose();

    virtual bool isOnGround() const { return onGround; }
    virtual void setOnGround(bool value) { onGround = value; }

    void update(float delta) override;

  protected:
    SubPlayer() = default;

    int charaNo = 0;
    bool isUpper = true;
    bool onGround = false;
};
