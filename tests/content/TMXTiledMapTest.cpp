/*
 * Checks that TMXTiledMap turns TMX files into layer children, tile sprites and per-GID properties
 * the way the game's stage builder reads them, and that it refuses unusable maps with a log line.
 * TMXTiledMapTest builds maps with the TMXFixture helpers (writeTileset, writeMap, layerOf,
 * expectConsistent) and inspects the loaded nodes. TMXTiledMapFrameTest instead opens a device
 * screen for each test, draws whole frames of a scene holding the map and reads back pixels and
 * batch counts.
 */
#include "app/Director.h"
#include "content/Sprite.h"
#include "content/TMXFixture.h"
#include "content/TMXLayer.h"
#include "content/TMXLayerInfo.h"
#include "content/TMXMapInfo.h"
#include "content/TMXTiledMap.h"
#include "content/TMXTilesetInfo.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ge {
namespace {

using test::LayerText;

// Adds nothing to TMXFixture; the tests use its director, its file writers and its layer helpers.
class TMXTiledMapTest : public test::TMXFixture {};

// What the stage builder finds in each game map: map width in tiles, tiles, coin tiles
// (category 3), plain ground (category 0), the water-line cell (999) and the goal cell (6).
struct GameMap {
    int stage, width, tiles, coins, ground;
    // Cell coordinates as the layer indexes them, with row 0 at the top of the map.
    Vec2 water, goal;
};

// One entry per shipped map, from stage00.tmx to stage10.tmx; each count is what the walk below
// must find.
const GameMap kGameMaps[] = {
    {0, 77, 200, 45, 150, {0, 7}, {60, 5}},     {1, 97, 250, 63, 182, {0, 7}, {80, 5}},
    {2, 121, 332, 78, 244, {0, 7}, {104, 5}},   {3, 145, 399, 101, 288, {0, 7}, {128, 5}},
    {4, 265, 759, 188, 532, {0, 7}, {248, 5}},  {5, 217, 597, 170, 404, {0, 7}, {200, 5}},
    {6, 193, 518, 129, 370, {0, 7}, {176, 5}},  {7, 241, 707, 184, 484, {0, 7}, {224, 5}},
    {8, 169, 478, 114, 348, {0, 7}, {152, 5}},  {9, 289, 835, 218, 572, {0, 7}, {272, 5}},
    {10, 313, 936, 246, 624, {0, 7}, {296, 5}},
};

TEST_F(TMXTiledMapTest, EveryGameMapReadsAsTheStageBuilderNeedsIt) {
    // The game's large screens: 64-pixel tiles are 32 points.
    director->setContentScaleFactor(2.0f);
    // SCOPED_TRACE puts the file name on every failure, so a wrong count shows which stage it came
    // from.
    for (const GameMap& expected : kGameMaps) {
        char name[32];
        // "%02d" pads the number, so stage 5 reads stage05.tmx; 32 bytes leaves room for the
        // longest name.
        std::snprintf(name, sizeof(name), "stage%02d.tmx", expected.stage);
        SCOPED_TRACE(name);
        TMXTiledMap* map = TMXTiledMap::create((test::sourceDir() / "Resources/HD" / name).string());
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getMapSize().width, expected.width);
        // With the scale factor of 2, a 64-pixel tile is 32 points, so stage 0's 77 columns give
        // 2464 points across and its 15 rows give 480 up.
        EXPECT_EQ(map->getMapSize().height, 15);
        EXPECT_EQ(map->getTileSize().width, 64);
        EXPECT_FLOAT_EQ(map->getContentSize().width, expected.width * 32.0f);
        EXPECT_FLOAT_EQ(map->getContentSize().height, 480);
        ASSERT_EQ(map->getChildrenCount(), 1);
        TMXLayer* layer = layerOf(map, 0);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getLocalZOrder(), 0);
        EXPECT_EQ(layer->getLayerName(), "stage");
        EXPECT_EQ(layer->getLayerSize().width, expected.width);
        EXPECT_EQ(layer->getDescription(), "<TMXLayer | tag = 0, size = 64,64>");
        ASSERT_NE(layer->getTileSet(), nullptr);
        EXPECT_EQ(layer->getTileSet()->imageSize.width, 512);
        // The atlas is expected to hold one quad per non-empty cell, so its quad count matches the
        // table's tile count.
        EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), expected.tiles);

        // The builder's walk: every cell, its GID, its sprite, its position and the
        // tile's properties by GID.
        int tiles = 0, coins = 0, ground = 0;
        Vec2 water(-1, -1), goal(-1, -1);
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const Vec2 cell(static_cast<float>(x), static_cast<float>(y));
                const std::uint32_t gid = layer->getTileGIDAt(cell);
                // GID 0 marks an empty cell, and such a cell must have no sprite.
                if (gid == 0) {
                    EXPECT_EQ(layer->getTileAt(cell), nullptr);
                    continue;
                }
                ++tiles;
                Sprite* tile = layer->getTileAt(cell);
                ASSERT_NE(tile, nullptr) << x << "," << y;
                EXPECT_FLOAT_EQ(tile->getPositionX(), x * 32.0f);
                // Rows are flipped: row 0 is the top, so cell y sits at (14 - y) × 32; row 14 is
                // at 0 and row 0 is at 448.
                EXPECT_FLOAT_EQ(tile->getPositionY(), (14 - y) * 32.0f);
                EXPECT_FLOAT_EQ(tile->getContentSize().width, 32);
                // The properties are looked up by GID, as the builder does, not by the tile's
                // index in its tileset.
                Value properties = map->getPropertiesForGID(static_cast<int>(gid));
                ASSERT_EQ(properties.getType(), Value::Type::MAP) << "gid " << gid;
                ValueMap& values = properties.asValueMap();
                for (const char* key : {"category", "pos", "type", "kind"}) EXPECT_EQ(values.count(key), 1u) << key;
                // The test expects tileid to be one less than the GID.
                EXPECT_EQ(values["tileid"].asInt(), static_cast<int>(gid) - 1);
                const int category = values["category"].asInt();
                // Each comparison adds 1 when true and 0 when false.
                coins += category == 3;
                ground += category == 0;
                // If several cells have the same category, the last cell in the walk wins; the
                // table expects exactly one water-line cell and one goal cell.
                if (category == 999) water = cell;
                if (category == 6) goal = cell;
            }
        }
        EXPECT_EQ(tiles, expected.tiles);
        EXPECT_EQ(coins, expected.coins);
        EXPECT_EQ(ground, expected.ground);
        EXPECT_TRUE(water.equals(expected.water));
        EXPECT_TRUE(goal.equals(expected.goal));
        // The walk fetched a sprite for every tile, and the layer must hold exactly that many
        // children.
        EXPECT_EQ(layer->getChildrenCount(), expected.tiles);

        // Coins leave the map as the builder removes them; the rest stay drawn in place.
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const Vec2 cell(static_cast<float>(x), static_cast<float>(y));
                const std::uint32_t gid = layer->getTileGIDAt(cell);
                // The category is read again for each cell, since the first pass kept only counts.
                if (gid && map->getPropertiesForGID(static_cast<int>(gid)).asValueMap()["category"].asInt() == 3) {
                    layer->getTileAt(cell)->removeFromParent();
                    // Removing the sprite must also clear the cell, so the builder never meets a
                    // coin twice.
                    EXPECT_EQ(layer->getTileGIDAt(cell), 0u);
                }
            }
        }
        // For stage 0 this is 200 - 45 = 155 quads left.
        EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), expected.tiles - expected.coins);
        expectConsistent(layer);
    }
}

// Layer B is marked invisible, so it is left out, and C takes z-order 1 after A.
TEST_F(TMXTiledMapTest, VisibleLayersBecomeChildrenNumberedInFileOrder) {
    writeTileset("tiles.png");
    const std::string tiles =
        "  <tile id=\"1\"><properties><property name=\"category\" value=\"3\"/></properties></tile>\n";
    // The map property p is given twice, to see which value the map keeps.
    const std::string text =
        "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"4\" height=\"2\" "
        "tilewidth=\"32\" tileheight=\"32\">\n <properties><property name=\"p\" value=\"first\"/>"
        "<property name=\"p\" value=\"second\"/></properties>\n" +
        tilesetText(1, "tiles.png", 32, tiles) + layerText({"A", 4, 2, {1, 2, 0, 0, 0, 0, 0, 3}}) +
        layerText({"B", 4, 2, std::vector<std::uint32_t>(8, 1), "visible=\"0\""}) +
        layerText({"C", 2, 5, {0, 0, 0, 0, 0, 0, 0, 0, 4, 4}, "opacity=\"0.5\""}) +
        " <objectgroup name=\"spawn\"><object name=\"s\" x=\"32\" y=\"0\" width=\"32\" height=\"32\"/></objectgroup>\n"
        "</map>\n";
    TMXTiledMap* map = TMXTiledMap::create(write("layers.tmx", text));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getChildrenCount(), 2);
    TMXLayer* a = layerOf(map, 0);
    TMXLayer* c = layerOf(map, 1);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a->getLayerName(), "A");
    EXPECT_EQ(c->getLayerName(), "C");
    EXPECT_EQ(c->getLocalZOrder(), 1);
    // The largest width and the largest height among the layers.
    EXPECT_FLOAT_EQ(map->getContentSize().width, 128);
    EXPECT_FLOAT_EQ(map->getContentSize().height, 160);
    EXPECT_EQ(map->getDescription(), "<TMXTiledMap | Tag = -1, Layers = 2");

    // Of the two duplicate keys, the first one is kept.
    EXPECT_EQ(map->getProperties()["p"].asString(), "first");
    EXPECT_EQ(map->getObjectGroups().size(), 1u);
    // The tile with id 1, whose category is 3, is read as GID 2 here.
    Value coin = map->getPropertiesForGID(2);
    ASSERT_EQ(coin.getType(), Value::Type::MAP);
    EXPECT_EQ(coin.asValueMap()["category"].asInt(), 3);
    // The tile behind GID 1 has no properties, so its Value is null rather than an empty map.
    EXPECT_TRUE(map->getPropertiesForGID(1).isNull());

    // C's data fills row 4 only (items 8 and 9 of its 2 × 5 cells) with GID 4.
    Sprite* faded = c->getTileAt(Vec2(0, 4));
    ASSERT_NE(faded, nullptr);
    // An opacity of 0.5 is 127.5 of 255, and the sprite is expected to show 127.
    EXPECT_EQ(faded->getOpacity(), 127);
    expectConsistent(a);
    expectConsistent(c);
}

TEST_F(TMXTiledMapTest, AnEmptyLayerStaysAsALayerWithoutTiles) {
    writeTileset("tiles.png");
    // The second layer has cells but every one of them is 0.
    TMXTiledMap* map = TMXTiledMap::create(writeMap({{"full", 2, 1, {1, 2}}, {"empty", 2, 1, {0, 0}}}));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getChildrenCount(), 2);
    TMXLayer* empty = layerOf(map, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(empty->getTileAt(Vec2(1, 0)), nullptr);
    // No cell names a GID, so no tileset is chosen for the layer; a texture is still expected.
    EXPECT_EQ(empty->getTileSet(), nullptr);
    EXPECT_NE(empty->getTexture(), nullptr);
}

// A map built from a description the test keeps, to see who owns each layer's cells.
class MapFromInfo : public TMXTiledMap {
  public:
    // The map is autoreleased before it is built, so when the build fails and nullptr is returned,
    // the pool still releases the object.
    static MapFromInfo* build(TMXMapInfo* info) {
        auto* map = new MapFromInfo();
        map->autorelease();
        return map->buildWithMapInfo(info) ? map : nullptr;
    }
};

// A layer with cells hands its array to its tile layer; a layer of zero cells keeps
// its (one-word) array in the description, which frees it: nothing leaks (the
// leak checker of the sanitizer build watches) and nothing is freed twice.
TEST_F(TMXTiledMapTest, EachLayerArrayHasExactlyOneOwner) {
    writeTileset("tiles.png");
    TMXMapInfo* info =
        TMXMapInfo::create(writeMap({{"full", 2, 1, {1, 2}}, {"no cells", 2, 0, {}}, {"blank", 2, 1, {0, 0}}}));
    ASSERT_NE(info, nullptr);
    MapFromInfo* map = MapFromInfo::build(info);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getChildrenCount(), 3);
    const auto& layers = info->getLayers();
    ASSERT_EQ(layers.size(), 3u);
    // A layer with cells hands its array to its tile layer, and the description stops owning it.
    EXPECT_FALSE(layers.at(0)->ownTiles);
    EXPECT_TRUE(layers.at(1)->ownTiles);
    EXPECT_NE(layers.at(1)->tiles, nullptr);
    EXPECT_FALSE(layers.at(2)->ownTiles);
    TMXLayer* noCells = layerOf(map, 1);
    ASSERT_NE(noCells, nullptr);
    // The tile layer of the zero-cell layer gets no array, so the description's copy has one
    // owner.
    EXPECT_EQ(noCells->getTiles(), nullptr);
    EXPECT_EQ(noCells->getTextureAtlas()->getTotalQuads(), 0);
    // The blank layer's tile layer uses the same array pointer the description holds.
    EXPECT_EQ(layerOf(map, 2)->getTiles(), layers.at(2)->tiles);
}

TEST_F(TMXTiledMapTest, UnusableMapsAreRefusedWithALogLine) {
    writeTileset("tiles.png");
    const struct {
        const char* name;
        std::string text;
        const char* logged;  // nullptr: the map itself logs nothing
    } cases[] = {
        {"missing file", "", nullptr},
        {"not XML", "<map width=\"2\"", "not a well-formed XML document"},
        {"tiles of no tileset", "", "uses tiles of no tileset"},
        {"missing tileset image", "", "cannot load the tileset image"},
        {"corrupt layer data",
         "<?xml version=\"1.0\"?>\n<map width=\"2\" height=\"1\" tilewidth=\"32\" tileheight=\"32\">" + tilesetText() +
             "<layer name=\"l\" width=\"2\" height=\"1\"><data encoding=\"base64\" compression=\"zlib\">"
             "!!!!</data></layer></map>",
         "holds no valid base64 data"},
    };
    // Cases with empty text build their file in the branches below; the other cases write their
    // text as given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        const std::string name = c.name;
        if (name == "missing file") {
            // absent.tmx is never written.
            path = (dir / "absent.tmx").string();
        } else if (name == "tiles of no tileset") {
            // The tileset is expected to start at GID 10, so GID 3 belongs to no tileset.
            path = writeMap({{"l", 2, 1, {3, 0}}}, "orthogonal", 32, 32, tilesetText(10));
        } else if (name == "missing tileset image") {
            // gone.png is never written, so the tileset image cannot be loaded.
            path = writeMap({{"l", 2, 1, {1, 0}}}, "orthogonal", 32, 32, tilesetText(1, "gone.png"));
        } else {
            path = write("bad.tmx", c.text);
        }
        // Log lines go to stdout, so it is captured around the create call alone.
        testing::internal::CaptureStdout();
        TMXTiledMap* map = TMXTiledMap::create(path);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(map, nullptr);
        if (c.logged) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        } else {
            // The file is missing before any parsing starts, so no line mentioning TMX is
            // expected.
            EXPECT_EQ(logged.find("TMX"), std::string::npos) << logged;
        }
    }
}

using Pixel = test::Rgb;

// Whole director frames on the device screen.
class TMXTiledMapFrameTest : public ::testing::Test, protected test::TMXFiles {
  protected:
    void SetUp() override {
        // If the screen cannot open, SetUp stops here and the test body does not run.
        ASSERT_NO_FATAL_FAILURE(screen.open());
        director = screen.director();
        scene = Scene::create();
    }

    void TearDown() override { screen.close(); }

    void drawFrame() { screen.drawFrame(scene); }
    Pixel at(float x, float y) const { return screen.at(x, y); }

    // Each channel may be off by 2 to allow for rounding when the frame is blended and read back.
    static void expectColour(const Pixel& p, const std::vector<unsigned char>& colour) {
        EXPECT_NEAR(p.r, colour[0], 2);
        EXPECT_NEAR(p.g, colour[1], 2);
        EXPECT_NEAR(p.b, colour[2], 2);
    }

    test::DeviceFrames screen;
    Director* director = nullptr;
    Scene* scene = nullptr;
};

TEST_F(TMXTiledMapFrameTest, DrawsEachLayerInOneCallWithTheTilesColours) {
    writeTileset("tiles.png");
    // Back: red, green / blue, yellow; front: one white tile over the yellow one.
    TMXTiledMap* map = TMXTiledMap::create(writeMap({{"back", 2, 2, {1, 2, 3, 4}}, {"front", 2, 2, {0, 0, 0, 7}}}));
    ASSERT_NE(map, nullptr);
    map->setPosition(40, 40);
    scene->addChild(map);
    drawFrame();

    // Cell (x, y) covers points 40 + 32x .. 72 + 32x across and, row 0 being the top,
    // 72 - 32y .. 104 - 32y up.
    expectColour(at(56, 88), test::tileColour(0));
    expectColour(at(88, 88), test::tileColour(1));
    expectColour(at(56, 56), test::tileColour(2));
    expectColour(at(88, 56), test::tileColour(6));
    // Points just inside the map's corners: (41, 73) lies in cell (0, 0) and (103, 41) in cell (1,
    // 1).
    expectColour(at(41, 73), test::tileColour(0));
    expectColour(at(103, 41), test::tileColour(6));
    // Both points lie outside the 64 × 64 point map, so they show the black background.
    expectColour(at(20, 20), {0, 0, 0});
    expectColour(at(110, 56), {0, 0, 0});
    // There are two layers, and each is drawn in one batch however many tiles it holds.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2);

    // The front tile taken as a sprite and moved is drawn from the same batch; removed,
    // the back tile shows again and the empty front layer draws nothing.
    TMXLayer* front = layerOf(map, 1);
    ASSERT_NE(front, nullptr);
    Sprite* white = front->getTileAt(Vec2(1, 1));
    ASSERT_NE(white, nullptr);
    // After the move the white tile covers 136 to 168 across, in the same row.
    white->setPosition(white->getPosition() + Vec2(64, 0));
    drawFrame();
    // The yellow back tile underneath shows again.
    expectColour(at(88, 56), test::tileColour(3));
    expectColour(at(152, 56), test::tileColour(6));
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2);

    white->removeFromParent();
    drawFrame();
    expectColour(at(88, 56), test::tileColour(3));
    expectColour(at(152, 56), {0, 0, 0});
    // Once its only tile is removed, the front layer draws nothing, and only the back layer's
    // batch remains.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
}

}  // namespace
}  // namespace ge
