#include "GLESDebugDraw.h"
#include "app/Director.h"
#include "renderer/CustomCommand.h"
#include "renderer/Renderer.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using ge::Director;
using ge::Mat4;
using ge::MatrixStackType;

struct Pixel {
    int r = -1, g = -1, b = -1;
    int sum() const { return r + g + b; }
};

std::string show(const Pixel& p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// A node that runs a drawing function in the renderer's pass, with its own transform
// loaded as the model-view matrix, the way the stage hands its worlds' debug drawing over.
class DebugDrawNode : public ge::Node {
  public:
    static DebugDrawNode* create(std::function<void()> paint) {
        auto* node = new DebugDrawNode();
        node->paint = std::move(paint);
        node->init();
        node->autorelease();
        return node;
    }

    void draw(ge::Renderer* renderer, const Mat4& transform, uint32_t flags) override {
        command.init(_globalZOrder, transform, flags);
        command.func = [this, transform] {
            Director* director = Director::getInstance();
            director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
            director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, transform);
            paint();
            director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
        };
        renderer->addCommand(&command);
    }

  private:
    std::function<void()> paint;
    ge::CustomCommand command;
};

// Whole director frames on the device screen, on black.
class GLESDebugDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(screen.open());
        director = screen.director();
        scene = ge::Scene::create();
    }

    void TearDown() override { screen.close(); }

    // One frame in which the debug drawer (32 points per metre) runs paint.
    void drawFrame(const std::function<void(GLESDebugDraw&)>& paint) {
        GLESDebugDraw debugDraw(32);
        scene->addChild(DebugDrawNode::create([&] { paint(debugDraw); }));
        director->runWithScene(scene);
        director->drawScene();
    }

    // The presented pixel at design point (x, y), origin bottom left; black outside the screen.
    Pixel at(float x, float y) const {
        const ge::test::Rgb c = screen.at(x, y);
        if (c.r < 0) return {};
        return {c.r, c.g, c.b};
    }

    // The brightest presented pixel within two device pixels of (x, y): one-pixel lines
    // on a pixel boundary may be rasterised to either side.
    Pixel brightestNear(float x, float y) const {
        Pixel best;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                Pixel p = at(x + dx * 0.5f, y + dy * 0.5f);
                if (p.sum() > best.sum()) best = p;
            }
        }
        return best;
    }

    ge::test::DeviceFrames screen;
    Director* director = nullptr;
    ge::Scene* scene = nullptr;
};

TEST_F(GLESDebugDrawTest, SolidPolygonIsFilledAtHalfIntensityInsideAnOpaqueOutlineScaledByTheRatio) {
    const b2Vec2 square[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    drawFrame([&](GLESDebugDraw& dd) { dd.DrawSolidPolygon(square, 4, b2Color(0, 1, 0)); });

    // 1..3 metres are 32..96 points.
    const Pixel fill = at(64, 64);
    EXPECT_EQ(fill.r, 0) << show(fill);
    EXPECT_GT(fill.g, 40) << show(fill);
    EXPECT_LT(fill.g, 200) << show(fill);
    EXPECT_EQ(fill.b, 0) << show(fill);
    EXPECT_EQ(at(40, 64).g, fill.g);
    EXPECT_EQ(at(90, 90).g, fill.g);
    for (const auto& outside : {at(24, 64), at(104, 64), at(64, 24), at(64, 104), at(150, 150)}) {
        EXPECT_EQ(outside.sum(), 0) << show(outside);
    }
    for (const auto& edge :
         {brightestNear(32, 64), brightestNear(96, 64), brightestNear(64, 32), brightestNear(64, 96)}) {
        EXPECT_GE(edge.g, 250) << show(edge);
        EXPECT_EQ(edge.r + edge.b, 0) << show(edge);
    }
    // Fill and outline are one draw each.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2);
}

TEST_F(GLESDebugDrawTest, SolidCircleHasSixteenSidedFillOutlineAndRadiusAlongTheAxis) {
    drawFrame([&](GLESDebugDraw& dd) { dd.DrawSolidCircle(b2Vec2(2, 3), 1, b2Vec2(1, 0), b2Color(1, 0, 0)); });

    // Centre (64, 96), radius 32 points.
    const Pixel fill = at(64, 110);
    EXPECT_GT(fill.r, 40) << show(fill);
    EXPECT_LT(fill.r, 200) << show(fill);
    EXPECT_EQ(fill.g + fill.b, 0) << show(fill);
    EXPECT_EQ(at(64, 70).r, fill.r);
    for (const auto& outside : {at(64, 132), at(64, 60), at(100, 96), at(24, 96), at(90, 122)}) {
        EXPECT_EQ(outside.sum(), 0) << show(outside);
    }
    // Outline at the top and left, and the radius line from the centre towards +x, opaque.
    for (const auto& line : {brightestNear(64, 128), brightestNear(32, 96), brightestNear(80, 96)}) {
        EXPECT_GE(line.r, 250) << show(line);
    }
    // Fill, outline and radius line.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 3);
}

TEST_F(GLESDebugDrawTest, TransformDrawsRedXAxisAndGreenYAxisOfFourTenthsOfAMetre) {
    b2Transform xf;
    xf.Set(b2Vec2(2, 2), 0);
    drawFrame([&](GLESDebugDraw& dd) { dd.DrawTransform(xf); });

    // From (64, 64): red to (76.8, 64), green to (64, 76.8).
    const Pixel red = brightestNear(71, 64);
    EXPECT_GE(red.r, 250) << show(red);
    EXPECT_EQ(red.b, 0) << show(red);
    const Pixel green = brightestNear(64, 71);
    EXPECT_GE(green.g, 250) << show(green);
    EXPECT_EQ(green.b, 0) << show(green);
    EXPECT_EQ(brightestNear(82, 64).sum(), 0);
    EXPECT_EQ(brightestNear(64, 82).sum(), 0);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2);
}

TEST_F(GLESDebugDrawTest, OutlinesAreOpaqueAndLeaveTheirInsideEmpty) {
    const b2Vec2 triangle[] = {{1, 1}, {4, 1}, {1, 4}};
    b2AABB box;
    box.lowerBound.Set(6, 1);
    box.upperBound.Set(8, 3);
    drawFrame([&](GLESDebugDraw& dd) {
        dd.DrawPolygon(triangle, 3, b2Color(0, 0, 1));
        dd.DrawCircle(b2Vec2(3, 7), 1, b2Color(1, 1, 0));
        dd.DrawAABB(&box, b2Color(1, 0, 1));
        dd.DrawSegment(b2Vec2(1, 12), b2Vec2(5, 12), b2Color(0, 1, 1));
    });

    EXPECT_GE(brightestNear(64, 32).b, 250);  // triangle base
    EXPECT_GE(brightestNear(32, 64).b, 250);  // triangle left side
    EXPECT_EQ(at(50, 50).sum(), 0);           // triangle inside
    const Pixel circle = brightestNear(96 + 32, 224);
    EXPECT_GE(circle.r + circle.g, 500) << show(circle);
    EXPECT_EQ(at(96, 224).sum(), 0);
    for (const auto& edge :
         {brightestNear(192, 48), brightestNear(256, 48), brightestNear(224, 32), brightestNear(224, 96)}) {
        EXPECT_GE(edge.r + edge.b, 500) << show(edge);
    }
    EXPECT_EQ(at(224, 64).sum(), 0);
    EXPECT_GE(brightestNear(100, 384).g + brightestNear(100, 384).b, 500);
    EXPECT_EQ(brightestNear(100, 400).sum(), 0);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 4);
}

TEST_F(GLESDebugDrawTest, WorldShapesAppearWhereTheirBodiesAre) {
    b2World world(b2Vec2(0, -10));
    b2BodyDef boxDef;
    boxDef.position.Set(3, 3);
    b2Body* ground = world.CreateBody(&boxDef);
    b2PolygonShape boxShape;
    boxShape.SetAsBox(1, 0.5f);
    ground->CreateFixture(&boxShape, 0);

    b2BodyDef ballDef;
    ballDef.type = b2_dynamicBody;
    ballDef.position.Set(6, 10);
    b2Body* ball = world.CreateBody(&ballDef);
    b2CircleShape ballShape;
    ballShape.m_radius = 1;
    ball->CreateFixture(&ballShape, 1);

    drawFrame([&](GLESDebugDraw& dd) {
        dd.SetFlags(b2Draw::e_shapeBit);
        world.SetDebugDraw(&dd);
        world.DebugDraw();
        world.SetDebugDraw(nullptr);
    });

    // The box spans 64..128 x 80..112 points, the ball is centred at (192, 320).
    const Pixel boxFill = at(96, 96);
    EXPECT_GT(boxFill.sum(), 0) << show(boxFill);
    EXPECT_EQ(at(96, 120).sum(), 0);
    const Pixel ballFill = at(192, 305);
    EXPECT_GT(ballFill.sum(), 0) << show(ballFill);
    EXPECT_EQ(at(192, 360).sum(), 0);
    // Static and moving bodies are told apart by the library's colours.
    EXPECT_NE(boxFill.g - boxFill.r > 0, ballFill.g - ballFill.r > 0) << show(boxFill) << show(ballFill);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2 + 3);
}

}  // namespace
