#pragma once

#include "foundation/Size.h"
#include "scenegraph/LayerColor.h"

namespace ge {
class Scene;
}

// The first screen on a supported device: the title picture with a short intro in
// which character 1 runs in and jumps across; then the title screen follows. A tap
// skips the intro.
class LaunchScene : public ge::LayerColor {
  public:
    static ge::Scene* createScene();
    static LaunchScene* create();

    ~LaunchScene() override;

    // The intro, run once shortly after the screen starts.
    void update(float delta) override;
    bool init() override;

    // Tag of the title picture.
    static constexpr int kTagPicture = 2;

  protected:
    LaunchScene() = default;

    // Covers the screen against further touches and goes on to the title at once.
    void goToTitle();

    ge::Size winSize;
};
