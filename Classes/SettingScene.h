#pragma once

#include "scenegraph/Layer.h"

namespace ge {
class Scene;
}

// Settings: the player's user ID, switches for music and sound effects, the game
// language (opens the language screen), the credit page, the version and a way
// back to the stage select screen. Switches are stored at once.
class SettingScene : public ge::Layer {
  public:
    enum Tag { kTagBackground = 0 };

    static ge::Scene* createScene();
    static SettingScene* create();
    ~SettingScene() override;

    bool init() override;
    void update(float) override {}

  protected:
    SettingScene() = default;
};
