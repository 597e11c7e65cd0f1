#pragma once

#include "content/Sprite.h"

// A playable character: its frames from the sprite sheets, chosen by character
// number and side (upper or lower), in the standing, running or jumping look. The
// stage moves it through its physics body; the player only carries the flags and
// the ground sensor the stage reads.
class Player : public ge::Sprite {
  public:
    // Null when the character's standing frame is not in the sprite-frame cache.
    static Player* create(int charaNo, bool isUpper, bool isBig);

    ~Player() override;

    using ge::Sprite::init;
    bool init(int charaNo, bool isUpper, bool isBig);

    // Loops the running frames (the two display frames of a big player).
    void startRunAnimation();
    // Holds the jumping frame of the player's side.
    void showJumpPose();

    virtual bool isOnGround() const { return onGround; }
    virtual void setOnGround(bool value) { onGround = value; }
    // The invisible strip under the feet that the stage tests against ground tiles.
    virtual ge::Sprite* getGroundSensor() const { return groundSensor; }
    virtual void setGroundSensor(ge::Sprite* sensor);

    void update(float delta) override;

  protected:
    Player() = default;

    int charaNo = 0;
    bool isUpper = true;
    bool isBig = false;
    bool onGround = false;
    ge::Sprite* groundSensor = nullptr;
};
