/*
 * Tests for the layer classes: a plain layer's default size, bounding box and description, and how
 * its touch listener is rebuilt when touch mode or swallowing changes. They also cover the corner
 * positions and colours a colour or gradient layer fills in, and the renderer's visibility check
 * against the window. Each test runs under the director fixture, which fixes the window at 320 x
 * 480. The Inspect helper reads the protected corner arrays directly, so the tests check exactly
 * the values that are drawn.
 */
#include "events/EventListenerTouchAllAtOnce.h"
#include "events/EventListenerTouchOneByOne.h"
#include "renderer/Renderer.h"
#include "scenegraph/DirectorFixture.h"
#include "scenegraph/Layer.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/LayerGradient.h"

#include <gtest/gtest.h>

namespace {

using LayerTest = ge::test::DirectorFixture;

// Exposes the corners a colour or gradient layer hands to GL.
template <typename Base>
class Inspect : public Base {
  public:
    // Builds the layer with new and autorelease only, skipping the init step, so its members hold
    // whatever the constructor set until a test calls initWithColor itself.
    static Inspect* make() {
        auto* layer = new Inspect();
        layer->autorelease();
        return layer;
    }
    const ge::Vec2* corners() const { return this->squareVertices; }
    const ge::Color4F* colours() const { return this->squareColors; }
};

// The default size comes from the fixture's window, and the layer's default anchor puts the box
// origin exactly at the position.
TEST_F(LayerTest, NewLayerIsWindowSizedWithItsOriginAtItsPosition) {
    ge::Layer* layer = ge::Layer::create();
    EXPECT_FLOAT_EQ(layer->getContentSize().width, 320);
    EXPECT_FLOAT_EQ(layer->getContentSize().height, 480);
    layer->setPosition(10, 20);
    ge::Rect box = layer->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, 10);
    EXPECT_FLOAT_EQ(box.origin.y, 20);
    EXPECT_EQ(layer->getDescription(), "<Layer | Tag = -1>");
}

// Turning touch on creates one listener whose type matches the current mode. Changing the mode or
// the swallow flag replaces it, so the pointer has to be fetched again after each change.
TEST_F(LayerTest, TouchListenerFollowsModeAndSwallowing) {
    ge::Layer* layer = ge::Layer::create();
    layer->setTouchEnabled(true);
    ge::EventListener* first = layer->getTouchListener();
    ASSERT_NE(dynamic_cast<ge::EventListenerTouchAllAtOnce*>(first), nullptr);
    // A second enable with nothing changed must keep the same listener and not build a new one.
    layer->setTouchEnabled(true);
    EXPECT_EQ(layer->getTouchListener(), first);

    layer->setTouchMode(ge::Layer::TOUCH_MODE_ONE_BY_ONE);
    auto* oneByOne = dynamic_cast<ge::EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(oneByOne, nullptr);
    EXPECT_TRUE(oneByOne->isSwallowTouches());
    EXPECT_TRUE(oneByOne->onTouchBegan(nullptr, nullptr)) << "the default handler claims every touch";
    layer->setSwallowsTouches(false);
    oneByOne = dynamic_cast<ge::EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(oneByOne, nullptr);
    EXPECT_FALSE(oneByOne->isSwallowTouches());

    // Disabling drops the listener; a mode change after that is only stored for the next enable.
    layer->setTouchEnabled(false);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    layer->setTouchMode(ge::Layer::TOUCH_MODE_ALL_AT_ONCE);
    EXPECT_EQ(layer->getTouchListener(), nullptr) << "a disabled layer only stores the mode";
}

// The blend function differs between a layer that skipped init (premultiplied) and one built by
// create (non-premultiplied), so both paths are checked.
TEST_F(LayerTest, ColourLayerCornersColoursAndBlending) {
    auto* bare = Inspect<ge::LayerColor>::make();
    EXPECT_EQ(bare->getBlendFunc(), ge::BlendFunc::ALPHA_PREMULTIPLIED);

    ge::LayerColor* layer = ge::LayerColor::create();
    EXPECT_EQ(layer->getBlendFunc(), ge::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // create gives a transparent colour, so the node opacity starts at zero.
    EXPECT_EQ(layer->getOpacity(), 0);
    EXPECT_FLOAT_EQ(layer->getContentSize().width, 320);
    EXPECT_EQ(layer->getDescription(), "<LayerColor | Tag = -1>");

    auto* inspected = Inspect<ge::LayerColor>::make();
    inspected->initWithColor(ge::Color4B(255, 0, 0, 255));
    inspected->setContentSize(ge::Size(100, 50));
    // Corner order is bottom-left, bottom-right, top-left, top-right, which is the order the
    // gradient table uses too.
    const ge::Vec2 expected[4] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(inspected->corners()[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(inspected->corners()[i].y, expected[i].y);
    }
    // Opacity 128 becomes alpha 128/255 ≈ 0.502 on all four corners, while the red channel stays
    // 1, so opacity is not multiplied into the colour channels.
    inspected->setOpacity(128);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(inspected->colours()[i].a, 128 / 255.0f);
    EXPECT_FLOAT_EQ(inspected->colours()[3].r, 1.0f);
}

// Start (red) and end (blue) fractions of each corner for a gradient direction.
struct GradientCase {
    ge::Vec2 vector;
    bool compressed;
    float t[4];  // start share of corners (0,0), (w,0), (0,h), (w,h)
};

TEST_F(LayerTest, GradientCornersTable) {
    // With vector (0, -1) compressed, the bottom corners take the full end colour and the top
    // corners the full start colour. With (1, 1), corner (0,0) is all start, (w,h) is all end, and
    // the other two corners are half and half. Turning compression off for (0, -1) leaves the
    // shares short of 0 and 1.
    const GradientCase table[] = {
        {{0, -1}, true, {0, 0, 1, 1}}, {{1, 1}, true, {1, 0.5f, 0.5f, 0}},
        {{-1, 0}, true, {0, 1, 0, 1}}, {{0, -1}, false, {0.146f, 0.146f, 0.854f, 0.854f}},
        {{0, 0}, true, {1, 1, 1, 1}},
    };
    for (const GradientCase& row : table) {
        // The trace names the vector and mode, so a failing corner can be traced back to its table
        // row.
        SCOPED_TRACE(std::to_string(row.vector.x) + ", " + std::to_string(row.vector.y) +
                     (row.compressed ? " compressed" : ""));
        auto* layer = Inspect<ge::LayerGradient>::make();
        layer->initWithColor(ge::Color4B(255, 0, 0, 255), ge::Color4B(0, 0, 255, 255), row.vector);
        layer->setCompressedInterpolation(row.compressed);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(layer->colours()[i].r, row.t[i], 0.001f) << "corner " << i;
            // A zero vector leaves the plain colour: no blue at all.
            float blue = row.vector.x == 0 && row.vector.y == 0 ? 0 : 1 - row.t[i];
            EXPECT_NEAR(layer->colours()[i].b, blue, 0.001f) << "corner " << i;
        }
    }
}

// The start colour sits on corner index 2, top-left, and the end colour on corner 0, bottom-left.
// The start alpha is 255 and the end alpha is 0.
TEST_F(LayerTest, GradientOpacitiesScaleByTheNodeOpacity) {
    auto* layer = Inspect<ge::LayerGradient>::make();
    layer->initWithColor(ge::Color4B(255, 255, 255, 255), ge::Color4B(0, 0, 0, 0));
    EXPECT_EQ(layer->getOpacity(), 255) << "the start alpha lives apart from the node's opacity";
    EXPECT_FLOAT_EQ(layer->colours()[2].a, 1.0f);
    EXPECT_FLOAT_EQ(layer->colours()[0].a, 0.0f);
    // Opacity 51 gives 51/255 = 0.2, which is multiplied by the start alpha of 1.0 on the start
    // corner.
    layer->setOpacity(51);
    EXPECT_FLOAT_EQ(layer->colours()[2].a, 0.2f);
    // Changing either colour rewrites the corner colours straight away, with no redraw needed.
    layer->setEndColor(ge::Color3B(0, 255, 0));
    EXPECT_FLOAT_EQ(layer->colours()[0].g, 1.0f);
    layer->setStartColor(ge::Color3B(0, 0, 255));
    EXPECT_FLOAT_EQ(layer->colours()[2].b, 1.0f);
    EXPECT_FLOAT_EQ(layer->colours()[2].r, 0.0f);
}

}  // namespace

namespace {

// A node's rectangle is judged against the window (320 x 480) while the default camera draws.
TEST_F(LayerTest, RendererCullsOnlyRectanglesWhollyOffTheWindow) {
    ge::Renderer* renderer = director->getRenderer();
    ge::Mat4 at;
    // Each row places a 100 x 100 rectangle at (x, y). At -99 it still overlaps the window by one
    // unit, and at -101 it lies wholly to the left. At (319, 479) a single unit shows, while 321
    // and 481 push it past the right and top edges.
    const struct {
        float x, y;
        bool visible;
    } table[] = {{0, 0, true}, {-99, -99, true}, {-101, 0, false}, {319, 479, true}, {321, 0, false}, {0, 481, false}};
    for (const auto& row : table) {
        ge::Mat4::createTranslation(row.x, row.y, 0, &at);
        EXPECT_EQ(renderer->checkVisibility(at, ge::Size(100, 100)), row.visible) << row.x << ", " << row.y;
    }
}

}  // namespace
