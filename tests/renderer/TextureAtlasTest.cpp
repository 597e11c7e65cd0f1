/*
 * Checks TextureAtlas on a live GL context, running every test once with vertex array objects
 * allowed and once without. Each atlas wraps a 2 x 1 texture whose left texel is red and right
 * texel is blue, so a quad's texture column picks its colour: u = 0.25 gives red and u = 0.75
 * gives blue. The first test covers quad bookkeeping and the texture's reference count. The others
 * draw into an offscreen target and read the pixels back, including ranges that run past the
 * 16,384 quads that 16-bit indices reach.
 */
#include "renderer/Configuration.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureDrawing.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ge::TextureAtlas;
using ge::V3F_C4B_T2F_Quad;

// A quad over x0..x1 (clip space, full height) sampling one texture column u.
V3F_C4B_T2F_Quad quad(float x0, float x1, float u) {
    V3F_C4B_T2F_Quad q{};
    q.tl.vertices = ge::Vec3(x0, 1, 0);
    q.bl.vertices = ge::Vec3(x0, -1, 0);
    q.tr.vertices = ge::Vec3(x1, 1, 0);
    q.br.vertices = ge::Vec3(x1, -1, 0);
    for (auto* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
        // All four corners sample the same point, so the whole quad shows one texel's colour; v =
        // 0.5 is the middle of the single texel row.
        v->texCoords = {u, 0.5f};
        v->colors = {255, 255, 255, 255};
    }
    return q;
}

class TextureAtlasTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_NE(ge::test::glContext(), nullptr);
        ge::Configuration::getInstance()->gatherGPUInfo();
        // The test parameter decides VAO use. The state cache is then invalidated so it does not
        // assume bindings left behind by an earlier test.
        ge::Configuration::getInstance()->setVertexArrayObjectsAllowed(GetParam());
        ge::invalidateStateCache();
        texture = new ge::Texture2D();
        // RGBA bytes for two texels: red, then blue.
        const uint8_t redBlue[] = {255, 0, 0, 255, 0, 0, 255, 255};
        ASSERT_TRUE(texture->initWithData(redBlue, 8, ge::Texture2D::PixelFormat::RGBA8888, 2, 1, ge::Size()));
        // With alias parameters the tests expect exact red at u = 0.25 and exact blue at u = 0.75,
        // not a mix of the two texels.
        texture->setAliasTexParameters();
    }
    void TearDown() override {
        texture->release();
        // Turns VAO use back on for the suites that run after this one.
        ge::Configuration::getInstance()->setVertexArrayObjectsAllowed(true);
    }
    TextureAtlas* makeAtlas(ssize_t capacity) {
        auto* atlas = new TextureAtlas();
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(atlas->initWithTexture(texture, capacity));
        return atlas;
    }
    ge::Texture2D* texture = nullptr;
};

float firstX(TextureAtlas* atlas, ssize_t i) {
    return atlas->getQuads()[i].tl.vertices.x;
}

TEST_P(TextureAtlasTest, QuadsUpdateInsertRemoveAndResize) {
    TextureAtlas* atlas = makeAtlas(10);
    // Two references: the test's own and the one the atlas holds on its texture.
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    V3F_C4B_T2F_Quad q5 = quad(5, 5, 0);
    // Writing index 5 into an empty atlas raises totalQuads to 6, so indices 0..4 count as well;
    // the loop below fills them.
    atlas->updateQuad(&q5, 5);
    EXPECT_EQ(atlas->getTotalQuads(), 6);
    for (int i = 0; i < 5; ++i) {
        // Each quad's left x equals its index, which lets firstX show where quads have moved.
        V3F_C4B_T2F_Quad q = quad(static_cast<float>(i), 0, 0);
        atlas->updateQuad(&q, i);
    }
    V3F_C4B_T2F_Quad front = quad(-1, 0, 0);
    // Inserting at 0 shifts the six existing quads up by one, so the old quad 5 ends up at index
    // 6.
    atlas->insertQuad(&front, 0);
    EXPECT_EQ(atlas->getTotalQuads(), 7);
    EXPECT_EQ(firstX(atlas, 0), -1);
    EXPECT_EQ(firstX(atlas, 1), 0);
    EXPECT_EQ(firstX(atlas, 6), 5);
    atlas->removeQuadAtIndex(0);
    EXPECT_EQ(atlas->getTotalQuads(), 6);
    EXPECT_EQ(firstX(atlas, 0), 0);
    EXPECT_EQ(firstX(atlas, 5), 5);

    // Shrinking to 4 cuts totalQuads to 4 and drops quads 4 and 5, which held x = 4 and x = 5.
    ASSERT_TRUE(atlas->resizeCapacity(4));
    EXPECT_EQ(atlas->getTotalQuads(), 4);
    EXPECT_EQ(firstX(atlas, 3), 3);
    // Growing again keeps the first four quads. Slot 9 is new and reads zero texture coordinates.
    ASSERT_TRUE(atlas->resizeCapacity(10));
    EXPECT_EQ(atlas->getCapacity(), 10);
    EXPECT_EQ(firstX(atlas, 3), 3);
    EXPECT_EQ(atlas->getQuads()[9].br.texCoords.u, 0.0f);
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 4>");

    // Out-of-range requests change nothing.
    atlas->updateQuad(&q5, 10);
    atlas->removeQuadAtIndex(4);
    EXPECT_EQ(atlas->getTotalQuads(), 4);
    atlas->release();
    // Releasing the atlas gives up its reference to the texture, leaving only the test's.
    EXPECT_EQ(texture->getReferenceCount(), 1u);

    // An atlas with capacity 0 must still accept drawQuads with nothing to draw.
    TextureAtlas* empty = makeAtlas(0);
    EXPECT_EQ(empty->getCapacity(), 0);
    empty->drawQuads();
    empty->release();
}

TEST_P(TextureAtlasTest, DrawsAllItsQuadsInOneCall) {
    TextureAtlas* atlas = makeAtlas(2);
    // The left quad covers the left half of clip space in red and the right quad covers the right
    // half in blue.
    V3F_C4B_T2F_Quad left = quad(-1, 0, 0.25f), right = quad(0, 1, 0.75f);
    atlas->updateQuad(&left, 0);
    atlas->updateQuad(&right, 1);

    // A 4 x 2 target, so pixel columns 0 and 1 fall under the left quad and columns 2 and 3 under
    // the right.
    ge::test::OffscreenTarget target(4, 2);
    ASSERT_TRUE(target.complete());
    ge::test::useTextureProgram(texture->getGLProgram());
    atlas->drawQuads();
    auto pixels = target.read();
    const std::vector<uint8_t> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Rows are packed tightly at 4 bytes per pixel, so pixel (x, y) starts at byte (y * 4
            // + x) * 4.
            std::vector<uint8_t> p(pixels.begin() + (y * 4 + x) * 4, pixels.begin() + (y * 4 + x) * 4 + 4);
            EXPECT_EQ(p, x < 2 ? red : blue) << x << "," << y;
        }
    }
    // Drawing uploads the pending quads and clears the dirty flag.
    EXPECT_FALSE(atlas->isDirty());

    // A changed quad is uploaded at the next draw; after removeAllQuads nothing is drawn.
    V3F_C4B_T2F_Quad allRed = quad(-1, 1, 0.25f);
    // Quad 1 now spans the whole width in red and is drawn after quad 0. Bytes 12..15, the pixel
    // at column 3 of row 0, therefore turn red.
    atlas->updateQuad(&allRed, 1);
    atlas->drawQuads();
    pixels = target.read();
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 12, pixels.begin() + 16), red);
    // Clears with the colour OffscreenTarget set when it was created, so the first pixel is no
    // longer red unless something draws over it.
    glClear(GL_COLOR_BUFFER_BIT);
    atlas->removeAllQuads();
    atlas->drawQuads();
    pixels = target.read();
    EXPECT_NE(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), red);
    atlas->release();
}

// 16-bit indices reach 16,384 quads: past that every quad must still be drawn
// with its own corners, also when a drawn range starts in one run of 16,384 and
// ends in the next.
TEST_P(TextureAtlasTest, QuadsPast16384AreDrawnWithTheirOwnCorners) {
    // kFirst is 16380, so quads kFirst..kFirst+3 fall below 16,384 and kFirst+4..kFirst+7 fall at
    // or above it.
    constexpr ssize_t kCount = 17000, kFirst = 16380;
    TextureAtlas* atlas = makeAtlas(kCount);
    // Everything off the target but quads kFirst .. kFirst + 7, one pixel column each,
    // red and blue in turn.
    const V3F_C4B_T2F_Quad away = quad(2, 3, 0.25f);
    for (ssize_t i = 0; i < kCount; ++i) atlas->updateQuad(&away, i);
    for (int column = 0; column < 8; ++column) {
        // Eight columns, each 0.25 wide in clip space, which is one pixel of the 8-pixel-wide
        // target.
        const float x0 = -1 + column * 0.25f;
        // Odd columns sample blue and even columns sample red.
        V3F_C4B_T2F_Quad q = quad(x0, x0 + 0.25f, column % 2 ? 0.75f : 0.25f);
        atlas->updateQuad(&q, kFirst + column);
    }

    ge::test::OffscreenTarget target(8, 1);
    ASSERT_TRUE(target.complete());
    ge::test::useTextureProgram(texture->getGLProgram());
    const std::vector<uint8_t> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, clear = {0, 0, 0, 0};
    struct Range {
        ssize_t start, count;
        int firstColumn, endColumn;  // the columns drawn
    };
    // The four ranges are: the whole atlas; exactly the eight columns; 16384 to the end (616 =
    // 17000 - 16384), which draws columns 4..7; and 16382..16384, which draws columns 2..4 across
    // the 16,384 boundary.
    for (const Range& range : {Range{0, kCount, 0, 8}, Range{kFirst, 8, 0, 8}, Range{16384, 616, 4, 8},
                               Range{kFirst + 2, 3, 2, 5}}) {
        SCOPED_TRACE(testing::Message() << "from " << range.start << ", " << range.count << " quads");
        // A transparent black clear, so any column left undrawn reads {0, 0, 0, 0}.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        atlas->drawNumberOfQuads(range.count, range.start);
        auto pixels = target.read();
        for (int x = 0; x < 8; ++x) {
            std::vector<uint8_t> p(pixels.begin() + x * 4, pixels.begin() + x * 4 + 4);
            const bool drawn = x >= range.firstColumn && x < range.endColumn;
            EXPECT_EQ(p, drawn ? (x % 2 ? blue : red) : clear) << "column " << x;
        }
    }
    atlas->release();
}

// ::testing::Bool() instantiates every test with false and with true.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutVertexArrays, TextureAtlasTest, ::testing::Bool());

}  // namespace
