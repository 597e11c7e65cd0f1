#include "scenegraph/DirectorFixture.h"
#include "ui/Layout.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace ge::ui {
namespace {

using Direction = Widget::FocusDirection;

class LayoutFocusTest : public ge::test::DirectorFixture {
  protected:
    static Layout* layout(Layout::Type type, const Vec2& position, const Size& size) {
        Layout* made = Layout::create();
        made->setLayoutType(type);
        made->setPosition(position);
        made->setContentSize(size);
        return made;
    }
    static Widget* item(Node* parent, const Vec2& position) {
        Widget* widget = test::sizedWidget(Size(20, 20), Vec2(0.5f, 0.5f));
        widget->setPosition(position);
        parent->addChild(widget);
        return widget;
    }
    // Gives the widget the focus as the navigation would.
    static void focus(Widget* widget) { widget->sendFocusChange(Widget::getCurrentFocusedWidget(), widget); }
};

TEST_F(LayoutFocusTest, DownFromTheLastChildLeavesTheLayoutOrWrapsWithLoopFocus) {
    Layout* outer = layout(Layout::Type::VERTICAL, Vec2(), Size(100, 400));
    Layout* inner = layout(Layout::Type::VERTICAL, Vec2(), Size(100, 300));
    outer->addChild(inner);
    Widget* a = item(inner, Vec2(50, 250));
    Widget* b = item(inner, Vec2(50, 150));
    Widget* c = item(inner, Vec2(50, 50));
    Widget* after = item(outer, Vec2(50, 350));
    focus(c);
    ASSERT_TRUE(c->isFocused());

    EXPECT_EQ(c->findNextFocusedWidget(Direction::DOWN, c), after);
    EXPECT_TRUE(after->isFocused());
    EXPECT_FALSE(c->isFocused());

    focus(c);
    inner->setLoopFocus(true);
    EXPECT_EQ(c->findNextFocusedWidget(Direction::DOWN, c), a);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), a);
    // Up from the first child wraps to the last one, skipping children that take no focus.
    c->setFocusEnabled(false);
    EXPECT_EQ(a->findNextFocusedWidget(Direction::UP, a), b);
}

TEST_F(LayoutFocusTest, EnteringALayoutPicksTheNearestOrTheFarthestChild) {
    Layout* row = layout(Layout::Type::HORIZONTAL, Vec2(), Size(300, 200));
    Layout* column = layout(Layout::Type::VERTICAL, Vec2(), Size(100, 200));
    row->addChild(column);
    Widget* high = item(column, Vec2(50, 150));
    Widget* low = item(column, Vec2(50, 50));
    Widget* right = item(row, Vec2(250, 50));

    // Moving left from a widget right of the column's first plain child: the nearest child.
    focus(right);
    EXPECT_EQ(right->findNextFocusedWidget(Direction::LEFT, right), low);

    // Wrapping round to the right from the same side: the farthest child.
    focus(right);
    row->setLoopFocus(true);
    EXPECT_EQ(right->findNextFocusedWidget(Direction::RIGHT, right), high);
}

TEST_F(LayoutFocusTest, ChildrenThatTakeNoFocusEndTheSearchWithoutLooping) {
    Layout* inner = layout(Layout::Type::HORIZONTAL, Vec2(), Size(300, 100));
    inner->setLoopFocus(true);
    Widget* a = item(inner, Vec2(50, 50));
    Widget* b = item(inner, Vec2(150, 50));
    inner->addChild(Node::create());
    focus(a);
    a->setFocusEnabled(false);
    b->setFocusEnabled(false);
    // One pass over the children finds none: the focus stays where it is.
    EXPECT_EQ(a->findNextFocusedWidget(Direction::RIGHT, a), a);
    EXPECT_EQ(a->findNextFocusedWidget(Direction::LEFT, a), a);
}

}  // namespace
}  // namespace ge::ui
