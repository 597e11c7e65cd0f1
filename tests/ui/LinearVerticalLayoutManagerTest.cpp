/*
 * Tests the linear layout managers through Layout::forceDoLayout. Each Arrangement describes a
 * container and widgets with a size, anchor, margin and gravity. arrange() builds the layout, adds
 * the widgets in order and compares each widget's position with its expected one. Vertical stacks
 * downward from the top, horizontal lines up from the left, and margins are given as left, top,
 * right, bottom.
 */
#include "scenegraph/DirectorFixture.h"
#include "ui/Layout.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace ge::ui {
namespace {

using Gravity = LinearLayoutParameter::LinearGravity;
using test::linear;
using test::sizedWidget;

// One widget to place and the position it should end at.
struct Element {
    Size size;
    Vec2 anchor;
    Margin margin;
    Gravity gravity;
    Vec2 expected;
};

struct Arrangement {
    const char* name;
    Layout::Type type;
    Size container;
    std::vector<Element> elements;
};

class LinearLayoutManagerTest : public ge::test::DirectorFixture {
  protected:
    // The scoped traces name the arrangement and the widget index on a failure.
    void arrange(const Arrangement& arrangement) {
        SCOPED_TRACE(arrangement.name);
        Layout* layout = Layout::create();
        layout->setContentSize(arrangement.container);
        layout->setLayoutType(arrangement.type);
        std::vector<Widget*> widgets;
        for (const Element& element : arrangement.elements) {
            Widget* widget = sizedWidget(element.size, element.anchor);
            widget->setLayoutParameter(linear(element.margin, element.gravity));
            layout->addChild(widget);
            widgets.push_back(widget);
        }
        // Arranges at once, with no frame drawn.
        layout->forceDoLayout();
        for (size_t i = 0; i < widgets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(widgets[i]->getPosition(), arrangement.elements[i].expected);
        }
    }
};

TEST_F(LinearLayoutManagerTest, VerticalStacksFromTheTopWithGravityAndMargins) {
    // First case traced: y = 200 − 10 − 40 × 0.5 = 170 and x = 50 × 0.5 = 25. The next widget
    // starts under 200 − 10 − 40 = 150, so y = 150 − 20 = 130, and RIGHT gives x = 100 − 60 = 40.
    const Arrangement arrangements[] = {
        {"gravity right after a top margin",
         Layout::Type::VERTICAL,
         Size(100, 200),
         {{Size(50, 40), Vec2(0.5f, 0.5f), Margin(0, 10, 0, 0), Gravity::NONE, Vec2(25, 170)},
          {Size(60, 20), Vec2(0, 0), Margin(), Gravity::RIGHT, Vec2(40, 130)}}},
        {"centre horizontally, bottom margins push the next one down",
         Layout::Type::VERTICAL,
         Size(100, 100),
         {{Size(20, 10), Vec2(0, 0), Margin(3, 0, 0, 5), Gravity::CENTER_HORIZONTAL, Vec2(43, 90)},
          {Size(20, 10), Vec2(1, 1), Margin(2, 1, 0, 0), Gravity::LEFT, Vec2(22, 84)}}},
        {"a gravity of the other axis places at the left",
         Layout::Type::VERTICAL,
         Size(100, 100),
         {{Size(20, 10), Vec2(0.5f, 0.5f), Margin(), Gravity::BOTTOM, Vec2(10, 95)}}},
    };
    // In the second case, the bottom margin 5 and the next top margin 1 put the next top at 90 − 5
    // − 1 = 84.
    for (const Arrangement& arrangement : arrangements) arrange(arrangement);
}

TEST_F(LinearLayoutManagerTest, HorizontalLinesUpFromTheLeftWithGravityAndMargins) {
    // In the first case, the second widget starts after 5 + 30 + 5 plus its own left margin 5, so
    // x = 45. In the second case, CENTER_VERTICAL gives (100 − 10) / 2 = 45 less the top margin 4,
    // so y = 41.
    const Arrangement arrangements[] = {
        {"margins add up between neighbours",
         Layout::Type::HORIZONTAL,
         Size(300, 100),
         {{Size(30, 10), Vec2(0, 0), Margin(5, 0, 5, 0), Gravity::NONE, Vec2(5, 90)},
          {Size(30, 10), Vec2(0, 0), Margin(5, 0, 5, 0), Gravity::NONE, Vec2(45, 90)}}},
        {"bottom, centre vertically, top margin",
         Layout::Type::HORIZONTAL,
         Size(300, 100),
         {{Size(20, 10), Vec2(0.5f, 0.5f), Margin(), Gravity::BOTTOM, Vec2(10, 5)},
          {Size(20, 10), Vec2(0, 0), Margin(0, 4, 0, 0), Gravity::CENTER_VERTICAL, Vec2(20, 41)},
          {Size(20, 10), Vec2(0, 1), Margin(0, 4, 0, 0), Gravity::RIGHT, Vec2(40, 96)}}},
    };
    for (const Arrangement& arrangement : arrangements) arrange(arrangement);
}

TEST_F(LinearLayoutManagerTest, PlainNodesAreSkippedAndDoNotMoveTheEdge) {
    Layout* layout = Layout::create();
    layout->setContentSize(Size(100, 100));
    Node* node = Node::create();
    node->setPosition(Vec2(3, 3));
    layout->addChild(node);
    Widget* stacked = sizedWidget(Size(10, 10), Vec2(0, 0));
    stacked->setLayoutParameter(linear(Margin(), Gravity::NONE));
    layout->addChild(stacked);
    // The type is set after the children are added. The plain node keeps (3, 3), and the widget
    // still takes the top at y = 100 − 10 = 90.
    layout->setLayoutType(Layout::Type::VERTICAL);
    layout->forceDoLayout();
    EXPECT_EQ(node->getPosition(), Vec2(3, 3));
    EXPECT_EQ(stacked->getPosition(), Vec2(0, 90));
}

}  // namespace
}  // namespace ge::ui
