/*
 * Declares the fade-to-value action, whose reverse is null. Its opacity fields are shared with
 * FadeIn and FadeOut as friends, which read a partner's startOpacity to fade back.
 */
#pragma once

#include "actions/ActionInterval.h"

#include <cstdint>

namespace ge {

// Changes a node's opacity to a value.
class FadeTo : public ActionInterval {
  public:
    static FadeTo* create(float duration, uint8_t opacity);

    FadeTo* clone() const override { return create(duration, targetOpacity); }
    FadeTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* node) override;
    void update(float t) override;

  protected:
    friend class FadeIn;
    friend class FadeOut;

    FadeTo() = default;

    uint8_t targetOpacity = 0;
    uint8_t startOpacity = 0;
};

}  // namespace ge
