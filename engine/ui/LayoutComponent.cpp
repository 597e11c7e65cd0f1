/*
 * Places a node inside its parent from stored margins, percentages and edge choices, handling one
 * axis at a time, and passes the result down to descendants that carry the same component.
 * applyLayout builds one Axis for each direction, lets applyAxis rewrite the position and length,
 * writes both back to the owner and then calls refreshChildLayouts. That last call makes each
 * child's component reapply against the new size. The percent setters resize the owner at once and
 * then recompute margins from its current position.
 */
#include "ui/LayoutComponent.h"

#include "scenegraph/Node.h"

#include <algorithm>
#include <new>

namespace ge::ui {

namespace {

// One axis of the placement: position p and length len of the owner inside a parent of
// length parent, with anchor a; "low" is the left or bottom side, "high" the right or top.
struct Axis {
    // Receives the cast edge enum; applyAxis handles the values 0 to 3 and ignores any others.
    int edge;
    float lowMargin, highMargin;
    bool usePositionPercent;
    float positionPercent;
    bool stretch;
    bool usePercent;
    float percent;
};

// Writes only through p and len and leaves them as they were when a case skips. For example, with
// edge 2, parent 100, highMargin 10, anchor 0.5 and len 20, the result is p = 100 - (10 + 10) =
// 80.
void applyAxis(const Axis& axis, bool percentOnly, float parent, float anchor, float* p, float* len) {
    switch (axis.edge) {
        case 0:
            // Edge 0 is the only case that runs when percentOnly is set, and then only the
            // percentage assignments apply.
            if (axis.stretch && !percentOnly) {
                *len = parent * axis.percent;
                *p = axis.lowMargin + anchor * *len;
            } else {
                if (axis.usePositionPercent) *p = parent * axis.positionPercent;
                if (axis.usePercent) *len = parent * axis.percent;
            }
            break;
        case 1:
            // percentOnly leaves edges 1 to 3 untouched.
            if (percentOnly) break;
            if (axis.usePercent || axis.stretch) *len = parent * axis.percent;
            *p = axis.lowMargin + anchor * *len;
            break;
        case 2:
            if (percentOnly) break;
            if (axis.usePercent || axis.stretch) *len = parent * axis.percent;
            *p = parent - (axis.highMargin + (1 - anchor) * *len);
            break;
        case 3:
            if (percentOnly) break;
            // Stretching fills the parent minus both margins, clamped at zero. For example, parent
            // 100, margins 10 and 20 and anchor 0.5 give len 70 and p = 10 + 35 = 45.
            if (axis.stretch) {
                *len = std::max(0.0f, parent - axis.lowMargin - axis.highMargin);
                *p = axis.lowMargin + anchor * *len;
            } else {
                if (axis.usePercent) *len = parent * axis.percent;
                *p = parent * axis.positionPercent;
            }
            break;
        default:
            break;
    }
}

}  // namespace

LayoutComponent::LayoutComponent() {
    // Registering under COMPONENT_NAME lets refreshChildLayouts find the component with
    // getComponent.
    _name = COMPONENT_NAME;
}

LayoutComponent* LayoutComponent::create() {
    // init always succeeds, so a null result comes only from a failed allocation.
    auto* component = new (std::nothrow) LayoutComponent();
    if (component && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

bool LayoutComponent::init() {
    return true;
}

void LayoutComponent::usePercentContentSize(bool flag) {
    // Only the flags change here; the current size and percentages stay as they are.
    useWidthPercent = flag;
    useHeightPercent = flag;
}

void LayoutComponent::setWidthPercent(float value) {
    // The percentage is stored even without a parent. Resizing needs one, for example 0.25 of a
    // parent width of 200 gives 50.
    widthPercent = value;
    Node* parent = _owner ? _owner->getParent() : nullptr;
    if (!parent) return;
    Size size = _owner->getContentSize();
    size.width = parent->getContentSize().width * value;
    _owner->setContentSize(size);
    recomputeHorizontalMargins();
}

void LayoutComponent::setHeightPercent(float value) {
    heightPercent = value;
    Node* parent = _owner ? _owner->getParent() : nullptr;
    if (!parent) return;
    Size size = _owner->getContentSize();
    size.height = parent->getContentSize().height * value;
    _owner->setContentSize(size);
    recomputeVerticalMargins();
}

void LayoutComponent::setContentSizePercent(const Vec2& percent) {
    setWidthPercent(percent.x);
    setHeightPercent(percent.y);
}

void LayoutComponent::recomputeHorizontalMargins() {
    Node* parent = _owner ? _owner->getParent() : nullptr;
    if (!parent) return;
    float x = _owner->getPosition().x;
    float anchor = _owner->getAnchorPoint().x;
    float width = _owner->getContentSize().width;
    // For example, x 60, anchor 0.5, width 40 and parent width 200 give leftMargin 40 and
    // rightMargin 200 - 80 = 120.
    leftMargin = x - anchor * width;
    rightMargin = parent->getContentSize().width - (x + (1 - anchor) * width);
}

void LayoutComponent::recomputeVerticalMargins() {
    Node* parent = _owner ? _owner->getParent() : nullptr;
    if (!parent) return;
    float y = _owner->getPosition().y;
    float anchor = _owner->getAnchorPoint().y;
    float height = _owner->getContentSize().height;
    bottomMargin = y - anchor * height;
    topMargin = parent->getContentSize().height - (y + (1 - anchor) * height);
}

void LayoutComponent::applyLayout() {
    if (!active || !_owner) return;
    Node* parent = _owner->getParent();
    if (!parent) return;
    const Size& parentSize = parent->getContentSize();
    const Vec2& anchor = _owner->getAnchorPoint();
    Vec2 position = _owner->getPosition();
    Size size = _owner->getContentSize();

    // The field order must match Axis: edge, low margin, high margin, then the position and size
    // flags.
    Axis horizontal{static_cast<int>(horizontalEdge),
                    leftMargin,
                    rightMargin,
                    usePositionPercentX,
                    positionPercentX,
                    stretchWidth,
                    useWidthPercent,
                    widthPercent};
    Axis vertical{static_cast<int>(verticalEdge),
                  bottomMargin,
                  topMargin,
                  usePositionPercentY,
                  positionPercentY,
                  stretchHeight,
                  useHeightPercent,
                  heightPercent};
    // The two axes are computed independently from the same parent size.
    applyAxis(horizontal, percentOnly, parentSize.width, anchor.x, &position.x, &size.width);
    applyAxis(vertical, percentOnly, parentSize.height, anchor.y, &position.y, &size.height);

    _owner->setPosition(position);
    _owner->setContentSize(size);
    // Children reapply only after the owner has its final size, because their percentages read the
    // parent's size.
    refreshChildLayouts(_owner);
}

void LayoutComponent::refreshChildLayouts(Node* node) {
    if (!node) return;
    // A child's layout may change the tree; work on a copy of the list.
    Vector<Node*> children = node->getChildren();
    for (Node* child : children) {
        // Skips children that an earlier child's layout detached.
        if (!child->getParent()) continue;
        if (auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(COMPONENT_NAME))) {
            component->applyLayout();
        }
    }
}

}  // namespace ge::ui
