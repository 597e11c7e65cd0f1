// Focus navigation of the layout container: along the children of vertical and horizontal
// layouts, out through the enclosing layouts at an edge, and into a layout by distance.
#include "ui/Layout.h"

#include <cfloat>
#include <cmath>

namespace ge::ui {

namespace {

using Direction = Widget::FocusDirection;

// Null for null and for any node that is not a Layout.
Layout* asLayout(Node* node) {
    return dynamic_cast<Layout*>(node);
}

}  // namespace

// With focus being handed in, or on this layout itself, it offers the focus to a child and climbs
// to the parent; otherwise it moves from current along its own axis, or tries to leave across it.
Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    if (_isFocusPassing || isFocused()) {
        Layout* parent = asLayout(getParent());
        // Cleared first so a later call reaching this layout is not taken as another hand-over.
        _isFocusPassing = false;
        Widget* next = this;
        if (_passFocusToChild) {
            next = handOverFocusToChild(direction, current);
            if (!next) return nullptr;
            // A plain widget ends the search; a layout, including this one when no child takes the
            // focus, continues upward.
            if (!asLayout(next)) return next;
        }
        if (parent) {
            // The parent runs this same branch, so the search climbs to the topmost enclosing
            // layout and returns its choice.
            parent->_isFocusPassing = true;
            return parent->findNextFocusedWidget(direction, this);
        }
        return next;
    }
    // Null current yields null and an unfocused plain widget is returned as it is; an unfocused
    // layout goes on below.
    if (!current || !current->isFocused()) {
        if (!current) return nullptr;
        if (!asLayout(current)) return current;
    }
    if (_layoutType == Type::VERTICAL) {
        if (direction == Direction::DOWN) return nextFocusableWidget(direction, current);
        if (direction == Direction::UP) return previousFocusableWidget(direction, current);
        if (direction == Direction::LEFT || direction == Direction::RIGHT) return leaveAtEdge(direction, current);
        return current;
    }
    if (_layoutType == Type::HORIZONTAL) {
        if (direction == Direction::RIGHT) return nextFocusableWidget(direction, current);
        if (direction == Direction::LEFT) return previousFocusableWidget(direction, current);
        if (direction == Direction::UP || direction == Direction::DOWN) return leaveAtEdge(direction, current);
        return current;
    }
    return current;
}

// Leaves through the generic widget search unless this layout is at the outer edge in that
// direction with no looping ancestor along it; then the focus stays.
Widget* Layout::leaveAtEdge(FocusDirection direction, Widget* current) {
    if (!isAtContainerEdge(this, direction) || hasLoopingAncestor(current, direction)) {
        return Widget::findNextFocusedWidget(direction, this);
    }
    return current;
}

// A child layout is marked as receiving and searched from itself, so it picks among its own
// children; a plain child gets the focus-change notice from current.
Widget* Layout::focusChosenChild(Widget* chosen, FocusDirection direction, Widget* current) {
    if (Layout* layout = asLayout(chosen)) {
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    sendFocusChange(current, chosen);
    return chosen;
}

// Walks forward from the child after current to the first focus-enabled widget; past the end it
// leaves or stays as at an edge, or with looping restarts once from the first child.
Widget* Layout::nextFocusableWidget(FocusDirection direction, Widget* current) {
    const ssize_t count = static_cast<ssize_t>(_children.size());
    ssize_t position = current ? _children.getIndex(current) : -1;
    // A null current, or an index below zero, starts at the first child.
    ssize_t index = position < 0 ? 0 : position + 1;
    bool restarted = false;
    ssize_t skipped = 0;
    for (;;) {
        if (index < count) {
            Widget* next = childWidgetFrom(static_cast<int>(index));
            if (!next) return current;
            if (next->isFocusEnabled()) return focusChosenChild(next, direction, current);
            // Children none of which takes the focus could be walked round for ever: one pass is enough.
            if (++skipped > count) return current;
            current = next;
            ssize_t at = _children.getIndex(next);
            // A search that wrapped round found no widget after the index: that is the end.
            index = at < index ? count : at + 1;
            continue;
        }
        if (!_loopFocus) {
            if (!isAtContainerEdge(current, direction) || hasLoopingAncestor(this, direction)) {
                return Widget::findNextFocusedWidget(direction, this);
            }
            return asLayout(current) ? current : _focusedWidget;
        }
        // Looping restarts only once; a second run past the end, or no focus-enabled child, stays
        // put.
        if (!hasFocusableChild() || restarted) return asLayout(current) ? current : _focusedWidget;
        restarted = true;
        index = 0;
    }
}

Widget* Layout::previousFocusableWidget(FocusDirection direction, Widget* current) {
    const ssize_t count = static_cast<ssize_t>(_children.size());
    ssize_t index = current ? _children.getIndex(current) - 1 : -1;
    // Null current gives -1 and any lower index is clamped to -1, so both count as having run off
    // the front.
    if (index < -1) index = -1;
    bool restarted = false;
    // Each step passes a child or reaches the front, and the restart happens once, so 2*count+1
    // steps suffice.
    for (ssize_t steps = 0; steps <= 2 * count; ++steps) {
        if (index >= 0) {
            // The nearest child widget at or before the index.
            Widget* previous = nullptr;
            for (ssize_t i = index; i >= 0 && !previous; --i) previous = dynamic_cast<Widget*>(_children.at(i));
            if (!previous) {
                index = -1;
                continue;
            }
            if (previous->isFocusEnabled()) return focusChosenChild(previous, direction, current);
            current = previous;
            index = _children.getIndex(previous) - 1;
            continue;
        }
        if (!_loopFocus) {
            if (!isAtContainerEdge(current, direction) || hasLoopingAncestor(this, direction)) {
                return Widget::findNextFocusedWidget(direction, this);
            }
            return asLayout(current) ? current : _focusedWidget;
        }
        if (!hasFocusableChild() || restarted) return asLayout(current) ? current : _focusedWidget;
        restarted = true;
        index = count - 1;
    }
    return current;
}

// Returns this when no child takes the focus; with no focused widget the previous strategy stays,
// and without one the first focusable child is used.
Widget* Layout::handOverFocusToChild(FocusDirection direction, Widget* current) {
    if (!hasFocusableChild()) return this;
    Widget* base = getCurrentFocusedWidget();
    chooseFocusSearch(direction, base);
    int index = onPassFocusToChild ? onPassFocusToChild(direction, base) : firstFocusableChildIndex();
    Widget* chosen = childWidgetFrom(index);
    if (!chosen) return this;
    return focusChosenChild(chosen, direction, current);
}

// Picks the nearest-child strategy when the move goes toward the first plain widget inside (e.g.
// LEFT with base at x 200 and that widget at x 50), else the farthest; equal x under RIGHT counts
// as nearest.
void Layout::chooseFocusSearch(FocusDirection direction, Widget* base) {
    if (!base) return;
    Widget* plain = firstPlainWidget();
    if (!plain) return;
    Vec2 p = worldCenterOf(base);
    Vec2 q = worldCenterOf(plain);
    bool nearest = true;
    switch (direction) {
        case Direction::LEFT:
            nearest = p.x > q.x;
            break;
        case Direction::RIGHT:
            nearest = !(p.x > q.x);
            break;
        case Direction::UP:
            nearest = p.y < q.y;
            break;
        case Direction::DOWN:
            nearest = p.y > q.y;
            break;
    }
    if (nearest) {
        onPassFocusToChild = [this](FocusDirection d, Widget* w) { return nearestChildIndex(d, w); };
    } else {
        onPassFocusToChild = [this](FocusDirection d, Widget* w) { return farthestChildIndex(d, w); };
    }
}

// No base, or this as base, gives the first focusable child; otherwise the focus-enabled child
// closest to base, a child layout measured by its closest inner widget. Ties keep the earlier
// child; 0 when none qualifies.
int Layout::nearestChildIndex(FocusDirection direction, Widget* base) {
    if (!base || base == this) return firstFocusableChildIndex();
    if (static_cast<int>(direction) > 3) return 0;
    float best = FLT_MAX;
    int found = 0;
    Vec2 baseCenter = worldCenterOf(base);
    for (size_t i = 0; i < _children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (!widget || !widget->isFocusEnabled()) continue;
        Layout* layout = asLayout(widget);
        float distance = layout ? nearestDistanceInside(layout, base) : (worldCenterOf(widget) - baseCenter).length();
        if (distance < best) {
            best = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

int Layout::farthestChildIndex(FocusDirection direction, Widget* base) {
    if (!base || base == this) return firstFocusableChildIndex();
    if (static_cast<int>(direction) > 3) return 0;
    float best = -FLT_MAX;
    int found = 0;
    Vec2 baseCenter = worldCenterOf(base);
    for (size_t i = 0; i < _children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (!widget || !widget->isFocusEnabled()) continue;
        Layout* layout = asLayout(widget);
        float distance = layout ? farthestDistanceInside(layout, base) : (worldCenterOf(widget) - baseCenter).length();
        if (distance > best) {
            best = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Inner layouts recurse whether or not they are focus-enabled, and distances are truncated, so
// 12.9 and 12.2 tie at 12. An empty subtree gives FLT_MAX.
float Layout::nearestDistanceInside(Layout* layout, Widget* base) {
    float best = FLT_MAX;
    Vec2 baseCenter = worldCenterOf(base);
    for (Node* child : layout->getChildren()) {
        float distance = FLT_MAX;
        if (Layout* inner = asLayout(child)) {
            distance = nearestDistanceInside(inner, base);
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (!widget->isFocusEnabled()) continue;
            distance = std::trunc((worldCenterOf(widget) - baseCenter).length());
        } else {
            continue;
        }
        if (distance < best) best = distance;
    }
    return best;
}

float Layout::farthestDistanceInside(Layout* layout, Widget* base) {
    float best = -FLT_MAX;
    Vec2 baseCenter = worldCenterOf(base);
    for (Node* child : layout->getChildren()) {
        float distance = -FLT_MAX;
        if (Layout* inner = asLayout(child)) {
            distance = farthestDistanceInside(inner, base);
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (!widget->isFocusEnabled()) continue;
            distance = std::trunc((worldCenterOf(widget) - baseCenter).length());
        } else {
            continue;
        }
        if (distance > best) best = distance;
    }
    return best;
}

// A layout is measured by the size its children add up to, not its own content size.
Vec2 Layout::worldCenterOf(Widget* widget) {
    Layout* layout = asLayout(widget);
    Size size = layout ? accumulatedChildrenSize(layout) : widget->getContentSize();
    return widget->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

// Plain widgets add their content size plus half the margins of each axis; inner layouts add their
// own accumulated size.
Size Layout::accumulatedChildrenSize(Layout* layout) {
    Size size;
    int widgets = 0;
    for (Node* child : layout->getChildren()) {
        if (Layout* inner = asLayout(child)) {
            Size innerSize = accumulatedChildrenSize(inner);
            size.width += innerSize.width;
            size.height += innerSize.height;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            ++widgets;
            Margin margin;
            if (LayoutParameter* parameter = widget->getLayoutParameter()) margin = parameter->getMargin();
            size.width += widget->getContentSize().width + (margin.left + margin.right) * 0.5f;
            size.height += widget->getContentSize().height + (margin.top + margin.bottom) * 0.5f;
        }
    }
    if (widgets > 0) {
        // An average across the stacking axis.
        if (layout->getLayoutType() == Type::VERTICAL) size.width -= (widgets - 1) * size.width / widgets;
        if (layout->getLayoutType() == Type::HORIZONTAL) size.height -= (widgets - 1) * size.height / widgets;
    }
    return size;
}

int Layout::firstFocusableChildIndex() {
    for (size_t i = 0; i < _children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (widget && widget->isFocusEnabled()) return static_cast<int>(i);
    }
    // An empty layout, or one with no focusable child, also gives 0.
    return 0;
}

// Returns the first Widget at or after the index modulo the count, wrapping round; negatives start
// at 0, and with 3 children index 5 starts at child 2.
Widget* Layout::childWidgetFrom(int index) {
    const size_t count = _children.size();
    if (count == 0) return nullptr;
    size_t start = index < 0 ? 0 : static_cast<size_t>(index) % count;
    for (size_t step = 0; step < count; ++step) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at((start + step) % count))) return widget;
    }
    return nullptr;
}

Widget* Layout::firstPlainWidget() {
    for (Node* child : _children) {
        if (Layout* inner = asLayout(child)) {
            if (Widget* found = inner->firstPlainWidget()) return found;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            return widget;
        }
    }
    return nullptr;
}

bool Layout::hasFocusableChild() {
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) return true;
    }
    return false;
}

// At each layout parent the node must be first (LEFT, UP) or last (RIGHT, DOWN) along its axis,
// while a cross-axis direction lets the climb go on; another layout type gives false, a non-layout
// parent true.
bool Layout::isAtContainerEdge(Widget* widget, FocusDirection direction) {
    Widget* from = widget;
    while (from) {
        Layout* parent = asLayout(from->getParent());
        if (!parent) return true;
        const Vector<Node*>& siblings = parent->getChildren();
        ssize_t index = siblings.getIndex(from);
        bool first = index == 0;
        bool last = index == static_cast<ssize_t>(siblings.size()) - 1;
        if (parent->getLayoutType() == Type::HORIZONTAL) {
            if (direction == Direction::LEFT && !first) return false;
            if (direction == Direction::RIGHT && !last) return false;
        } else if (parent->getLayoutType() == Type::VERTICAL) {
            if (direction == Direction::UP && !first) return false;
            if (direction == Direction::DOWN && !last) return false;
        } else {
            return false;
        }
        from = parent;
    }
    return true;
}

// The first looping ancestor along the direction's axis gives true; looping ones across it are
// passed, and one of another layout type gives false.
bool Layout::hasLoopingAncestor(Widget* widget, FocusDirection direction) {
    if (!widget) return false;
    for (Layout* parent = asLayout(widget->getParent()); parent; parent = asLayout(parent->getParent())) {
        if (!parent->isLoopFocus()) continue;
        bool vertical = direction == Direction::UP || direction == Direction::DOWN;
        if (parent->getLayoutType() == Type::VERTICAL) {
            if (vertical) return true;
        } else if (parent->getLayoutType() == Type::HORIZONTAL) {
            if (!vertical) return true;
        } else {
            return false;
        }
    }
    return false;
}

}  // namespace ge::ui
