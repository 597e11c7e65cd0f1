#pragma once

#include "ui/LayoutParameter.h"

namespace ge::ui {

// Margins and a gravity for the vertical and horizontal layouts.
class LinearLayoutParameter : public LayoutParameter {
  public:
    // Codes not listed place at the left (vertical layouts) or the top (horizontal ones).
    enum class LinearGravity {
        NONE = 0,
        LEFT = 1,
        TOP = 2,
        RIGHT = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5,
        CENTER_HORIZONTAL = 6
    };

    static LinearLayoutParameter* create();

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

    void setGravity(LinearGravity gravity) { _linearGravity = gravity; }
    LinearGravity getGravity() const { return _linearGravity; }

  protected:
    LinearLayoutParameter() { _layoutParameterType = Type::LINEAR; }

    LinearGravity _linearGravity = LinearGravity::NONE;
};

}  // namespace ge::ui
