/*
 * Places each Widget child with a linear parameter left to right: x starts at the previous
 * widget's right edge plus its right margin, y follows the gravity, and the left and top margins
 * shift the point.
 */
#include "ui/LinearHorizontalLayoutManager.h"

#include "ui/LayoutProtocol.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/Widget.h"

#include <new>

namespace ge::ui {

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create() {
    auto* manager = new (std::nothrow) LinearHorizontalLayoutManager();
    if (manager) manager->autorelease();
    return manager;
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout) {
    if (!layout) return;
    Size layoutSize = layout->getLayoutContentSize();
    float leftBoundary = 0;
    for (Node* child : layout->getLayoutElements()) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget) continue;
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
        if (!parameter) continue;
        using Gravity = LinearLayoutParameter::LinearGravity;
        const Vec2& anchor = widget->getAnchorPoint();
        const Size& size = widget->getContentSize();
        float x = leftBoundary + anchor.x * size.width;
        // TOP and other gravities put the widget's top on the container's top: height 100, widget
        // 20, anchor y 0.5 give y = 90.
        float y = layoutSize.height - (1 - anchor.y) * size.height;
        if (parameter->getGravity() == Gravity::BOTTOM) {
            y = anchor.y * size.height;
        } else if (parameter->getGravity() == Gravity::CENTER_VERTICAL) {
            y = layoutSize.height / 2 - (0.5f - anchor.y) * size.height;
        }
        const Margin& margin = parameter->getMargin();
        widget->setPosition(Vec2(x + margin.left, y - margin.top));
        // Skipped children do not move the boundary.
        leftBoundary = widget->getRightBoundary() + margin.right;
    }
}

}  // namespace ge::ui
