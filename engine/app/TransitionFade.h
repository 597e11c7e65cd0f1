#pragma once

#include "app/TransitionScene.h"
#include "foundation/Color.h"

namespace ge {

// Covers the screen with a colour over the first half, swaps the scenes while
// covered, and uncovers over the second half.
class TransitionFade : public TransitionScene {
  public:
    // Tag of the colour layer while the fade runs (the bit pattern 0xFADEFADE).
    static constexpr int kSceneFade = static_cast<int>(0xFADEFADEu);

    // Null (logged) for a null incoming scene or the scene already running.
    static TransitionFade* create(float duration, Scene* incoming, const Color3B& color);
    // Through black.
    static TransitionFade* create(float duration, Scene* incoming);

    virtual bool initWithDuration(float seconds, Scene* incoming, const Color3B& colour);
    bool initWithDuration(float seconds, Scene* incoming) override;

    void onEnter() override;
    void onExit() override;

  protected:
    TransitionFade() = default;

    Color4B color;
};

}  // namespace ge
