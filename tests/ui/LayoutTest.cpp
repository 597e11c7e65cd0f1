/*
 * Tests Layout on a rendered scene: when arrangement happens, how layout types hand out layout
 * parameters, scissor and stencil clipping, and the background colour and image. Tests add layouts
 * to the fixture's scene, call drawFrame and sample pixels with at() and near(), so the
 * expectations rest on what reaches the framebuffer. Two helpers build plain colour fills and
 * clipping layouts from a rectangle. CountingLayout counts calls to createLayoutManager to tell
 * how often children are arranged.
 */
#include "content/SpriteFrameFixture.h"
#include "renderer/GLStateCache.h"
#include "scenegraph/LayerColor.h"
#include "ui/Layout.h"
#include "ui/LayoutManager.h"
#include "ui/Scale9Sprite.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

using ui::Layout;
using ui::Widget;

// Frames on the 640 x 1136 screen; design points map to two device pixels.
class LayoutTest : public SpriteFrameFixture {
  protected:
    // A solid layer covering the rectangle, with the rectangle's origin as its position.
    static LayerColor* fill(const Color4B& colour, const Rect& rect) {
        LayerColor* layer = LayerColor::create(colour);
        layer->setContentSize(rect.size);
        layer->setPosition(rect.origin);
        return layer;
    }
    // A layout covering the rectangle with clipping switched on in the given mode.
    static Layout* clipping(Layout::ClippingMode type, const Rect& rect) {
        Layout* layout = Layout::create();
        layout->setClippingMode(type);
        layout->setClippingEnabled(true);
        layout->setContentSize(rect.size);
        layout->setPosition(rect.origin);
        return layout;
    }
};

struct CountingLayout : Layout {
    static CountingLayout* create() {
        auto* layout = new CountingLayout();
        layout->init();
        layout->autorelease();
        return layout;
    }
    // Counts each request for a manager, then hands back the base class's one, so the arrangement
    // itself is unchanged.
    ui::LayoutManager* createLayoutManager() override {
        ++arrangements;
        return Layout::createLayoutManager();
    }
    int arrangements = 0;
};

TEST_F(LayoutTest, ChildrenAddedBeforeTheFirstFrameAreArrangedOnceAtTheFirstVisit) {
    CountingLayout* layout = CountingLayout::create();
    layout->setContentSize(Size(100, 300));
    layout->setLayoutType(Layout::Type::VERTICAL);
    for (int i = 0; i < 3; ++i) layout->addChild(ui::test::sizedWidget(Size(20, 30), Vec2(0, 0)));
    scene->addChild(layout);
    // Adding children and joining the scene arranges nothing yet.
    EXPECT_EQ(layout->arrangements, 0);
    drawFrame();
    drawFrame();
    // Two frames give one arrangement: the second frame finds nothing to redo.
    EXPECT_EQ(layout->arrangements, 1);
    // The children are stacked from the top of 300 with heights of 30 and anchor 0, giving y =
    // 270, 240, 210.
    EXPECT_EQ(layout->getChildren().at(2)->getPosition(), Vec2(0, 210));
    layout->addChild(ui::test::sizedWidget(Size(20, 30), Vec2(0, 0)));
    drawFrame();
    // A new child calls for exactly one more arrangement at the next frame.
    EXPECT_EQ(layout->arrangements, 2);
}

TEST_F(LayoutTest, LayoutTypeSuppliesDefaultParametersAndKeepsFittingOnes) {
    Layout* layout = Layout::create();
    Widget* bare = Widget::create();
    Widget* fitted = Widget::create();
    auto* own = ui::test::relative(ui::RelativeLayoutParameter::RelativeAlign::CENTER_IN_PARENT, ui::Margin());
    fitted->setLayoutParameter(own);
    layout->addChild(bare);
    layout->addChild(fitted);
    layout->addChild(Node::create());
    // The switch gives the bare widget a parameter of the new kind, keeps the fitted widget's own
    // and passes over the plain node.
    layout->setLayoutType(Layout::Type::RELATIVE);
    EXPECT_NE(dynamic_cast<ui::RelativeLayoutParameter*>(bare->getLayoutParameter()), nullptr);
    EXPECT_EQ(fitted->getLayoutParameter(), own);
    layout->setLayoutType(Layout::Type::HORIZONTAL);
    // Under the horizontal type the fitted widget reads back a linear parameter in place of its
    // own.
    EXPECT_NE(dynamic_cast<ui::LinearLayoutParameter*>(fitted->getLayoutParameter()), nullptr);
    // The relative one is still kept under its own kind.
    EXPECT_EQ(fitted->getLayoutParameter(ui::LayoutParameter::Type::RELATIVE), own);
}

TEST_F(LayoutTest, NestedScissorRectanglesAreCutToTheClippingParent) {
    Layout* outer = clipping(Layout::ClippingMode::SCISSOR, Rect(100, 100, 100, 100));
    Layout* overhanging = clipping(Layout::ClippingMode::SCISSOR, Rect(-20, 10, 50, 50));
    Layout* outside = clipping(Layout::ClippingMode::SCISSOR, Rect(150, 0, 50, 50));
    outer->addChild(overhanging);
    outer->addChild(outside);
    scene->addChild(outer);
    drawFrame();
    EXPECT_EQ(outer->computeClippingRect(), Rect(100, 100, 100, 100));
    // The overhanging layout sits at world (80, 110) sized 50 x 50. Cut to the outer 100..200
    // span, it keeps x 100 to 130, so width 30, and its full height.
    EXPECT_EQ(overhanging->computeClippingRect(), Rect(100, 110, 30, 50));
    // At world x 250 it lies wholly right of the outer rectangle, so none of its width is left.
    EXPECT_EQ(outside->computeClippingRect().size.width, 0);
}

TEST_F(LayoutTest, ScissorClippingShowsChildrenOnlyInsideTheLayout) {
    Layout* layout = clipping(Layout::ClippingMode::SCISSOR, Rect(100, 100, 50, 60));
    layout->addChild(fill(Color4B(255, 0, 0, 255), Rect(-100, -100, 400, 400)));
    scene->addChild(layout);
    scene->addChild(fill(Color4B(0, 0, 255, 255), Rect(0, 0, 20, 20)));
    drawFrame();
    EXPECT_TRUE(near(at(101, 101), {255, 0, 0}));
    EXPECT_TRUE(near(at(149, 159), {255, 0, 0}));
    // Just left of and just above the 50 x 60 layout, the red fill is clipped away.
    EXPECT_TRUE(near(at(98, 120), {0, 0, 0}));
    EXPECT_TRUE(near(at(120, 162), {0, 0, 0}));
    // Drawing after the layout is not clipped.
    EXPECT_TRUE(near(at(10, 10), {0, 0, 255}));
}

TEST_F(LayoutTest, NestedStencilLayoutsClipToTheirIntersectionAndRestoreTheStencilState) {
    Layout* outer = clipping(Layout::ClippingMode::STENCIL, Rect(50, 50, 100, 100));
    Layout* inner = clipping(Layout::ClippingMode::STENCIL, Rect(50, 50, 100, 100));
    inner->addChild(fill(Color4B(255, 0, 0, 255), Rect(-100, -100, 400, 400)));
    outer->addChild(fill(Color4B(0, 255, 0, 255), Rect(0, 0, 40, 40)));
    outer->addChild(inner);
    scene->addChild(outer);
    scene->addChild(fill(Color4B(0, 0, 255, 255), Rect(200, 200, 20, 20)));
    drawFrame();
    // Inner lies at world (100, 100) to (150, 150), inside the outer's (50, 50) to (150, 150), so
    // red shows only in that overlap.
    EXPECT_TRUE(near(at(102, 102), {255, 0, 0}));
    EXPECT_TRUE(near(at(148, 148), {255, 0, 0}));
    EXPECT_TRUE(near(at(60, 60), {0, 255, 0}));
    // This point is inside outer but outside inner, so neither the red fill nor the 40 x 40 green
    // fill reaches it.
    EXPECT_TRUE(near(at(80, 120), {0, 0, 0}));
    EXPECT_TRUE(near(at(160, 160), {0, 0, 0}));
    EXPECT_TRUE(near(at(45, 45), {0, 0, 0}));
    EXPECT_TRUE(near(at(210, 210), {0, 0, 255}));
    // After the frame the stencil test is off and its function is back at GL_ALWAYS.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLint function = 0;
    glGetIntegerv(GL_STENCIL_FUNC, &function);
    EXPECT_EQ(function, GL_ALWAYS);

    // A second frame gives the same picture: the stencil layers pair up.
    drawFrame();
    EXPECT_TRUE(near(at(102, 102), {255, 0, 0}));
    EXPECT_TRUE(near(at(80, 120), {0, 0, 0}));
}

TEST_F(LayoutTest, SwitchingToScissorKeepsClippingOn) {
    Layout* layout = clipping(Layout::ClippingMode::STENCIL, Rect(100, 100, 50, 50));
    layout->addChild(fill(Color4B(255, 0, 0, 255), Rect(-100, -100, 400, 400)));
    scene->addChild(layout);
    drawFrame();
    layout->setClippingMode(Layout::ClippingMode::SCISSOR);
    // The mode change leaves clipping enabled, and the next frame clips by scissor.
    EXPECT_TRUE(layout->isClippingEnabled());
    drawFrame();
    EXPECT_TRUE(near(at(120, 120), {255, 0, 0}));
    EXPECT_TRUE(near(at(90, 120), {0, 0, 0}));
}

TEST_F(LayoutTest, BackgroundColourLiesAboveNegativeChildrenAndBelowTheOthers) {
    Layout* layout = Layout::create();
    layout->setContentSize(Size(100, 100));
    layout->setPosition(Vec2(50, 50));
    layout->setBackgroundColor(Color3B(0, 0, 255));
    layout->setBackgroundColorType(Layout::BackgroundColorType::SOLID);
    layout->addChild(fill(Color4B(255, 0, 0, 255), Rect(0, 0, 20, 20)), -1);
    layout->addChild(fill(Color4B(0, 255, 0, 255), Rect(50, 0, 20, 20)), 0);
    scene->addChild(layout);
    drawFrame();
    // The background covers the child of z order −1 but lies under the one of z order 0.
    EXPECT_TRUE(near(at(60, 60), {0, 0, 255}));
    EXPECT_TRUE(near(at(110, 60), {0, 255, 0}));
    EXPECT_TRUE(near(at(140, 140), {0, 0, 255}));

    layout->setContentSize(Size(200, 100));
    layout->setBackgroundColorType(Layout::BackgroundColorType::NONE);
    drawFrame();
    // With the background off, the red child shows and the layout's inside is black.
    EXPECT_TRUE(near(at(60, 60), {255, 0, 0}));
    EXPECT_TRUE(near(at(140, 140), {0, 0, 0}));
}

TEST_F(LayoutTest, BackgroundImageIsANineSliceOfTheLayoutSize) {
    loadGameSheets();
    Layout* layout = Layout::create();
    layout->setContentSize(Size(200, 100));
    layout->setBackgroundImageScale9Enabled(true);
    layout->setBackgroundImage("button.png", Layout::TextureResType::PLIST);
    ASSERT_NE(layout->getBackgroundImage(), nullptr);
    // The nine-slice background takes the layout's 200 x 100 size and is centred at half of it.
    EXPECT_EQ(layout->getBackgroundImage()->getContentSize(), Size(200, 100));
    EXPECT_EQ(layout->getBackgroundImage()->getPosition(), Vec2(100, 50));
    layout->setBackgroundImage("", Layout::TextureResType::PLIST);
    layout->setBackgroundImage("no_such_frame.png", Layout::TextureResType::PLIST);
    scene->addChild(layout);
    drawFrame();
}

}  // namespace
}  // namespace ge::test
