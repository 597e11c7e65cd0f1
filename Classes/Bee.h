#pragma once

#include "content/Sprite.h"

// The flying enemy: flaps its wings from creation on. The stage moves it and keeps
// whether it is falling.
class Bee : public ge::Sprite {
  public:
    // Null when "bee1.png" is not in the sprite-frame cache.
    static Bee* create();

    ~Bee() override;

    bool init() override;

    bool isFalling() const { return falling; }
    void setFalling(bool value) { falling = value; }

  protected:
    Bee() = default;

    bool falling = false;
};
