#pragma once

#include "actions/FadeTo.h"

namespace ge {

// Fades a node to opaque (255). Made by reversing a FadeOut, it fades back to the
// opacity that FadeOut started from instead.
class FadeIn : public FadeTo {
  public:
    static FadeIn* create(float duration);

    ~FadeIn() override;

    // Held (retained) until this action is destroyed, so the reversed action can read
    // where its partner started however long it outlives it.
    void setPairedAction(FadeTo* action);

    FadeIn* clone() const override { return create(duration); }
    FadeTo* reverse() const override;
    void startWithTarget(Node* node) override;

  protected:
    FadeIn() = default;

    FadeTo* pairedAction = nullptr;
};

}  // namespace ge
