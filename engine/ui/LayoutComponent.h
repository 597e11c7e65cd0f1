/*
 * Declares the settings of a component that fits its owner to the owner's parent: an edge choice
 * per axis, four margins, position and size fractions that each carry their own enabling flag,
 * stretch flags, and the active and percent-only switches. The inline setters only store a value
 * and never move or resize the owner; that work is left to the percent-size setters and the apply
 * and refresh methods.
 */
#pragma once

#include "foundation/Vec2.h"
#include "scenegraph/Component.h"

namespace ge::ui {

// Sizes and places its owner relative to the owner's parent: by fractions of the parent's
// size, or pinned to the parent's edges with fixed margins, or stretched between two edges.
// Applying it re-applies the components of the owner's children, so a subtree follows.
class LayoutComponent : public Component {
  public:
    static constexpr const char* COMPONENT_NAME = "__ui_layout";

    // Explicit codes 0 to 3; the two edge enums share the codes of None and Center.
    enum class HorizontalEdge { None = 0, Left = 1, Right = 2, Center = 3 };
    enum class VerticalEdge { None = 0, Bottom = 1, Top = 2, Center = 3 };

    static LayoutComponent* create();
    bool init() override;

    void usePercentContentSize(bool flag);
    // With a parent, these resize the owner and recompute the margins of that axis.
    void setWidthPercent(float value);
    void setHeightPercent(float value);
    void setContentSizePercent(const Vec2& percent);
    void recomputeHorizontalMargins();
    void recomputeVerticalMargins();

    void applyLayout();
    // Static and taking any node, so it can be called on a node that has no layout component of
    // its own.
    static void refreshChildLayouts(Node* node);

    void setHorizontalEdge(HorizontalEdge edge) { horizontalEdge = edge; }
    HorizontalEdge getHorizontalEdge() const { return horizontalEdge; }
    void setVerticalEdge(VerticalEdge edge) { verticalEdge = edge; }
    VerticalEdge getVerticalEdge() const { return verticalEdge; }
    void setLeftMargin(float margin) { leftMargin = margin; }
    float getLeftMargin() const { return leftMargin; }
    void setRightMargin(float margin) { rightMargin = margin; }
    float getRightMargin() const { return rightMargin; }
    void setBottomMargin(float margin) { bottomMargin = margin; }
    float getBottomMargin() const { return bottomMargin; }
    void setTopMargin(float margin) { topMargin = margin; }
    float getTopMargin() const { return topMargin; }
    // Setting a percent value does not enable it, and enabling does not set it: each fraction and
    // its flag are stored apart.
    void setPositionPercentXEnabled(bool flag) { usePositionPercentX = flag; }
    void setPositionPercentX(float value) { positionPercentX = value; }
    void setPositionPercentYEnabled(bool flag) { usePositionPercentY = flag; }
    void setPositionPercentY(float value) { positionPercentY = value; }
    void setStretchWidthEnabled(bool flag) { stretchWidth = flag; }
    void setStretchHeightEnabled(bool flag) { stretchHeight = flag; }
    float getWidthPercent() const { return widthPercent; }
    float getHeightPercent() const { return heightPercent; }
    bool isPercentWidthEnabled() const { return useWidthPercent; }
    bool isPercentHeightEnabled() const { return useHeightPercent; }
    void setPercentWidthEnabled(bool flag) { useWidthPercent = flag; }
    void setPercentHeightEnabled(bool flag) { useHeightPercent = flag; }
    void setActiveEnabled(bool flag) { active = flag; }
    bool isActiveEnabled() const { return active; }
    void setPercentOnlyEnabled(bool flag) { percentOnly = flag; }
    bool isPercentOnlyEnabled() const { return percentOnly; }

  protected:
    // Protected, so outside code obtains instances through create().
    LayoutComponent();

  private:
    // Defaults: both edges None, margins and fractions zero, and every flag false except active.
    HorizontalEdge horizontalEdge = HorizontalEdge::None;
    VerticalEdge verticalEdge = VerticalEdge::None;
    float leftMargin = 0;
    float rightMargin = 0;
    float bottomMargin = 0;
    float topMargin = 0;
    bool usePositionPercentX = false;
    float positionPercentX = 0;
    bool usePositionPercentY = false;
    float positionPercentY = 0;
    bool stretchWidth = false;
    bool stretchHeight = false;
    float widthPercent = 0;
    bool useWidthPercent = false;
    float heightPercent = 0;
    bool useHeightPercent = false;
    bool active = true;
    bool percentOnly = false;
};

}  // namespace ge::ui
