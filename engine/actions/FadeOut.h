#pragma once

#include "actions/FadeTo.h"

namespace ge {

// Fades a node to transparent (0). Made by reversing a FadeIn, it fades back to the
// opacity that FadeIn started from instead.
class FadeOut : public FadeTo {
  public:
    static FadeOut* create(float duration);

    ~FadeOut() override;

    // Held (retained) until this action is destroyed, so the reversed action can read
    // where its partner started however long it outlives it.
    void setPairedAction(FadeTo* action);

    FadeOut* clone() const override { return create(duration); }
    FadeTo* reverse() const override;
    void startWithTarget(Node* node) override;

  protected:
    FadeOut() = default;

    FadeTo* pairedAction = nullptr;
};

}  // namespace ge
