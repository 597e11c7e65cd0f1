#pragma once

#include "scenegraph/Layer.h"

namespace ge {
class Scene;
}

// The language chooser: six buttons, each storing its game language and going back
// to the settings screen; a return button goes back without a change.
class SetLangScene : public ge::Layer {
  public:
    enum Tag { kTagBackground = 0 };

    static ge::Scene* createScene();
    static SetLangScene* create();
    ~SetLangScene() override;

    bool init() override;
    void update(float) override {}

  protected:
    SetLangScene() = default;
};
