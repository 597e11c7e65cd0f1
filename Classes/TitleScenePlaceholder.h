#pragma once

namespace ge {
class Scene;
}

// PLACEHOLDER until the title screen is built: the screen the launch intro leads
// to. It shows the title picture on the sky colour and does nothing else. The
// title screen's own createScene replaces every use of it, and this file goes.
class TitleScenePlaceholder {
  public:
    static ge::Scene* createScene();
};
