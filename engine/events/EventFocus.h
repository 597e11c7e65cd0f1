/*
 * Declares the focus event, which carries two widget pointers that receivers read back through
 * getters.
 */
#pragma once

#include "events/Event.h"

namespace ge {

namespace ui {
class Widget;
}

// Focus moving from one widget to another.
class EventFocus : public Event {
  public:
    // The widget losing focus comes first; the getters return both pointers unchanged.
    EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus);
    ~EventFocus() override;

    ui::Widget* getWidgetGetFocus() const { return _widgetGetFocus; }
    ui::Widget* getWidgetLoseFocus() const { return _widgetLoseFocus; }

  private:
    ui::Widget* _widgetGetFocus;
    ui::Widget* _widgetLoseFocus;
};

}  // namespace ge
