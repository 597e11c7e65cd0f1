/*
 * Checks how ParticleSystemQuad turns particles into quads: corner positions, colours and spin,
 * texture coordinates, and the index pattern and buffers as the capacity changes. It also draws
 * whole frames through the director with several blend settings. Most tests load a still
 * description through the shared ParticleFileTest fixture and work directly on the probe's exposed
 * state. The frame test runs a scene on a device-sized screen with a virtual clock. It waits for
 * one particle, reads pixels, then waits for the finished system to remove itself.
 */
#include "app/Director.h"
#include "content/ParticleFixtures.h"
#include "content/ParticleSystemQuad.h"
#include "foundation/AutoreleasePool.h"
#include "renderer/Texture2D.h"
#include "renderer/VertexTypes.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"
#include "support/GLTestContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ge {
namespace {

using test::ParticleProbe;

class ParticleSystemQuadTest : public test::ParticleFileTest {
  protected:
    // The first name is the test's autorelease pool; the second is the folder where descriptions
    // are written.
    ParticleSystemQuadTest() : ParticleFileTest("particle quad test", "particle-quads") {}
};

// Allows 0.001 for rounding in the rotated corners; z is always 0.
void expectCorner(const V3F_C4B_T2F& vertex, float x, float y) {
    EXPECT_NEAR(vertex.vertices.x, x, 1e-3);
    EXPECT_NEAR(vertex.vertices.y, y, 1e-3);
    EXPECT_FLOAT_EQ(vertex.vertices.z, 0);
}

TEST_F(ParticleSystemQuadTest, EachParticleBecomesASquareOfItsSizeColourAndSpin) {
    struct Case {
        const char* name;
        float rotation;
        bool opacityModifyRGB;
        Vec2 bl, br, tl, tr;
        Color4B colour;
    };
    // Colours are the float colour times 255, rounded down, so 0.5 gives 127. With
    // opacityModifyRGB, red and green are first multiplied by the alpha of 0.5, giving 0.5 x 255 =
    // 127 and 0.25 x 255 = 63.
    const std::vector<Case> cases = {
        {"upright", 0, false, {95, 45}, {105, 45}, {95, 55}, {105, 55}, {255, 127, 0, 127}},
        // A quarter turn clockwise: the bottom-left corner goes to the top left.
        {"quarter turn", 90, false, {95, 55}, {95, 45}, {105, 55}, {105, 45}, {255, 127, 0, 127}},
        {"colour times opacity", 0, true, {95, 45}, {105, 45}, {95, 55}, {105, 55}, {127, 63, 0, 127}},
    };
    ParticleProbe* p = load(test::stillDescription());
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A zeroed particle; only its size, rotation and colour vary between cases.
        Particle particle{};
        particle.size = 10;
        particle.rotation = c.rotation;
        particle.color = Color4F(1, 0.5f, 0, 0.5f);
        p->setOpacityModifyRGB(c.opacityModifyRGB);
        // particleIdx is set to 0 so the quad written is the one read back, quads[0].
        p->particleIdx = 0;
        // A size of 10 makes a square reaching 5 either side of (100, 50): x from 95 to 105, y
        // from 45 to 55.
        p->updateQuadWithParticle(&particle, Vec2(100, 50));
        const V3F_C4B_T2F_Quad& q = p->quads[0];
        expectCorner(q.bl, c.bl.x, c.bl.y);
        expectCorner(q.br, c.br.x, c.br.y);
        expectCorner(q.tl, c.tl.x, c.tl.y);
        expectCorner(q.tr, c.tr.x, c.tr.y);
        for (const V3F_C4B_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
            EXPECT_EQ(v->colors.r, c.colour.r);
            EXPECT_EQ(v->colors.g, c.colour.g);
            EXPECT_EQ(v->colors.b, c.colour.b);
            EXPECT_EQ(v->colors.a, c.colour.a);
        }
    }
}

Texture2D* blankTexture(int side) {
    // A white RGBA texture of side x side pixels, whose content size in points equals its size in
    // pixels.
    std::vector<unsigned char> pixels(static_cast<size_t>(side) * side * 4, 255);
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, side,
                          side, Size(static_cast<float>(side), static_cast<float>(side)));
    texture->autorelease();
    return texture;
}

// The two top corners share the top v and the two bottom corners share the bottom v; the left and
// right corners share u the same way.
void expectTexCoords(const V3F_C4B_T2F_Quad& q, float left, float right, float top, float bottom) {
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, left);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, top);
    EXPECT_FLOAT_EQ(q.tr.texCoords.u, right);
    EXPECT_FLOAT_EQ(q.tr.texCoords.v, top);
    EXPECT_FLOAT_EQ(q.bl.texCoords.u, left);
    EXPECT_FLOAT_EQ(q.bl.texCoords.v, bottom);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, right);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, bottom);
}

TEST_F(ParticleSystemQuadTest, TextureCoordinatesStayHalfATexelInside) {
    ValueMap d = test::stillDescription();
    d["maxParticles"] = Value(3);
    ParticleProbe* p = load(d);
    ASSERT_NE(p, nullptr);
    // The content scale factor does not change the coordinates of a whole texture: 64 pixels give
    // an inset of half a texel, 1/128, at both scales.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Director::getInstance()->setContentScaleFactor(scale);
        p->setTexture(blankTexture(64));
        for (int i = 0; i < 3; ++i) expectTexCoords(p->quads[i], 1.0f / 128, 127.0f / 128, 1.0f / 128, 127.0f / 128);
    }
    // A part of the texture, in points at scale 1.
    Director::getInstance()->setContentScaleFactor(1);
    // Each edge moves half a texel inwards. Left is (2 x 8 + 1) / 128 = 17/128, right (2 x 24 - 1)
    // / 128 = 47/128, top (2 x 16 + 1) / 128 = 33/128 and bottom (2 x 24 - 1) / 128 = 47/128; this
    // is checked on the last of the three quads.
    p->setTextureWithRect(p->getTexture(), Rect(8, 16, 16, 8));
    expectTexCoords(p->quads[2], 17.0f / 128, 47.0f / 128, 33.0f / 128, 47.0f / 128);
}

TEST_F(ParticleSystemQuadTest, CapacityGrowsWithFreshIndicesAndRefusesAbsurdCounts) {
    ValueMap d = test::stillDescription();
    d["maxParticles"] = Value(10);
    // A file name is given, but the image bytes are embedded in the description.
    d["textureFileName"] = Value("dot.png");
    d["textureImageData"] = Value(test::embedded(test::solidPng(8, 255, 255, 255, 255)));
    ParticleProbe* p = load(d);
    ASSERT_NE(p, nullptr);
    p->setTag(5);
    EXPECT_EQ(p->getDescription(), "<ParticleSystemQuad | Tag = 5, Total Particles = 10>");
    // Quad i uses vertices 4i to 4i + 3 as two triangles, so quad 3, at indices 18 to 23, reads
    // 12, 13, 14, 15, 14, 13.
    EXPECT_EQ(std::vector<int>(p->indices + 18, p->indices + 24), (std::vector<int>{12, 13, 14, 15, 14, 13}));
    EXPECT_NE(p->buffersVBO[0], 0u);
    EXPECT_NE(p->buffersVBO[1], 0u);
    ASSERT_TRUE(p->addParticle());

    // Growing to 40 raises the allocation to 40 and recomputes the rate as total over life, 40 /
    // 10 = 4. The new quads get the same index pattern and texture coordinates; the 8-pixel
    // texture gives a half-texel inset of 1/16.
    p->setTotalParticles(40);
    EXPECT_EQ(p->getTotalParticles(), 40);
    EXPECT_EQ(p->allocatedParticles, 40);
    EXPECT_FLOAT_EQ(p->emissionRate, 4);
    EXPECT_EQ(std::vector<int>(p->indices + 6 * 39, p->indices + 6 * 40),
              (std::vector<int>{156, 157, 158, 159, 158, 157}));
    expectTexCoords(p->quads[39], 1.0f / 16, 15.0f / 16, 1.0f / 16, 15.0f / 16);
    p->update(0);
    EXPECT_EQ(p->particleCount, 0);  // the reset let the live particles die

    // Shrinking keeps the 40 allocated particles and lowers only the total; the rate follows it, 5
    // / 10 = 0.5.
    p->setTotalParticles(5);
    EXPECT_EQ(p->getTotalParticles(), 5);
    EXPECT_EQ(p->allocatedParticles, 40);
    EXPECT_FLOAT_EQ(p->emissionRate, 0.5f);

    // A negative count, a count just over the maximum and a very large count are each refused with
    // a message on standard output, and none of them changes the total, the allocation or the
    // rate.
    for (int absurd : {-3, ParticleSystem::MAX_TOTAL_PARTICLES + 1, 1 << 30}) {
        SCOPED_TRACE(absurd);
        testing::internal::CaptureStdout();
        p->setTotalParticles(absurd);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("refusing"), std::string::npos) << output;
        EXPECT_EQ(p->getTotalParticles(), 5);
        EXPECT_EQ(p->allocatedParticles, 40);
        EXPECT_FLOAT_EQ(p->emissionRate, 0.5f);
    }
}

using Pixel = test::Rgb;

struct BlendCase {
    const char* name;
    BlendFunc blend;
    float alpha;
    Pixel expected;  // a red particle over blue
};

// Whole director frames on the platform view over the 640 x 1136 device screen
// (design size 320 x 568), a virtual eighth of a second apart.
class ParticleFrameTest : public ::testing::TestWithParam<BlendCase> {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(screen.open(test::DeviceFrames::virtualClock()));
        director = screen.director();
    }

    void TearDown() override {
        screen.close([this] {
            // The test's own reference to the system is dropped in the callback given to close.
            if (kept) kept->release();
        });
    }

    void tick() { screen.tick(); }
    Pixel at(float x, float y) const { return screen.at(x, y); }

    test::DeviceFrames screen;
    Director* director = nullptr;
    // Alive for the whole test, also once it has left the scene.
    Ref* kept = nullptr;
    AutoreleasePool pool{"particle frame test"};
};

// Allows two units per channel for rounding in the blend.
void expectPixel(const Pixel& p, const Pixel& expected) {
    EXPECT_NEAR(p.r, expected.r, 2);
    EXPECT_NEAR(p.g, expected.g, 2);
    EXPECT_NEAR(p.b, expected.b, 2);
}

TEST_P(ParticleFrameTest, AParticleIsDrawnWithTheBlendOfItsDescriptionAndThenRemovesItself) {
    const BlendCase& c = GetParam();
    // This test writes its description into a folder of its own, since it does not use the
    // ParticleFileTest fixture.
    const std::filesystem::path dir = test::makeTempDir("particle-frame");
    ValueMap d = test::stillDescription();
    // Each loop below allows 20 frames of 1/8 s, which is 2.5 s, enough for the 0.7 s duration and
    // the 0.5 s life.
    d["duration"] = Value(0.7f);
    d["particleLifespan"] = Value(0.5f);
    d["startParticleSize"] = Value(40.0f);
    d["startColorAlpha"] = Value(c.alpha);
    d["finishColorAlpha"] = Value(c.alpha);
    d["blendFuncSource"] = Value(static_cast<int>(c.blend.src));
    d["blendFuncDestination"] = Value(static_cast<int>(c.blend.dst));
    // Only the embedded white image (gzip) can give the texture.
    d["textureFileName"] = Value("white.png");
    d["textureImageData"] = Value(test::embedded(test::solidPng(8, 255, 255, 255, 255), true));

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
    ParticleProbe* system = ParticleProbe::create(test::writeDescription(dir, "fx.plist", d));
    ASSERT_NE(system, nullptr);
    // The retain keeps the system readable after auto-removal takes it out of the scene; kept lets
    // TearDown drop that reference.
    system->retain();
    kept = system;
    ASSERT_NE(system->getTexture(), nullptr);
    // At the centre of the 320 x 568 design size, the 40-point particle covers x from 140 to 180
    // and y from 264 to 304, so (170, 294) is inside it and (185, 284) outside.
    system->setPosition(160, 284);
    system->setAutoRemoveOnFinish(true);
    scene->addChild(system, 1);
    director->runWithScene(scene);

    // Ticks until the system's particleIdx reaches 1, for at most 20 frames.
    for (int i = 0; i < 20 && system->particleIdx < 1; ++i) tick();
    ASSERT_EQ(system->particleIdx, 1);
    expectPixel(at(160, 284), c.expected);
    expectPixel(at(170, 294), c.expected);
    expectPixel(at(185, 284), {0, 0, 255});  // beyond the 40-point square

    // Waits for the finished system to leave the scene, as setAutoRemoveOnFinish asks.
    for (int i = 0; i < 20 && system->getParent(); ++i) tick();
    EXPECT_EQ(system->getParent(), nullptr);
    // One more frame draws the scene without the system, so only the blue layer shows at the
    // centre.
    tick();
    expectPixel(at(160, 284), {0, 0, 255});
}

// Each case gives the pixel expected from a red particle at the case's alpha over the blue layer.
// A half alpha with straight blending mixes the two to about (127, 0, 128), while the additive
// cases keep full blue and add full red.
INSTANTIATE_TEST_SUITE_P(Blends, ParticleFrameTest,
                         ::testing::Values(BlendCase{"straight", {770, 771}, 1, {255, 0, 0}},
                                           BlendCase{"additive", {770, 1}, 1, {255, 0, 255}},
                                           BlendCase{"straightHalf", {770, 771}, 0.5f, {127, 0, 128}},
                                           // Premultiplied blending takes the colour times the opacity.
                                           BlendCase{"premultipliedHalf", {1, 771}, 0.5f, {127, 0, 128}},
                                           BlendCase{"addAllHalf", {1, 1}, 0.5f, {255, 0, 255}}),
                         [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ge
