/*
 * Checks how LayoutComponent places and sizes its owner node against the parent's content size,
 * using edges, margins, stretching and percents. Each test builds a parent and an owner through
 * owned(), sets up the component, calls applyLayout and compares the owner's position and size.
 * Percent setters resize the owner and rewrite the margins, so the table test calls them before
 * the margin setters.
 */
#include "scenegraph/DirectorFixture.h"
#include "ui/LayoutComponent.h"

#include <gtest/gtest.h>

namespace ge::ui {
namespace {

using HEdge = LayoutComponent::HorizontalEdge;
using VEdge = LayoutComponent::VerticalEdge;

class LayoutComponentTest : public test::DirectorFixture {
  protected:
    // An owner of the size at the position, with the anchor, inside a parent of the size.
    LayoutComponent* owned(const Size& parentSize, const Vec2& position, const Size& size, const Vec2& anchor) {
        // Each call makes a new parent and owner and overwrites both fields, so every case of a
        // loop starts from the same state.
        parent = Node::create();
        parent->setContentSize(parentSize);
        owner = Node::create();
        owner->setAnchorPoint(anchor);
        owner->setPosition(position);
        owner->setContentSize(size);
        parent->addChild(owner);
        auto* component = LayoutComponent::create();
        owner->addComponent(component);
        return component;
    }
    // These point at the nodes of the latest owned() call and stay null until the first one.
    Node* parent = nullptr;
    Node* owner = nullptr;
};

// One row of the table test: the edges, the margins in left, right, bottom, top order, the
// switches, and the owner's expected result.
struct EdgeCase {
    const char* name;
    HEdge horizontal;
    VEdge vertical;
    float left, right, bottom, top;
    // Applied to both width and height stretching.
    bool stretch;
    bool percentOnly;
    Vec2 expectedPosition;
    Size expectedSize;
};

TEST_F(LayoutComponentTest, PlacesByEdgesMarginsAndStretching) {
    // Parent 300 x 200; owner 40 x 20 at (5, 6), anchor (0.5, 0.5), width/height percent 0.5.
    const EdgeCase cases[] = {
        {"right edge", HEdge::Right, VEdge::None, 0, 10, 0, 0, false, false, Vec2(270, 6), Size(40, 20)},
        {"left and top", HEdge::Left, VEdge::Top, 7, 0, 0, 8, false, false, Vec2(27, 182), Size(40, 20)},
        {"bottom edge", HEdge::None, VEdge::Bottom, 0, 0, 4, 0, false, false, Vec2(5, 14), Size(40, 20)},
        {"centre stretched", HEdge::Center, VEdge::Center, 10, 20, 30, 40, true, false, Vec2(145, 95), Size(270, 130)},
        {"edges ignored when percent only", HEdge::Right, VEdge::Top, 0, 10, 0, 10, false, true, Vec2(5, 6),
         Size(40, 20)},
        {"stretch to the percent on edge none", HEdge::None, VEdge::None, 10, 0, 2, 0, true, false, Vec2(85, 52),
         Size(150, 100)},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutComponent* component = owned(Size(300, 200), Vec2(5, 6), Size(40, 20), Vec2(0.5f, 0.5f));
        // The percents first: setting them resizes the owner and recomputes the margins.
        component->setWidthPercent(0.5f);
        component->setHeightPercent(0.5f);
        // Setting the percents resized the owner to 150 x 100; this puts it back to 40 x 20 so the
        // rows start from that size.
        owner->setContentSize(Size(40, 20));
        component->setHorizontalEdge(c.horizontal);
        component->setVerticalEdge(c.vertical);
        component->setLeftMargin(c.left);
        component->setRightMargin(c.right);
        component->setBottomMargin(c.bottom);
        component->setTopMargin(c.top);
        component->setStretchWidthEnabled(c.stretch);
        component->setStretchHeightEnabled(c.stretch);
        component->setPercentOnlyEnabled(c.percentOnly);
        // Traced with anchor 0.5, "right edge" gives x = 300 − 10 − 40 × 0.5 = 270. "Centre
        // stretched" gives width 300 − 10 − 20 = 270 and x = 10 + 270 × 0.5 = 145. Stretching on
        // edge none takes the percent size 150 x 100 and x = 10 + 150 × 0.5 = 85.
        component->applyLayout();
        EXPECT_EQ(owner->getPosition(), c.expectedPosition);
        EXPECT_EQ(owner->getContentSize(), c.expectedSize);
    }
}

// Margins of 10 + 20 exceed the parent's width of 25, so the stretched width is clamped at 0 and x
// is the left margin plus 0 × 0.5.
TEST_F(LayoutComponentTest, StretchingBetweenMarginsNeverGivesANegativeWidth) {
    LayoutComponent* component = owned(Size(25, 100), Vec2(0, 0), Size(10, 10), Vec2(0.5f, 0.5f));
    component->setHorizontalEdge(HEdge::Center);
    component->setStretchWidthEnabled(true);
    component->setLeftMargin(10);
    component->setRightMargin(20);
    component->applyLayout();
    EXPECT_EQ(owner->getContentSize().width, 0);
    EXPECT_EQ(owner->getPosition().x, 10);
}

// With percent only, x becomes 0.25 × 200 = 50 and the width 0.1 × 200 = 20. The y and the height
// have no percent rule enabled, so they stay at 1 and 10.
TEST_F(LayoutComponentTest, PercentOnlyStillAppliesPercentRulesOnEdgeNone) {
    LayoutComponent* component = owned(Size(200, 100), Vec2(1, 1), Size(10, 10), Vec2(0, 0));
    component->setPercentOnlyEnabled(true);
    component->setPositionPercentXEnabled(true);
    component->setPositionPercentX(0.25f);
    component->setPercentWidthEnabled(true);
    component->setWidthPercent(0.1f);
    component->applyLayout();
    EXPECT_EQ(owner->getPosition(), Vec2(50, 1));
    EXPECT_EQ(owner->getContentSize(), Size(20, 10));
}

TEST_F(LayoutComponentTest, WidthPercentResizesAndRecomputesMarginsOnlyWithAParent) {
    auto* loose = Node::create();
    loose->setContentSize(Size(30, 30));
    auto* component = LayoutComponent::create();
    loose->addComponent(component);
    // Without a parent only the stored percent changes.
    component->setWidthPercent(0.5f);
    EXPECT_EQ(component->getWidthPercent(), 0.5f);
    EXPECT_EQ(loose->getContentSize(), Size(30, 30));

    LayoutComponent* inside = owned(Size(300, 200), Vec2(100, 50), Size(40, 20), Vec2(0.5f, 0.5f));
    inside->setWidthPercent(0.5f);
    EXPECT_EQ(owner->getContentSize(), Size(150, 20));
    // Width 0.5 × 300 = 150 around the centre x of 100 gives left 100 − 75 = 25 and right 300 − 25
    // − 150 = 125. Height 100 around y 50 gives bottom 0 and top 100.
    EXPECT_EQ(inside->getLeftMargin(), 25);
    EXPECT_EQ(inside->getRightMargin(), 125);
    inside->setHeightPercent(0.5f);
    EXPECT_EQ(inside->getBottomMargin(), 0);
    EXPECT_EQ(inside->getTopMargin(), 100);
}

TEST_F(LayoutComponentTest, ApplyingAParentReappliesItsChildrenWithTheNewSize) {
    LayoutComponent* component = owned(Size(400, 400), Vec2(0, 0), Size(100, 100), Vec2(0, 0));
    component->usePercentContentSize(true);
    component->setContentSizePercent(Vec2(0.5f, 0.5f));
    auto* child = Node::create();
    owner->addChild(child);
    auto* childComponent = LayoutComponent::create();
    child->addComponent(childComponent);
    childComponent->usePercentContentSize(true);
    childComponent->setContentSizePercent(Vec2(0.5f, 0.5f));
    EXPECT_EQ(child->getContentSize(), Size(100, 100));

    parent->setContentSize(Size(800, 400));
    // One applyLayout on the owner's component also resizes the child: the owner becomes 0.5 ×
    // (800, 400) = (400, 200), and the child 0.5 × that = (200, 100).
    component->applyLayout();
    EXPECT_EQ(owner->getContentSize(), Size(400, 200));
    EXPECT_EQ(child->getContentSize(), Size(200, 100));
}

TEST_F(LayoutComponentTest, InactiveOrParentlessComponentsChangeNothing) {
    LayoutComponent* component = owned(Size(300, 200), Vec2(5, 6), Size(40, 20), Vec2(0.5f, 0.5f));
    component->setHorizontalEdge(HEdge::Right);
    component->setActiveEnabled(false);
    component->applyLayout();
    EXPECT_EQ(owner->getPosition(), Vec2(5, 6));
    component->setActiveEnabled(true);
    // With the component active again but the owner removed from its parent, the right edge still
    // cannot move the owner.
    owner->removeFromParent();
    component->applyLayout();
    EXPECT_EQ(owner->getPosition(), Vec2(5, 6));
}

}  // namespace
}  // namespace ge::ui
