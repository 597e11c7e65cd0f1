#pragma once

#include "scenegraph/Layer.h"

namespace ge {
class Scene;
}

// The one screen of a device too small for the game: a fixed message and no way on.
class SorryScene : public ge::Layer {
  public:
    static ge::Scene* createScene();
    static SorryScene* create();

    ~SorryScene() override;

    bool init() override;

  protected:
    SorryScene() = default;
};
