/*
 * Renders whole director frames through DeviceFrames and reads back device-screen pixels to check
 * LayerColor and LayerGradient. The checks cover fill, size and position, alpha blending, node
 * opacity, gradient direction and draw order by global z. The fixture is parameterised over the
 * 2-D or 3-D projection and whether VAOs are allowed, which gives four named instantiations. SetUp
 * sets VAO use before opening the screen; TearDown closes the screen and turns VAO use back on.
 */
#include "app/Director.h"
#include "foundation/AutoreleasePool.h"
#include "renderer/Configuration.h"
#include "renderer/Renderer.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/LayerGradient.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using Pixel = ge::test::Rgb;

// Whole director frames on the device screen, in the 2-D or 3-D projection and
// with or without vertex array objects.
class LayerFrameTest : public ::testing::TestWithParam<std::tuple<ge::Director::Projection, bool>> {
  protected:
    void SetUp() override {
        ge::Configuration::getInstance()->setVertexArrayObjectsAllowed(std::get<1>(GetParam()));
        ge::test::DeviceFrames::Options options;
        options.projection = std::get<0>(GetParam());
        ASSERT_NO_FATAL_FAILURE(_screen.open(options));
        _director = _screen.director();
        _scene = ge::Scene::create();
    }

    void TearDown() override {
        _screen.close();
        ge::Configuration::getInstance()->setVertexArrayObjectsAllowed(true);
    }

    // Runs the scene for one frame.
    void drawFrame() { _screen.drawFrame(_scene); }
    Pixel at(float x, float y) const { return _screen.at(x, y); }

    ge::test::DeviceFrames _screen;
    ge::Director* _director = nullptr;
    ge::Scene* _scene = nullptr;
    // Keeps the autoreleased scene and layers alive until the test ends.
    ge::AutoreleasePool _pool{"layer frame test"};
};

// The default tolerance of 1 allows for rounding in the colour pipeline.
void expectPixel(const Pixel& p, int r, int g, int b, int tolerance = 1) {
    EXPECT_NEAR(p.r, r, tolerance);
    EXPECT_NEAR(p.g, g, tolerance);
    EXPECT_NEAR(p.b, b, tolerance);
}

TEST_P(LayerFrameTest, ColourLayerFillsTheWindowInItsColour) {
    _scene->addChild(ge::LayerColor::create(ge::Color4B(176, 232, 255, 255)));
    drawFrame();
    // The sample points span the screen from 1..319 across to 1..567 up, including corners and the
    // centre.
    for (auto [x, y] : {std::pair{1.0f, 1.0f}, {160.0f, 284.0f}, {319.0f, 567.0f}, {1.0f, 567.0f}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        expectPixel(at(x, y), 176, 232, 255);
    }
    // A single full-screen layer takes one batch of four vertices.
    EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 1);
    EXPECT_EQ(_director->getRenderer()->getDrawnVertices(), 4);
}

TEST_P(LayerFrameTest, SizedLayerCoversItsRectangleFromItsPosition) {
    ge::LayerColor* layer = ge::LayerColor::create(ge::Color4B(255, 0, 0, 255));
    layer->setContentSize(ge::Size(100, 50));
    layer->setPosition(10, 20);
    _scene->addChild(layer);
    drawFrame();
    // The layer covers x 10..110 and y 20..70, so these two points sit just inside opposite
    // corners and the next three sit just outside it.
    expectPixel(at(11, 21), 255, 0, 0);
    expectPixel(at(109, 69), 255, 0, 0);
    expectPixel(at(9, 21), 0, 0, 0);
    expectPixel(at(111, 40), 0, 0, 0);
    expectPixel(at(50, 71), 0, 0, 0);
}

TEST_P(LayerFrameTest, HalfAlphaLayerBlendsWithWhatIsBelow) {
    _scene->addChild(ge::LayerColor::create(ge::Color4B(255, 0, 0, 255)));
    _scene->addChild(ge::LayerColor::create(ge::Color4B(0, 0, 255, 128)));
    drawFrame();
    // 128 / 255 blue over opaque red gives red 255 * (1 - 128 / 255) = 127 and blue 128.
    expectPixel(at(160, 284), 127, 0, 128, 2);
}

TEST_P(LayerFrameTest, OpacityOfTheNodeReachesTheCorners) {
    ge::LayerColor* layer = ge::LayerColor::create(ge::Color4B(255, 255, 255, 255));
    // White at opacity 128 over the black background gives about 128 in each channel.
    layer->setOpacity(128);
    _scene->addChild(layer);
    drawFrame();
    expectPixel(at(160, 284), 128, 128, 128, 2);
}

TEST_P(LayerFrameTest, GradientRunsFromStartAtTheTopToEndAtTheBottom) {
    // The start colour red is at the top and the end colour blue at the bottom, so the centre is
    // roughly half of each.
    _scene->addChild(ge::LayerGradient::create(ge::Color4B(255, 0, 0, 255), ge::Color4B(0, 0, 255, 255)));
    drawFrame();
    expectPixel(at(0, 567.5f), 255, 0, 0, 2);
    expectPixel(at(319.5f, 567.5f), 255, 0, 0, 2);
    expectPixel(at(0, 0), 0, 0, 255, 2);
    expectPixel(at(319.5f, 0), 0, 0, 255, 2);
    expectPixel(at(160, 284), 128, 0, 127, 3);
}

TEST_P(LayerFrameTest, DiagonalGradientMeetsStartAndEndInOppositeCorners) {
    // With the vector (1, 1) the start colour green is at the bottom-left and the end colour black
    // at the top-right; the other two corners land halfway, at about 128 green.
    _scene->addChild(ge::LayerGradient::create(ge::Color4B(0, 255, 0, 255), ge::Color4B(0, 0, 0, 255), ge::Vec2(1, 1)));
    drawFrame();
    expectPixel(at(0, 0), 0, 255, 0, 2);
    expectPixel(at(319.5f, 567.5f), 0, 0, 0, 2);
    expectPixel(at(319.5f, 0), 0, 128, 0, 3);
    expectPixel(at(0, 567.5f), 0, 128, 0, 3);
}

// Higher global z draws later whatever the tree order; equal global z keeps the tree order.
TEST_P(LayerFrameTest, GlobalZOrderDecidesAndTreeOrderBreaksTies) {
    ge::LayerColor* green = ge::LayerColor::create(ge::Color4B(0, 255, 0, 255));
    // Green is added first but has the highest global z of the three, so it draws last and wins
    // where all three overlap at (50, 50).
    green->setGlobalZOrder(1);
    ge::LayerColor* red = ge::LayerColor::create(ge::Color4B(255, 0, 0, 255));
    ge::LayerColor* blue = ge::LayerColor::create(ge::Color4B(0, 0, 255, 255));
    blue->setGlobalZOrder(-1);
    for (ge::LayerColor* layer : {green, red, blue}) {
        layer->setContentSize(ge::Size(100, 100));
        _scene->addChild(layer);
    }
    // Twenty layers on one global z, each one step further right: each must cover the one before.
    for (int i = 0; i < 20; ++i) {
        ge::LayerColor* step = ge::LayerColor::create(ge::Color4B(static_cast<uint8_t>(10 * i), 0, 0, 255));
        step->setGlobalZOrder(2);
        step->setContentSize(ge::Size(40, 40));
        // Each step is 40 wide and sits 10 to the right of the one before, so x = i * 10 + 5 is
        // covered by steps i-3..i. If tree order holds, step i is on top there.
        step->setPosition(static_cast<float>(i * 10), 300);
        _scene->addChild(step);
    }
    drawFrame();
    expectPixel(at(50, 50), 0, 255, 0);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        expectPixel(at(static_cast<float>(i * 10 + 5), 320), 10 * i, 0, 0);
    }
}

// Combine yields four parameter pairs; the lambda turns each pair into a readable suffix such as
// TwoDWithVAO.
INSTANTIATE_TEST_SUITE_P(Projections, LayerFrameTest,
                         ::testing::Combine(::testing::Values(ge::Director::Projection::_2D,
                                                              ge::Director::Projection::_3D),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LayerFrameTest::ParamType>& info) {
                             std::string name =
                                 std::get<0>(info.param) == ge::Director::Projection::_2D ? "TwoD" : "ThreeD";
                             return name + (std::get<1>(info.param) ? "WithVAO" : "WithoutVAO");
                         });

}  // namespace
