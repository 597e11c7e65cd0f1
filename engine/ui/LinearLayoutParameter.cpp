/*
 * Creates autoreleased linear parameters; the overrides make a clone a linear parameter again and
 * copy the margin, plus the gravity when the model is linear too.
 */
#include "ui/LinearLayoutParameter.h"

#include <new>

namespace ge::ui {

LinearLayoutParameter* LinearLayoutParameter::create() {
    auto* parameter = new (std::nothrow) LinearLayoutParameter();
    if (parameter) parameter->autorelease();
    return parameter;
}

LayoutParameter* LinearLayoutParameter::createCloneInstance() {
    return LinearLayoutParameter::create();
}

void LinearLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) _linearGravity = linear->_linearGravity;
}

}  // namespace ge::ui
