#pragma once

#include "foundation/Ref.h"
#include "ui/Margin.h"

namespace ge::ui {

// Margins of a widget inside a layout; subclasses add what their layout kind reads.
class LayoutParameter : public Ref {
  public:
    enum class Type { NONE = 0, LINEAR = 1, RELATIVE = 2 };

    static LayoutParameter* create();
    ~LayoutParameter() override = default;

    // A new parameter of the same kind with the same properties.
    LayoutParameter* clone();
    virtual LayoutParameter* createCloneInstance();
    virtual void copyProperties(LayoutParameter* model);

    void setMargin(const Margin& margin) { _margin = margin; }
    const Margin& getMargin() const { return _margin; }
    Type getLayoutType() const { return _layoutParameterType; }

  protected:
    LayoutParameter() = default;

    Margin _margin;
    Type _layoutParameterType = Type::NONE;
};

}  // namespace ge::ui
