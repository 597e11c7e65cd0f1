/*
 * Places a container's Widget children from their relative parameters, against the container's
 * edges and centre or beside a reference widget found by name. collectWidgets marks every
 * parameter unplaced and adds one pass per widget; each pass then computes a position with
 * placeByAlign, shifts it with applyAlignMargins and sets it, skipping widgets already placed or
 * still waiting for their reference. The current widget, the reference's parameter and the
 * position are members shared by these calls, so they must run in that order on one widget.
 */
#include "ui/RelativeLayoutManager.h"

#include "ui/LayoutProtocol.h"
#include "ui/RelativeLayoutParameter.h"
#include "ui/Widget.h"

#include <new>

namespace ge::ui {

namespace {

// Null when the widget has no parameter or one of another kind.
RelativeLayoutParameter* relativeParameter(Widget* widget) {
    return dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
}

}  // namespace

RelativeLayoutManager* RelativeLayoutManager::create() {
    auto* manager = new (std::nothrow) RelativeLayoutManager();
    if (manager) manager->autorelease();
    return manager;
}

void RelativeLayoutManager::collectWidgets(LayoutProtocol* layout) {
    for (Node* child : layout->getLayoutElements()) {
        auto* found = dynamic_cast<Widget*>(child);
        if (!found) continue;
        // Reset so a placement from an earlier layout does not count as done.
        if (RelativeLayoutParameter* parameter = relativeParameter(found)) parameter->setPlaced(false);
        widgets.pushBack(found);
        // A chain of n references needs at most n passes; widgets in a reference cycle are still
        // unplaced when the passes run out.
        ++passesLeft;
    }
}

// Returns the first collected widget whose own relative name equals the reference name and stores
// its parameter for placeByAlign; an empty reference name gives null.
Widget* RelativeLayoutManager::findRelativeWidget(Widget* of) {
    auto* parameter = relativeParameter(of);
    if (!parameter || parameter->getRelativeToWidgetName().empty()) return nullptr;
    const std::string& name = parameter->getRelativeToWidgetName();
    for (Widget* candidate : widgets) {
        RelativeLayoutParameter* candidateParameter = relativeParameter(candidate);
        if (candidateParameter && candidateParameter->getRelativeName() == name) {
            relativeWidgetParameter = candidateParameter;
            return candidate;
        }
    }
    return nullptr;
}

void RelativeLayoutManager::doLayout(LayoutProtocol* layout) {
    if (!layout) return;
    collectWidgets(layout);
    while (passesLeft > 0) {
        for (Widget* each : widgets) {
            widget = each;
            RelativeLayoutParameter* parameter = relativeParameter(each);
            if (!parameter || parameter->isPlaced()) continue;
            // False only defers the widget to a later pass.
            if (!placeByAlign(layout)) continue;
            applyAlignMargins();
            each->setPosition(Vec2(finalPositionX, finalPositionY));
            parameter->setPlaced(true);
        }
        // Every pass walks all widgets, even once everything is placed.
        --passesLeft;
    }
    // Cleared so no widget pointer outlives this call.
    widgets.clear();
    widget = nullptr;
    relativeWidgetParameter = nullptr;
}

// Fills finalPositionX and finalPositionY with the anchor point that puts the widget's box at its
// alignment.
bool RelativeLayoutManager::placeByAlign(LayoutProtocol* layout) {
    using Align = RelativeLayoutParameter::RelativeAlign;
    finalPositionX = 0;
    finalPositionY = 0;
    relativeWidgetParameter = nullptr;
    Widget* relative = findRelativeWidget(widget);
    Size container = layout->getLayoutContentSize();
    const float W = container.width, H = container.height;
    const Vec2& anchor = widget->getAnchorPoint();
    const float ax = anchor.x, ay = anchor.y;
    const float w = widget->getContentSize().width, h = widget->getContentSize().height;
    auto align = relativeParameter(widget)->getAlign();

    int code = static_cast<int>(align);
    // The range from LOCATION_ABOVE_LEFTALIGN to LOCATION_BELOW_RIGHTALIGN is treated as the
    // aligns placed beside a reference.
    if (code >= static_cast<int>(Align::LOCATION_ABOVE_LEFTALIGN) &&
        code <= static_cast<int>(Align::LOCATION_BELOW_RIGHTALIGN)) {
        // A location align waits while its reference is unplaced; with no reference found it is
        // accepted at (0, 0), later shifted only by its margins.
        if (relative && relativeWidgetParameter && !relativeWidgetParameter->isPlaced()) return false;
        if (!relative) return true;
    }
    float L = 0, R = 0, B = 0, T = 0, rw = 0, rh = 0;
    if (relative) {
        L = relative->getLeftBoundary();
        R = relative->getRightBoundary();
        B = relative->getBottomBoundary();
        T = relative->getTopBoundary();
        rw = relative->getContentSize().width;
        rh = relative->getContentSize().height;
    }
    float& x = finalPositionX;
    float& y = finalPositionY;
    switch (align) {
        case Align::NONE:
        case Align::PARENT_TOP_LEFT:
            x = ax * w;
            // Container height 300, widget height 50 and anchor y 0.5 give y = 275, the widget's
            // top on the container's top.
            y = H - (1 - ay) * h;
            break;
        case Align::PARENT_TOP_CENTER_HORIZONTAL:
            x = W / 2 - (0.5f - ax) * w;
            y = H - (1 - ay) * h;
            break;
        case Align::PARENT_TOP_RIGHT:
            x = W - (1 - ax) * w;
            y = H - (1 - ay) * h;
            break;
        case Align::PARENT_LEFT_CENTER_VERTICAL:
            x = ax * w;
            y = H / 2 - (0.5f - ay) * h;
            break;
        case Align::CENTER_IN_PARENT:
            x = W / 2 - (0.5f - ax) * w;
            y = H / 2 - (0.5f - ay) * h;
            break;
        case Align::PARENT_RIGHT_CENTER_VERTICAL:
            x = W - (1 - ax) * w;
            y = H / 2 - (0.5f - ay) * h;
            break;
        case Align::PARENT_LEFT_BOTTOM:
            x = ax * w;
            y = ay * h;
            break;
        case Align::PARENT_BOTTOM_CENTER_HORIZONTAL:
            x = W / 2 - (0.5f - ax) * w;
            y = ay * h;
            break;
        case Align::PARENT_RIGHT_BOTTOM:
            x = W - (1 - ax) * w;
            y = ay * h;
            break;
        case Align::LOCATION_ABOVE_LEFTALIGN:
            x = L + ax * w;
            // The widget's bottom sits on the reference's top: with T 120, h 40 and anchor y 0.25,
            // y = 130 and the bottom is 130 - 10 = 120.
            y = T + ay * h;
            break;
        case Align::LOCATION_ABOVE_CENTER:
            // Centres on the reference: L 100, rw 80, w 40, anchor x 0.5 give x = 100 + 40 + 20 -
            // 20 = 140, the reference's centre.
            x = L + rw / 2 + ax * w - w / 2;
            y = T + ay * h;
            break;
        case Align::LOCATION_ABOVE_RIGHTALIGN:
            x = R - (1 - ax) * w;
            y = T + ay * h;
            break;
        case Align::LOCATION_LEFT_OF_TOPALIGN:
            x = L - (1 - ax) * w;
            y = T - (1 - ay) * h;
            break;
        case Align::LOCATION_LEFT_OF_CENTER:
            x = L - (1 - ax) * w;
            y = B + rh / 2 + ay * h - h / 2;
            break;
        case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
            x = L - (1 - ax) * w;
            y = B + ay * h;
            break;
        case Align::LOCATION_RIGHT_OF_TOPALIGN:
            x = R + ax * w;
            y = T - (1 - ay) * h;
            break;
        case Align::LOCATION_RIGHT_OF_CENTER:
            x = R + ax * w;
            y = B + rh / 2 + ay * h - h / 2;
            break;
        case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
            x = R + ax * w;
            y = B + ay * h;
            break;
        case Align::LOCATION_BELOW_LEFTALIGN:
            x = L + ax * w;
            y = B - (1 - ay) * h;
            break;
        case Align::LOCATION_BELOW_CENTER:
            x = L + rw / 2 + ax * w - w / 2;
            y = B - (1 - ay) * h;
            break;
        case Align::LOCATION_BELOW_RIGHTALIGN:
            x = R - (1 - ax) * w;
            y = B - (1 - ay) * h;
            break;
        // Unlisted codes keep (0, 0).
        default:
            break;
    }
    return true;
}

// Each aligned side's margin pushes the widget inward from the container edge or away from the
// reference side it touches, such as the bottom margin for the above aligns; centred axes ignore
// margins. Relies on doLayout having set widget to one with a relative parameter.
void RelativeLayoutManager::applyAlignMargins() {
    using Align = RelativeLayoutParameter::RelativeAlign;
    RelativeLayoutParameter* parameter = relativeParameter(widget);
    const Margin& m = parameter->getMargin();
    float& x = finalPositionX;
    float& y = finalPositionY;
    switch (parameter->getAlign()) {
        case Align::NONE:
        case Align::PARENT_TOP_LEFT:
            x += m.left;
            y -= m.top;
            break;
        case Align::PARENT_TOP_CENTER_HORIZONTAL:
            y -= m.top;
            break;
        case Align::PARENT_TOP_RIGHT:
            // PARENT_TOP_RIGHT with right margin 10 and top margin 5 moves the point 10 left and 5
            // down.
            x -= m.right;
            y -= m.top;
            break;
        case Align::PARENT_LEFT_CENTER_VERTICAL:
            x += m.left;
            break;
        case Align::CENTER_IN_PARENT:
            break;
        case Align::PARENT_RIGHT_CENTER_VERTICAL:
            x -= m.right;
            break;
        case Align::PARENT_LEFT_BOTTOM:
            x += m.left;
            y += m.bottom;
            break;
        case Align::PARENT_BOTTOM_CENTER_HORIZONTAL:
            y += m.bottom;
            break;
        case Align::PARENT_RIGHT_BOTTOM:
            x -= m.right;
            y += m.bottom;
            break;
        case Align::LOCATION_ABOVE_LEFTALIGN:
            x += m.left;
            y += m.bottom;
            break;
        case Align::LOCATION_ABOVE_CENTER:
            y += m.bottom;
            break;
        case Align::LOCATION_ABOVE_RIGHTALIGN:
            x -= m.right;
            y += m.bottom;
            break;
        case Align::LOCATION_LEFT_OF_TOPALIGN:
            x -= m.right;
            y -= m.top;
            break;
        case Align::LOCATION_LEFT_OF_CENTER:
            x -= m.right;
            break;
        case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
            x -= m.right;
            y += m.bottom;
            break;
        case Align::LOCATION_RIGHT_OF_TOPALIGN:
            x += m.left;
            y -= m.top;
            break;
        case Align::LOCATION_RIGHT_OF_CENTER:
            x += m.left;
            break;
        case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
            x += m.left;
            y += m.bottom;
            break;
        case Align::LOCATION_BELOW_LEFTALIGN:
            x += m.left;
            y -= m.top;
            break;
        case Align::LOCATION_BELOW_CENTER:
            y -= m.top;
            break;
        case Align::LOCATION_BELOW_RIGHTALIGN:
            x -= m.right;
            y -= m.top;
            break;
        default:
            break;
    }
}

}  // namespace ge::ui
