#pragma once

namespace ge::ui {

class LayoutParameter;

// What a layout manager asks of an element it places.
class LayoutParameterProtocol {
  public:
    virtual ~LayoutParameterProtocol() = default;
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

}  // namespace ge::ui
