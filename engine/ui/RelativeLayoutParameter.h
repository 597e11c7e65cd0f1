/*
 * Holds the settings a relative layout reads for each widget: an alignment choice, the name of the
 * widget to align to, this widget's own relative name and a flag for whether it has been placed.
 * The protected constructor tags the object with the RELATIVE type, so instances come from create
 * or from createCloneInstance followed by copyProperties.
 */
#pragma once

#include "ui/LayoutParameter.h"

#include <string>

namespace ge::ui {

// Margins and an alignment to the container or to a named sibling, for relative layouts.
class RelativeLayoutParameter : public LayoutParameter {
  public:
    // NONE is fixed at 0 and is the default; the other values take the following numbers in the
    // order declared.
    enum class RelativeAlign {
        NONE = 0,
        PARENT_TOP_LEFT,
        PARENT_TOP_CENTER_HORIZONTAL,
        PARENT_TOP_RIGHT,
        PARENT_LEFT_CENTER_VERTICAL,
        CENTER_IN_PARENT,
        PARENT_RIGHT_CENTER_VERTICAL,
        PARENT_LEFT_BOTTOM,
        PARENT_BOTTOM_CENTER_HORIZONTAL,
        PARENT_RIGHT_BOTTOM,
        LOCATION_ABOVE_LEFTALIGN,
        LOCATION_ABOVE_CENTER,
        LOCATION_ABOVE_RIGHTALIGN,
        LOCATION_LEFT_OF_TOPALIGN,
        LOCATION_LEFT_OF_CENTER,
        LOCATION_LEFT_OF_BOTTOMALIGN,
        LOCATION_RIGHT_OF_TOPALIGN,
        LOCATION_RIGHT_OF_CENTER,
        LOCATION_RIGHT_OF_BOTTOMALIGN,
        LOCATION_BELOW_LEFTALIGN,
        LOCATION_BELOW_CENTER,
        LOCATION_BELOW_RIGHTALIGN
    };

    static RelativeLayoutParameter* create();

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

    void setAlign(RelativeAlign align) { _relativeAlign = align; }
    RelativeAlign getAlign() const { return _relativeAlign; }
    // The relative-to name and the relative name are separate fields: one names the widget to
    // align to, the other is this widget's own name.
    void setRelativeToWidgetName(const std::string& name) { _relativeWidgetName = name; }
    const std::string& getRelativeToWidgetName() const { return _relativeWidgetName; }
    void setRelativeName(const std::string& name) { _relativeLayoutName = name; }
    const std::string& getRelativeName() const { return _relativeLayoutName; }
    // Set by the relative layout manager once it has positioned the widget.
    void setPlaced(bool placed) { _put = placed; }
    bool isPlaced() const { return _put; }

  protected:
    // Setting the type here gives every instance, clones included, the RELATIVE tag before any
    // other setting.
    RelativeLayoutParameter() { _layoutParameterType = Type::RELATIVE; }

    RelativeAlign _relativeAlign = RelativeAlign::NONE;
    std::string _relativeWidgetName;
    std::string _relativeLayoutName;
    // copyProperties leaves this flag alone, so a clone built through create starts as not placed.
    bool _put = false;
};

}  // namespace ge::ui
