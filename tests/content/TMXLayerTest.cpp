/*
 * Builds one-layer TMX maps through the TMXFixture helpers and checks what TMXLayer makes of them.
 * It covers where each orientation places cells and layer offsets, and how flip bits and the
 * vertex-z property shape the atlas quads set up at load. It also covers how tile sprites taken
 * with getTileAt stay in step with the texture atlas as they are removed. Each test writes a
 * tileset image and a map file, creates a TMXTiledMap and works on its first layer, calling the
 * fixture's expectConsistent after steps that change the layer.
 */
#include "content/Sprite.h"
#include "content/TMXFixture.h"
#include "content/TMXLayer.h"
#include "content/TMXTiledMap.h"
#include "renderer/GLProgramCache.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ge {
namespace {

using test::LayerText;

// Fixture that builds a map holding a single layer in one call.
class TMXLayerTest : public test::TMXFixture {
  protected:
    // Writes the tileset image before the map so the map's tileset can load it, then returns layer
    // 0. EXPECT_NE records a failed load without leaving the helper, so callers still check for
    // null with ASSERT_NE.
    TMXLayer* single(const LayerText& layer, const std::string& orientation = "orthogonal", int tileWidth = 32,
                     int tileHeight = 32) {
        writeTileset("tiles.png");
        TMXTiledMap* map = TMXTiledMap::create(writeMap({layer}, orientation, tileWidth, tileHeight));
        EXPECT_NE(map, nullptr);
        return map ? layerOf(map, 0) : nullptr;
    }
};

// One placement expectation: the map shape, the content scale to apply, a cell, and the point and
// layer content size expected in points.
struct PlacementCase {
    const char* orientation;
    int width, height, tileWidth, tileHeight;
    float scale;
    Vec2 cell;
    Vec2 position;
    Size contentSize;
};

// Expected points follow from the grid. For orthogonal cell (2,1) of a 5-row map, x = 2 × 32 = 64
// and y = (5 − 1 − 1) × 32 = 96, so rows count down from the top while y counts up; at scale 2
// both halve to (32,48). For isometric cell (1,0) of a 4 × 4 map with 64 × 32 tiles, x = 32 × (4 +
// 1 − 0 − 1) = 128 and y = 16 × (8 − 1 − 0 − 2) = 80.
TEST_F(TMXLayerTest, CellsSitWhereTheOrientationPutsThem) {
    const PlacementCase cases[] = {
        {"orthogonal", 10, 5, 32, 32, 1, {2, 1}, {64, 96}, {320, 160}},
        {"orthogonal", 10, 5, 32, 32, 2, {2, 1}, {32, 48}, {160, 80}},
        {"isometric", 4, 4, 64, 32, 1, {0, 0}, {96, 96}, {256, 128}},
        {"isometric", 4, 4, 64, 32, 1, {1, 0}, {128, 80}, {256, 128}},
        // Odd rows of a staggered layer move right by half a tile, at half the row height.
        {"staggered", 4, 4, 32, 32, 1, {1, 1}, {48, 32}, {128, 128}},
        {"staggered", 4, 4, 32, 32, 1, {1, 2}, {32, 16}, {128, 128}},
        // Odd columns of a hexagonal layer move down by half a tile.
        {"hexagonal", 4, 4, 32, 32, 1, {1, 0}, {24, 80}, {128, 128}},
        {"hexagonal", 4, 4, 32, 32, 1, {2, 0}, {48, 96}, {128, 128}},
    };
    // For staggered cell (1,1), x = 1 × 32 + 16 = 48 and y = (4 − 2) × 16 = 32. For hexagonal cell
    // (1,0), x = 1 × 32 × 3/4 = 24 and y = 3 × 32 − 16 = 80, against 96 for the even column 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + " cell " + std::to_string(c.cell.x) + "," + std::to_string(c.cell.y));
        // Set before the map is built because every expected value is in points, which is pixels
        // divided by this factor; each case sets its own value.
        director->setContentScaleFactor(c.scale);
        // Every cell holds GID 1, so the probed cell always has a tile sprite to fetch.
        LayerText text{"l", c.width, c.height, std::vector<std::uint32_t>(c.width * c.height, 1)};
        TMXLayer* layer = single(text, c.orientation, c.tileWidth, c.tileHeight);
        ASSERT_NE(layer, nullptr);
        EXPECT_FLOAT_EQ(layer->getPositionAt(c.cell).x, c.position.x);
        EXPECT_FLOAT_EQ(layer->getPositionAt(c.cell).y, c.position.y);
        EXPECT_FLOAT_EQ(layer->getContentSize().width, c.contentSize.width);
        EXPECT_FLOAT_EQ(layer->getContentSize().height, c.contentSize.height);
        // The on-demand sprite must sit at the same point getPositionAt reports for its cell.
        Sprite* tile = layer->getTileAt(c.cell);
        ASSERT_NE(tile, nullptr);
        EXPECT_FLOAT_EQ(tile->getPositionX(), c.position.x);
        EXPECT_FLOAT_EQ(tile->getPositionY(), c.position.y);
        // The sprite has the tileset's tile size (32 pixels), whatever the map's grid.
        EXPECT_FLOAT_EQ(tile->getContentSize().width, 32 / c.scale);
        // Checked after getTileAt because fetching a sprite adds a child to the layer.
        expectConsistent(layer);
    }
}

// With 32-pixel tiles, an orthogonal offset of (2,1) moves the layer 2 × 32 = 64 right and 1 × 32
// = 32 down, which is −32 since y points up. Isometric (2,1) gives x = 16 × (2 − 1) = 16 and y =
// −16 × (2 + 1) = −48. Staggered adds half a tile across for y = 3 but not for y = −3, and a
// hexagonal layer is not moved at all.
TEST_F(TMXLayerTest, LayerOffsetsMoveTheLayerByOrientation) {
    const struct {
        const char* orientation;
        const char* offset;
        Vec2 position;
    } cases[] = {
        {"orthogonal", "x=\"2\" y=\"1\"", {64, -32}}, {"isometric", "x=\"2\" y=\"1\"", {16, -48}},
        {"staggered", "x=\"1\" y=\"3\"", {48, -48}},  {"staggered", "x=\"1\" y=\"-3\"", {32, 48}},
        {"hexagonal", "x=\"2\" y=\"1\"", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + " " + c.offset);
        // A full 2 × 2 layer, with the case's offset text passed as the layer's offset attributes.
        TMXLayer* layer = single({"l", 2, 2, {1, 1, 1, 1}, c.offset}, c.orientation);
        ASSERT_NE(layer, nullptr);
        EXPECT_FLOAT_EQ(layer->getPositionX(), c.position.x);
        EXPECT_FLOAT_EQ(layer->getPositionY(), c.position.y);
    }
}

// Flip flags live in the top bits of a cell's 32-bit word; getTileGIDAt strips them from the GID
// and reports them through its out-parameter. At load they are baked into the atlas quads. The
// sprite getTileAt makes does not carry them, so updating that sprite rewrites its quad unflipped.
TEST_F(TMXLayerTest, FlipBitsTurnTheSetUpQuadButNotTheTileSprite) {
    // Cell 0: flipped horizontally; cell 1: diagonal with the horizontal bit.
    TMXLayer* layer = single({"l", 2, 1, {0x80000005u, 0xA0000002u}});
    ASSERT_NE(layer, nullptr);
    std::uint32_t flags = 0;
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0), &flags), 5u);
    EXPECT_EQ(flags, 0x80000000u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0), &flags), 2u);
    EXPECT_EQ(flags, 0xA0000000u);

    // A horizontal flip swaps u between the left and right corners, so the bottom-left u exceeds
    // the bottom-right u.
    V3F_C4B_T2F_Quad* quads = layer->getTextureAtlas()->getQuads();
    EXPECT_GT(quads[0].bl.texCoords.u, quads[0].br.texCoords.u) << "mirrored at set-up";
    // Turned a quarter clockwise about the cell's centre: the image's bottom-left corner
    // lands on the cell's top-left corner, and the quad still covers the cell.
    EXPECT_FLOAT_EQ(quads[1].bl.vertices.x, 32);
    EXPECT_FLOAT_EQ(quads[1].bl.vertices.y, 32);
    // Cell 1 spans x 32–64 and y 0–32. Each corner is matched to the nearer edge, with the cell's
    // centre (48,16) as the cut-off, so a rotation that left the cell would fail.
    for (const auto* v : {&quads[1].bl, &quads[1].br, &quads[1].tl, &quads[1].tr}) {
        EXPECT_NEAR(v->vertices.x, v->vertices.x < 48 ? 32 : 64, 1e-3);
        EXPECT_NEAR(v->vertices.y, v->vertices.y < 16 ? 0 : 32, 1e-3);
    }

    Sprite* tile = layer->getTileAt(Vec2(0, 0));
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->isFlippedX());
    // updateTransform writes the sprite back into quad 0, which is why the next check sees the
    // mirroring gone.
    tile->updateTransform();
    EXPECT_LT(quads[0].bl.texCoords.u, quads[0].br.texCoords.u) << "the on-demand sprite is drawn unflipped";
}

// The ge_vertexz property either fixes one z for every quad and sprite, or, when set to
// 'automatic', gives each row its own z. On this 5-row layer row 0 gets −5 and row 4 gets −1, that
// is −(5 − row). The automatic case also sets ge_alpha_func, and the layer then uses the
// alpha-test shader.
TEST_F(TMXLayerTest, VertexZComesFromTheLayerProperty) {
    const std::string fixed = "<property name=\"ge_vertexz\" value=\"-3\"/>";
    TMXLayer* layer = single({"l", 2, 5, std::vector<std::uint32_t>(10, 1), "", fixed});
    ASSERT_NE(layer, nullptr);
    // The index array's count bounds the quads read.
    const auto* indices = layer->getAtlasIndexArray();
    for (int64_t i = 0; i < indices->count; ++i)
        EXPECT_FLOAT_EQ(layer->getTextureAtlas()->getQuads()[i].bl.vertices.z, -3);
    EXPECT_FLOAT_EQ(layer->getTileAt(Vec2(1, 4))->getPositionZ(), -3);

    const std::string automatic =
        "<property name=\"ge_vertexz\" value=\"automatic\"/><property name=\"ge_alpha_func\" value=\"0.5\"/>";
    layer = single({"l", 2, 5, std::vector<std::uint32_t>(10, 1), "", automatic});
    ASSERT_NE(layer, nullptr);
    V3F_C4B_T2F_Quad* quads = layer->getTextureAtlas()->getQuads();
    EXPECT_FLOAT_EQ(quads[0].bl.vertices.z, -5) << "row 0";
    // With two cells per row, quad 9 is the second cell of row 4.
    EXPECT_FLOAT_EQ(quads[9].bl.vertices.z, -1) << "row 4";
    EXPECT_EQ(layer->getGLProgram(),
              GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColorAlphaTest"));
    // Layer properties stay readable as Values; a missing name gives a null Value rather than
    // failing.
    EXPECT_EQ(layer->getProperty("ge_alpha_func").asFloat(), 0.5f);
    EXPECT_TRUE(layer->getProperty("missing").isNull());
}

TEST_F(TMXLayerTest, TileSpritesAreMadeOnceAndOnlyForTiles) {
    // GID 1 lies below the tileset's first GID 3: it gets no quad and no sprite.
    writeTileset("tiles.png");
    // tilesetText(3) gives a tileset whose first GID is 3, so of the cells {3, 0, 1} only the
    // first is a tile.
    const std::string tileset = tilesetText(3);
    TMXTiledMap* map = TMXTiledMap::create(writeMap({{"l", 3, 1, {3, 0, 1}}}, "orthogonal", 32, 32, tileset));
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = layerOf(map, 0);
    ASSERT_NE(layer, nullptr);
    // Only one quad: neither the empty cell nor the GID below the tileset makes one.
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 1);
    Sprite* tile = layer->getTileAt(Vec2(0, 0));
    ASSERT_NE(tile, nullptr);
    // A second request returns the same sprite and adds no child.
    EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), tile);
    EXPECT_EQ(layer->getChildrenCount(), 1);
    EXPECT_EQ(layer->getTileAt(Vec2(1, 0)), nullptr);
    EXPECT_EQ(layer->getTileAt(Vec2(2, 0)), nullptr);
    // The GID stays readable even though no sprite can be made for it.
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 0)), 1u);

    // Cells outside the layer are refused, not read.
    testing::internal::CaptureStdout();
    EXPECT_EQ(layer->getTileAt(Vec2(3, 0)), nullptr);
    EXPECT_EQ(layer->getTileAt(Vec2(0, -1)), nullptr);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 1)), 0u);
    // Refusals are logged with the layer's name.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("outside layer 'l'"), std::string::npos);

    // Nodes can only come in through the layer's own operations.
    testing::internal::CaptureStdout();
    // Neither add, tagged or untagged, changes the child count or the atlas; their log output is
    // captured and dropped.
    layer->addChild(Sprite::createWithTexture(layer->getTexture()), 0, 7);
    layer->addChild(Sprite::createWithTexture(layer->getTexture()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(layer->getChildrenCount(), 1);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 1);
    expectConsistent(layer);
}

// One step on a 3 x 3 layer full of tiles.
struct Step {
    // Get fetches the cell's sprite, Remove takes it out through the layer, RemoveFromParent does
    // so through the sprite, and RemoveAll clears every child; x and y are unused for RemoveAll.
    enum Kind { Get, Remove, RemoveFromParent, RemoveAll } kind;
    int x = 0, y = 0;
};

// Cells are numbered row-major as y × 3 + x, so (1,1) is 4 and (0,2) is 6.
struct ConsistencyCase {
    const char* name;
    std::vector<Step> steps;
    std::set<int> emptied;  // cells that end up empty
};

// Each step is followed by expectConsistent, so a mismatch is reported at the step that made it.
// Removing a sprite empties its cell: its GID becomes 0, its quad goes and getTileAt returns null.
// Cells that are only fetched keep their tile, e.g. (1,2) in the fourth case stays filled.
TEST_F(TMXLayerTest, TakingAndRemovingTilesKeepsTheAtlasInStep) {
    const ConsistencyCase cases[] = {
        {"sprite in the middle", {{Step::Get, 1, 1}, {Step::Remove, 1, 1}}, {4}},
        {"first and last quads",
         {{Step::Get, 0, 0}, {Step::Get, 2, 2}, {Step::Remove, 2, 2}, {Step::Remove, 0, 0}},
         {0, 8}},
        {"through the sprite itself", {{Step::Get, 2, 0}, {Step::RemoveFromParent, 2, 0}}, {2}},
        {"taken after an earlier removal",
         {{Step::Get, 0, 1}, {Step::Remove, 0, 1}, {Step::Get, 2, 1}, {Step::Get, 1, 2}, {Step::Remove, 2, 1}},
         {3, 5}},
        {"taken in reverse, removed in order",
         {{Step::Get, 2, 2}, {Step::Get, 1, 1}, {Step::Get, 0, 0}, {Step::Remove, 0, 0}, {Step::Remove, 1, 1}},
         {0, 4}},
        {"all sprites at once", {{Step::Get, 1, 0}, {Step::Get, 0, 2}, {Step::RemoveAll}}, {1, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every cell holds a nonzero GID, so all nine start with a quad.
        TMXLayer* layer = single({"l", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 1}});
        ASSERT_NE(layer, nullptr);
        for (const Step& step : c.steps) {
            const Vec2 cell(static_cast<float>(step.x), static_cast<float>(step.y));
            switch (step.kind) {
                case Step::Get:
                    ASSERT_NE(layer->getTileAt(cell), nullptr);
                    break;
                case Step::Remove:
                    // Fetching again returns the sprite already taken for that cell, so the
                    // removal hits the same sprite.
                    layer->removeChild(layer->getTileAt(cell), true);
                    break;
                case Step::RemoveFromParent:
                    layer->getTileAt(cell)->removeFromParent();
                    break;
                case Step::RemoveAll:
                    // Clears the sprites taken so far: in its case cells 1 and 6 end empty, while
                    // untouched cells keep their quads.
                    layer->removeAllChildren();
                    break;
            }
            expectConsistent(layer);
        }
        for (int cell = 0; cell < 9; ++cell) {
            const Vec2 at(static_cast<float>(cell % 3), static_cast<float>(cell / 3));
            const bool empty = c.emptied.count(cell) > 0;
            EXPECT_EQ(layer->getTileGIDAt(at) == 0, empty) << "cell " << cell;
            EXPECT_EQ(layer->getTileAt(at) == nullptr, empty) << "cell " << cell;
        }
        // Each emptied cell removes exactly one of the nine quads.
        EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 9 - static_cast<ssize_t>(c.emptied.size()));
        expectConsistent(layer);
    }
}

}  // namespace
}  // namespace ge
