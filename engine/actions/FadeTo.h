#pragma once

#include "actions/ActionInterval.h"

#include <cstdint>

namespace ge {

// Changes a node's opacity to a value.
class FadeTo : public ActionInterval {
  public:
    static FadeTo* create(float duration, uint8_t opacity);

    FadeTo* clone() const override { return create(_duration, _targetOpacity); }
    FadeTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    friend class FadeIn;
    friend class FadeOut;

    FadeTo() = default;

    uint8_t _targetOpacity = 0;
    uint8_t _startOpacity = 0;
};

}  // namespace ge
