/*
 * Creates autoreleased relative layout parameters and copies the base properties plus the
 * alignment and both names from a model, so a clone made through createCloneInstance carries the
 * widget's relative placement settings.
 */
#include "ui/RelativeLayoutParameter.h"

#include <new>

namespace ge::ui {

RelativeLayoutParameter* RelativeLayoutParameter::create() {
    auto* parameter = new (std::nothrow) RelativeLayoutParameter();
    if (parameter) parameter->autorelease();
    return parameter;
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance() {
    return RelativeLayoutParameter::create();
}

void RelativeLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    // A model of another parameter type passes on only its base properties, and the three relative
    // fields here keep their current values.
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
        _relativeAlign = relative->_relativeAlign;
        _relativeLayoutName = relative->_relativeLayoutName;
        _relativeWidgetName = relative->_relativeWidgetName;
    }
}

}  // namespace ge::ui
