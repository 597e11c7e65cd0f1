#pragma once

#include "actions/CallFunc.h"

#include <functional>

namespace ge {

// A member function of an engine object taking the node the action runs on.
using SEL_CallFuncN = void (Ref::*)(Node*);

// Calls a function with the node it runs on.
class CallFuncN : public CallFunc {
  public:
    static CallFuncN* create(const std::function<void(Node*)>& function);

    bool initWithFunction(const std::function<void(Node*)>& callback);

    CallFuncN* clone() const override;
    CallFuncN* reverse() const override { return clone(); }
    void execute() override;

  protected:
    CallFuncN() = default;

    SEL_CallFuncN memberFunctionN = nullptr;
    std::function<void(Node*)> nodeFunction;
};

}  // namespace ge
