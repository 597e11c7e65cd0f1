/*
 * Builders for UI layout tests: a widget with a fixed size and anchor, and linear or relative
 * layout parameters whose margin, gravity or alignment are set in one call.
 */
#pragma once

#include "ui/LinearLayoutParameter.h"
#include "ui/RelativeLayoutParameter.h"
#include "ui/Widget.h"

#include <string>

namespace ge::ui::test {

// A widget of a fixed size and anchor that keeps the size it is given.
inline Widget* sizedWidget(const Size& size, const Vec2& anchor) {
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(size);
    widget->setAnchorPoint(anchor);
    return widget;
}

inline LinearLayoutParameter* linear(const Margin& margin, LinearLayoutParameter::LinearGravity gravity) {
    auto* parameter = LinearLayoutParameter::create();
    parameter->setMargin(margin);
    parameter->setGravity(gravity);
    return parameter;
}

inline RelativeLayoutParameter* relative(RelativeLayoutParameter::RelativeAlign align, const Margin& margin,
                                         const std::string& name = "", const std::string& relativeTo = "") {
    auto* parameter = RelativeLayoutParameter::create();
    parameter->setAlign(align);
    parameter->setMargin(margin);
    // The name and the relativeTo name are passed on as given; both default to empty.
    parameter->setRelativeName(name);
    parameter->setRelativeToWidgetName(relativeTo);
    return parameter;
}

}  // namespace ge::ui::test
