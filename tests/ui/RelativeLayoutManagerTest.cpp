/*
 * Tests the relative layout manager on a 100 x 100 layout built fresh in SetUp. Each case adds
 * widgets with a RelativeLayoutParameter through add(), runs forceDoLayout and checks positions.
 * The cases cover alignment to the container, alignment to a named sibling, unresolvable or
 * circular references, and chains. Margins are given as left, top, right, bottom. A widget naming
 * a sibling that is added later is still placed, through repeated passes.
 */
#include "scenegraph/DirectorFixture.h"
#include "ui/Layout.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace ge::ui {
namespace {

using Align = RelativeLayoutParameter::RelativeAlign;
using test::relative;
using test::sizedWidget;

class RelativeLayoutManagerTest : public ge::test::DirectorFixture {
  protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        layout = Layout::create();
        layout->setContentSize(Size(100, 100));
        layout->setLayoutType(Layout::Type::RELATIVE);
    }
    // Sizes the widget, attaches the parameter and appends the widget to the layout, so insertion
    // order is the order of the calls.
    Widget* add(const Size& size, const Vec2& anchor, RelativeLayoutParameter* parameter) {
        Widget* widget = sizedWidget(size, anchor);
        widget->setLayoutParameter(parameter);
        layout->addChild(widget);
        return widget;
    }
    Layout* layout = nullptr;
};

// One alignment and where a widget placed with it should end.
struct AlignCase {
    Align align;
    Vec2 expected;
};

TEST_F(RelativeLayoutManagerTest, AlignsToTheContainerWithTheMarginsOfEachPlacement) {
    // A 20 x 20 widget, anchor (0.5, 0.5), margins left 1, top 2, right 3, bottom 4.
    const AlignCase cases[] = {
        {Align::NONE, Vec2(11, 88)},
        {Align::PARENT_TOP_LEFT, Vec2(11, 88)},
        {Align::PARENT_TOP_CENTER_HORIZONTAL, Vec2(50, 88)},
        {Align::PARENT_TOP_RIGHT, Vec2(87, 88)},
        {Align::PARENT_LEFT_CENTER_VERTICAL, Vec2(11, 50)},
        {Align::CENTER_IN_PARENT, Vec2(50, 50)},
        {Align::PARENT_RIGHT_CENTER_VERTICAL, Vec2(87, 50)},
        {Align::PARENT_LEFT_BOTTOM, Vec2(11, 14)},
        {Align::PARENT_BOTTOM_CENTER_HORIZONTAL, Vec2(50, 14)},
        {Align::PARENT_RIGHT_BOTTOM, Vec2(87, 14)},
    };
    // Traced with a half size of 10: left gives x = 1 + 10 = 11, right x = 100 − 3 − 10 = 87, top
    // y = 100 − 2 − 10 = 88 and bottom y = 4 + 10 = 14. Centred axes take 50 and ignore the
    // margins.
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        // Clearing leaves one widget per case, so earlier widgets cannot affect placement.
        layout->removeAllChildren();
        Widget* widget = add(Size(20, 20), Vec2(0.5f, 0.5f), relative(c.align, Margin(1, 2, 3, 4)));
        layout->forceDoLayout();
        EXPECT_EQ(widget->getPosition(), c.expected);
    }
}

TEST_F(RelativeLayoutManagerTest, AlignsToANamedSiblingWithTheMarginsOfEachPlacement) {
    // Sibling: 40 x 20 at the container's bottom left (left 0, right 40, bottom 0, top 20).
    // Subject: 10 x 10, anchor (0.5, 0.5), margins left 1, top 2, right 3, bottom 4.
    const AlignCase cases[] = {
        {Align::LOCATION_ABOVE_LEFTALIGN, Vec2(6, 29)},      {Align::LOCATION_ABOVE_CENTER, Vec2(20, 29)},
        {Align::LOCATION_ABOVE_RIGHTALIGN, Vec2(32, 29)},    {Align::LOCATION_LEFT_OF_TOPALIGN, Vec2(-8, 13)},
        {Align::LOCATION_LEFT_OF_CENTER, Vec2(-8, 10)},      {Align::LOCATION_LEFT_OF_BOTTOMALIGN, Vec2(-8, 9)},
        {Align::LOCATION_RIGHT_OF_TOPALIGN, Vec2(46, 13)},   {Align::LOCATION_RIGHT_OF_CENTER, Vec2(46, 10)},
        {Align::LOCATION_RIGHT_OF_BOTTOMALIGN, Vec2(46, 9)}, {Align::LOCATION_BELOW_LEFTALIGN, Vec2(6, -7)},
        {Align::LOCATION_BELOW_CENTER, Vec2(20, -7)},        {Align::LOCATION_BELOW_RIGHTALIGN, Vec2(32, -7)},
    };
    // Traced with a half size of 5: above gives y = 20 + 4 + 5 = 29, below y = 0 − 2 − 5 = −7,
    // left of x = 0 − 3 − 5 = −8 and right of x = 40 + 1 + 5 = 46. The edge alignments use the
    // sibling's matching edge with the margin on that side. Centres take the sibling's centre, 20
    // or 10.
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        layout->removeAllChildren();
        // The subject comes first: it waits a pass for its sibling.
        Widget* subject = add(Size(10, 10), Vec2(0.5f, 0.5f), relative(c.align, Margin(1, 2, 3, 4), "", "base"));
        Widget* base = add(Size(40, 20), Vec2(0, 0), relative(Align::PARENT_LEFT_BOTTOM, Margin(), "base"));
        layout->forceDoLayout();
        EXPECT_EQ(base->getPosition(), Vec2(0, 0));
        EXPECT_EQ(subject->getPosition(), c.expected);
    }
}

TEST_F(RelativeLayoutManagerTest, UnresolvableReferencesAreHandledWithoutLooping) {
    // Unknown name: the container's origin plus the margin step.
    Widget* lost =
        add(Size(10, 10), Vec2(0, 0), relative(Align::LOCATION_RIGHT_OF_TOPALIGN, Margin(5, 6, 0, 0), "", "nobody"));
    // Itself and a pair aligned to each other: never placed, they keep their positions.
    Widget* self = add(Size(10, 10), Vec2(0, 0), relative(Align::LOCATION_ABOVE_CENTER, Margin(), "me", "me"));
    self->setPosition(Vec2(33, 44));
    Widget* a = add(Size(10, 10), Vec2(0, 0), relative(Align::LOCATION_BELOW_CENTER, Margin(), "a", "b"));
    Widget* b = add(Size(10, 10), Vec2(0, 0), relative(Align::LOCATION_BELOW_CENTER, Margin(), "b", "a"));
    a->setPosition(Vec2(1, 2));
    b->setPosition(Vec2(3, 4));
    // forceDoLayout returns even though three widgets can never be placed.
    layout->forceDoLayout();
    EXPECT_EQ(lost->getPosition(), Vec2(5, -6));
    EXPECT_EQ(self->getPosition(), Vec2(33, 44));
    EXPECT_EQ(a->getPosition(), Vec2(1, 2));
    EXPECT_EQ(b->getPosition(), Vec2(3, 4));
}

TEST_F(RelativeLayoutManagerTest, ChainsResolveInAsManyPassesAsThereAreWidgets) {
    Widget* third = add(Size(10, 10), Vec2(0, 0), relative(Align::LOCATION_RIGHT_OF_CENTER, Margin(), "3", "2"));
    Widget* second = add(Size(10, 10), Vec2(0, 0), relative(Align::LOCATION_RIGHT_OF_CENTER, Margin(), "2", "1"));
    Widget* first = add(Size(10, 10), Vec2(0, 0), relative(Align::PARENT_LEFT_BOTTOM, Margin(), "1"));
    // Added in reverse order, the chain needs one pass per link. RIGHT_OF_CENTER with anchor 0
    // puts each 10-wide widget at the sibling's right edge, so x = 10, then 20.
    layout->forceDoLayout();
    EXPECT_EQ(first->getPosition(), Vec2(0, 0));
    EXPECT_EQ(second->getPosition(), Vec2(10, 0));
    EXPECT_EQ(third->getPosition(), Vec2(20, 0));
}

TEST_F(RelativeLayoutManagerTest, CloneCopiesAlignAndNamesButNotThePlacedFlag) {
    RelativeLayoutParameter* model = relative(Align::LOCATION_BELOW_CENTER, Margin(1, 2, 3, 4), "mine", "theirs");
    // The flag is set on the model so the test can see the clone drop it.
    model->setPlaced(true);
    auto* copy = dynamic_cast<RelativeLayoutParameter*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getAlign(), Align::LOCATION_BELOW_CENTER);
    EXPECT_EQ(copy->getRelativeName(), "mine");
    EXPECT_EQ(copy->getRelativeToWidgetName(), "theirs");
    EXPECT_EQ(copy->getMargin(), Margin(1, 2, 3, 4));
    EXPECT_FALSE(copy->isPlaced());
}

}  // namespace
}  // namespace ge::ui
