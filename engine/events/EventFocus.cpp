/*
 * Builds a focus event holding the widget losing focus and the widget gaining it.
 */
#include "events/EventFocus.h"

namespace ge {

EventFocus::EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus)
    : Event(Type::FOCUS), _widgetGetFocus(widgetGetFocus), _widgetLoseFocus(widgetLoseFocus) {}

EventFocus::~EventFocus() = default;

}  // namespace ge
