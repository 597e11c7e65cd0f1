#pragma once

#include "actions/ActionInstant.h"

#include <functional>

namespace ge {

// A member function of an engine object taking no argument.
using SEL_CallFunc = void (Ref::*)();

// Calls a function when it runs: on its own in the action manager's next update
// after the node ran it, or inside a sequence when its turn comes.
class CallFunc : public ActionInstant {
  public:
    static CallFunc* create(const std::function<void()>& function);

    ~CallFunc() override;

    // Retains the object whose member function is called (the form only clones carry).
    bool initWithTarget(Ref* object);

    CallFunc* clone() const override;
    CallFunc* reverse() const override { return clone(); }
    void update(float t) override { execute(); }
    virtual void execute();

  protected:
    CallFunc() = default;

    Ref* memberTarget = nullptr;
    SEL_CallFunc memberFunction = nullptr;
    std::function<void()> function;
};

}  // namespace ge
