/*
 * Stacks each child whose linear parameter is found downward from the container's top, x set by
 * the gravity; a child's bottom less its bottom margin becomes the next child's top.
 */
#include "ui/LinearVerticalLayoutManager.h"

#include "ui/LayoutProtocol.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/Widget.h"

#include <new>

namespace ge::ui {

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create() {
    auto* manager = new (std::nothrow) LinearVerticalLayoutManager();
    if (manager) manager->autorelease();
    return manager;
}

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout) {
    if (!layout) return;
    Size layoutSize = layout->getLayoutContentSize();
    float topBoundary = layoutSize.height;
    for (Node* child : layout->getLayoutElements()) {
        // Any element exposing a layout parameter is placed, not only widgets.
        auto* element = dynamic_cast<LayoutParameterProtocol*>(child);
        if (!element) continue;
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(element->getLayoutParameter());
        if (!parameter) continue;
        using Gravity = LinearLayoutParameter::LinearGravity;
        const Vec2& anchor = child->getAnchorPoint();
        const Size& size = child->getContentSize();
        float x = anchor.x * size.width;
        if (parameter->getGravity() == Gravity::RIGHT) {
            x = layoutSize.width - (1 - anchor.x) * size.width;
        } else if (parameter->getGravity() == Gravity::CENTER_HORIZONTAL) {
            x = layoutSize.width / 2 - (0.5f - anchor.x) * size.width;
        }
        // Height 200, child 40 with anchor y 0.5 and top margin 10: y = 180, set as 170, so the
        // next top is 150 less the bottom margin.
        float y = topBoundary - (1 - anchor.y) * size.height;
        const Margin& margin = parameter->getMargin();
        // The node's form: the layout leaves the widget's position percent as it was.
        child->Node::setPosition(x + margin.left, y - margin.top);
        topBoundary = child->getPosition().y - anchor.y * size.height - margin.bottom;
    }
}

}  // namespace ge::ui
