/*
 * Creates autoreleased layout parameters and clones them: clone gets a fresh object from the
 * virtual createCloneInstance, then copyProperties copies the margin into it; a null model copies
 * nothing.
 */
#include "ui/LayoutParameter.h"

#include <new>

namespace ge::ui {

LayoutParameter* LayoutParameter::create() {
    auto* parameter = new (std::nothrow) LayoutParameter();
    if (parameter) parameter->autorelease();
    return parameter;
}

LayoutParameter* LayoutParameter::clone() {
    LayoutParameter* copy = createCloneInstance();
    if (copy) copy->copyProperties(this);
    return copy;
}

LayoutParameter* LayoutParameter::createCloneInstance() {
    return LayoutParameter::create();
}

void LayoutParameter::copyProperties(LayoutParameter* model) {
    if (model) _margin = model->_margin;
}

}  // namespace ge::ui
