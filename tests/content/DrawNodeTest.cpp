/*
 * Checks the draw node's polygon output in two ways. The first draws whole frames through the
 * director on a test device screen and reads them back as pixels, both with and without vertex
 * array objects. The second reads the node's triangle vertex list directly. The frame tests place
 * shapes in scene points and compare colours with a tolerance of 2 per channel. The list tests fix
 * the layout: a fan fill of (n − 2) triangles, then two triangles per edge for a visible border,
 * in a buffer that doubles when full.
 */
#include "app/Director.h"
#include "content/DrawNode.h"
#include "foundation/AutoreleasePool.h"
#include "renderer/Configuration.h"
#include "renderer/Renderer.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace ge {
namespace {

using Pixel = test::Rgb;

// Each channel may differ by up to 2 from the expected value.
bool near(const Pixel& p, int r, int g, int b) {
    return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
}

std::string show(const Pixel& p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

const Vec2 kSquare[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
const Color4F kRed(1, 0, 0, 1);
const Color4F kBlue(0, 0, 1, 1);

// Whole director frames on the device screen, with and without vertex array objects.
class DrawNodeFrameTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // The test parameter switches vertex array objects on or off before the screen opens.
        // TearDown turns them back on for later tests.
        Configuration::getInstance()->setVertexArrayObjectsAllowed(GetParam());
        ASSERT_NO_FATAL_FAILURE(screen.open());
        director = screen.director();
        scene = Scene::create();
    }

    void TearDown() override {
        screen.close();
        Configuration::getInstance()->setVertexArrayObjectsAllowed(true);
    }

    void drawFrame() { screen.drawFrame(scene); }
    Pixel at(float x, float y) const { return screen.at(x, y); }

    test::DeviceFrames screen;
    Director* director = nullptr;
    Scene* scene = nullptr;
};

TEST_P(DrawNodeFrameTest, FillsAPolygonAndStrokesItsOutlineAcrossTheEdges) {
    DrawNode* node = DrawNode::create();
    ASSERT_NE(node, nullptr);
    node->setPosition(50, 50);
    // Placed at (50, 50), the 100-point square spans 50 to 150 on both axes, red inside with a
    // blue border of width 4.
    node->drawPolygon(kSquare, 4, kRed, 4, kBlue);
    // A triangle without outline, drawn after (and so over) the square.
    const Vec2 triangle[] = {{200, 200}, {260, 200}, {200, 260}};
    node->drawPolygon(triangle, 3, Color4F(0, 1, 0, 1), 0, kBlue);
    scene->addChild(node);
    drawFrame();

    struct Probe {
        float x, y;
        int r, g, b;
    };
    // The outline runs 4 points to both sides of each edge (x = 50, 150; y = 50, 150).
    const Probe probes[] = {
        {100, 100, 255, 0, 0}, {60, 100, 255, 0, 0},  {51, 100, 0, 0, 255},  {48, 100, 0, 0, 255},
        {44, 100, 0, 0, 0},    {152, 100, 0, 0, 255}, {157, 100, 0, 0, 0},   {100, 148, 0, 0, 255},
        {100, 157, 0, 0, 0},   {48, 48, 0, 0, 255},   {260, 260, 0, 255, 0}, {290, 290, 0, 0, 0},
    };
    // (44, 100) and (157, 100) lie just beyond the border and show the black background; (48, 48)
    // falls on the border at a corner.
    for (const Probe& p : probes) {
        const Pixel seen = at(p.x, p.y);
        EXPECT_TRUE(near(seen, p.r, p.g, p.b)) << "at (" << p.x << ", " << p.y << "): " << show(seen);
    }
    // One batch holds both shapes. The bordered square gives 6 fan vertices plus 4 edges × 2
    // triangles × 3 = 24, 30 in all, and the plain triangle gives 3.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 30 + 3);

    // Cleared, the node queues nothing; a new polygon shows on the next frame.
    node->clear();
    drawFrame();
    EXPECT_TRUE(near(at(100, 100), 0, 0, 0)) << show(at(100, 100));
    // With nothing queued, no batch is drawn.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);
    node->drawPolygon(triangle, 3, kRed, 0, kBlue);
    drawFrame();
    EXPECT_TRUE(near(at(260, 260), 255, 0, 0)) << show(at(260, 260));
    // The cleared square does not come back along with the new triangle.
    EXPECT_TRUE(near(at(100, 100), 0, 0, 0)) << show(at(100, 100));
}

TEST_P(DrawNodeFrameTest, BlendsPremultipliedByDefaultAndFollowsItsBlendFunction) {
    scene->addChild(LayerColor::create(Color4B(255, 255, 255, 255)));
    DrawNode* node = DrawNode::create();
    node->drawPolygon(kSquare, 4, Color4F(0, 1, 0, 0.5f), 0, kBlue);
    scene->addChild(node);
    drawFrame();
    // Half-transparent green over white: the program premultiplies, the blend adds
    // the other half of the white.
    Pixel seen = at(50, 50);
    // Green at 0.5 premultiplies to (0, 127.5, 0); adding white times 1 − 0.5 gives about (128,
    // 255, 128).
    EXPECT_NEAR(seen.r, 128, 2);
    EXPECT_EQ(seen.g, 255);
    EXPECT_NEAR(seen.b, 128, 2);

    // Without blending, the premultiplied colour is written as it is, about (0, 128, 0), while
    // outside the square the white layer stays.
    node->setBlendFunc(BlendFunc::DISABLE);
    drawFrame();
    seen = at(50, 50);
    EXPECT_TRUE(near(seen, 0, 128, 0)) << show(seen);
    EXPECT_TRUE(near(at(200, 200), 255, 255, 255)) << show(at(200, 200));
}

TEST_P(DrawNodeFrameTest, MovesWithItsNodeTransform) {
    DrawNode* node = DrawNode::create();
    node->drawPolygon(kSquare, 4, kRed, 0, kBlue);
    scene->addChild(node);
    drawFrame();
    EXPECT_TRUE(near(at(20, 20), 255, 0, 0)) << show(at(20, 20));
    // At (150, 300) with scale 0.5, the square spans 50 points from the node's position. So (170,
    // 320) is inside, (210, 320) is outside, and (20, 20) is left empty.
    node->setPosition(150, 300);
    node->setScale(0.5f);
    drawFrame();
    EXPECT_TRUE(near(at(20, 20), 0, 0, 0)) << show(at(20, 20));
    EXPECT_TRUE(near(at(170, 320), 255, 0, 0)) << show(at(170, 320));
    EXPECT_TRUE(near(at(210, 320), 0, 0, 0)) << show(at(210, 320));
}

// Runs each frame test twice, naming the runs WithVAO and WithoutVAO.
INSTANTIATE_TEST_SUITE_P(VertexArrays, DrawNodeFrameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithVAO" : "WithoutVAO");
                         });

// The vertex lists themselves (a GL context is needed for the node's buffers).
class DrawNodeTest : public ::testing::Test {
  protected:
    // The node's buffers need a GL context, so each test stops here without one.
    void SetUp() override { ASSERT_NE(test::glContext(), nullptr); }
    // Nodes are autoreleased into the current pool, and clearing it frees them after each test.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(DrawNodeTest, AFanFillPlusTwoTrianglesPerEdgeOnlyForAVisibleBorder) {
    struct Case {
        const char* what;
        float width;
        Color4F border;
        int vertices;
    };
    // A border is added only for a positive width with non-zero alpha. Otherwise only the (4 − 2)
    // × 3 = 6 fill vertices are made.
    const Case cases[] = {
        {"outline", 1, kBlue, 30},
        {"transparent border", 1, Color4F(0, 0, 1, 0), 6},
        {"zero width", 0, kBlue, 6},
        {"negative width", -2, kBlue, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawNode* node = DrawNode::create();
        node->drawPolygon(kSquare, 4, kRed, c.width, c.border);
        ASSERT_EQ(node->getTriangleVertexCount(), c.vertices);
        const V2F_C4B_T2F* v = node->getTriangleVertices();
        // The fan order for four corners gives triangles (0, 1, 2) and (0, 2, 3), all in the fill
        // colour with texture u of 0.
        const int fan[] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i].vertices, kSquare[fan[i]]) << i;
            EXPECT_EQ(v[i].colors, Color4B(255, 0, 0, 255)) << i;
            EXPECT_EQ(v[i].texCoords.u, 0.0f);
        }
    }
}

TEST_F(DrawNodeTest, OutlineCornersLieAlongTheDiagonalsAtWidthTimesRootTwo) {
    DrawNode* node = DrawNode::create();
    const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Border alpha 0.5 comes out as 127 in bytes.
    node->drawPolygon(square, 4, kRed, 2, Color4F(0, 0, 1, 0.5f));
    // Skips the 6 fill vertices to reach the 24 border vertices.
    const V2F_C4B_T2F* v = node->getTriangleVertices() + 6;
    for (int i = 0; i < 24; ++i) {
        // Every border corner is 2 x sqrt 2 from the nearest square corner, diagonally.
        float best = 1e9f;
        for (const Vec2& corner : square) best = std::min(best, (v[i].vertices - corner).length());
        // An offset of 2 along both axes puts each corner 2√2 ≈ 2.83 from the nearest square
        // corner.
        EXPECT_NEAR(best, 2 * std::sqrt(2.0f), 1e-4f) << i;
        EXPECT_EQ(v[i].colors, Color4B(0, 0, 255, 127)) << i;
        // Edge normals as texture coordinates: unit length, opposite on the two sides.
        EXPECT_NEAR(std::hypot(v[i].texCoords.u, v[i].texCoords.v), 1.0f, 1e-5f) << i;
    }
    // The first edge, (0, 0) to (10, 0): its normal is (0, 1); inner corners get -n.
    EXPECT_EQ(v[0].vertices, Vec2(-2, -2));
    // v[0] at (−2, −2) and v[2] at (8, 2) lie on the two sides of the edge y = 0 and carry v of −1
    // and +1.
    EXPECT_EQ(v[0].texCoords.v, -1.0f);
    EXPECT_EQ(v[2].vertices, Vec2(8, 2));
    EXPECT_EQ(v[2].texCoords.v, 1.0f);
}

TEST_F(DrawNodeTest, TheTriangleListDoublesWhenFullAndClearKeepsIt) {
    DrawNode* node = DrawNode::create();
    // Capacity starts at 512 vertices; 85 squares × 6 = 510 still fit.
    EXPECT_EQ(node->getTriangleCapacity(), 512);
    for (int i = 0; i < 85; ++i) node->drawPolygon(kSquare, 4, kRed, 0, kBlue);
    EXPECT_EQ(node->getTriangleVertexCount(), 510);
    EXPECT_EQ(node->getTriangleCapacity(), 512);
    // The 86th square needs 516 > 512 vertices, so the capacity doubles to 1024.
    node->drawPolygon(kSquare, 4, kRed, 0, kBlue);
    EXPECT_EQ(node->getTriangleVertexCount(), 516);
    EXPECT_EQ(node->getTriangleCapacity(), 1024);
    // Earlier vertices survive the move.
    EXPECT_EQ(node->getTriangleVertices()[3].vertices, kSquare[0]);
    EXPECT_EQ(node->getTriangleVertices()[509].vertices, kSquare[3]);
    EXPECT_EQ(node->getTriangleVertices()[515].vertices, kSquare[3]);

    // clear empties the list but keeps the 1024 capacity.
    node->clear();
    EXPECT_EQ(node->getTriangleVertexCount(), 0);
    node->drawPolygon(kSquare, 4, kRed, 0, kBlue);
    EXPECT_EQ(node->getTriangleVertexCount(), 6);
    EXPECT_EQ(node->getTriangleCapacity(), 1024);

    // Fewer than three vertices are refused.
    node->drawPolygon(kSquare, 2, kRed, 1, kBlue);
    EXPECT_EQ(node->getTriangleVertexCount(), 6);
}

}  // namespace
}  // namespace ge
