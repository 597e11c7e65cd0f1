/*
 * Checks how TMXMapInfo reads TMX files and how TMXTilesetInfo computes tile rectangles. Each test
 * writes map text, plus any tileset files it refers to, into a fresh temporary directory, reads it
 * with TMXMapInfo::create, and inspects layers, tilesets, properties and object groups. Base64
 * layer fixtures in raw, zlib and gzip form share one word list, so all encodings can be compared
 * directly. Refused files are checked through what is logged to stdout, and the fixture pins the
 * content scale to 1 and drains the autorelease pool after each test.
 */
#include "app/Director.h"
#include "content/TMXMapInfo.h"
#include "foundation/AutoreleasePool.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ge {
namespace {

namespace fs = std::filesystem;

// Six cells (3 x 2): 1, 0x80000005, 0, 2, 0x60000003, 16, as little-endian words,
// base64 text of the raw, zlib and gzip forms (made with Python's zlib and gzip).
const std::vector<std::uint32_t> kSixWords = {1, 0x80000005u, 0, 2, 0x60000003u, 16};
constexpr const char* kSixRaw = "AQAAAAUAAIAAAAAAAgAAAAMAAGAQAAAA";
constexpr const char* kSixZlib = "eJxjZGBgYGVgaABSDExAzMzAkCAApAELZAD8";
constexpr const char* kSixGzip = "H4sIAAAAAAACA2NkYGBgZWBoAFIMTEDMzMCQIACkAV4NfRgYAAAA";
// The zlib stream cut in half, and with two bytes of its body changed.
constexpr const char* kSixZlibTruncated = "eJxjZGBgYGVgaABSDA==";
constexpr const char* kSixZlibCorrupt = "eJxjZGCfNWVgaABSDExAzMzAkCAApAELZAD8";
// zlib streams of four and of seven words, and the raw form one byte short.
constexpr const char* kFourZlib = "eJxjZGBgYAJiZiBmAWIAAGAACw==";
// A 3 × 2 layer needs 6 × 4 = 24 bytes, so four words give 16 and seven give 28, and both are
// refused by size.
constexpr const char* kSevenZlib = "eJxjZGBgYAJiZiBmAWJWIGYDYnYgBgABbAAd";
constexpr const char* kSixRawShort = "AQAAAAUAAIAAAAAAAgAAAAMAAGAQAAA=";

// Inline tileset with first GID 1 and 32-pixel tiles, placed before layer bodies that need a
// tileset.
const char* const kTileset = R"(<tileset firstgid="1" name="t" tilewidth="32" tileheight="32">
  <image source="tiles.png" width="128" height="64"/>
 </tileset>)";

// Every map is 3 × 2 cells of 32 pixels; only the leading attributes vary, and an empty string
// leaves version and orientation out.
std::string mapOpen(const std::string& attributes = "version=\"1.0\" orientation=\"orthogonal\"") {
    return "<?xml version=\"1.0\"?>\n<map " + attributes +
           " width=\"3\" height=\"2\" tilewidth=\"32\" tileheight=\"32\">\n";
}

// An empty compression leaves the attribute out, which marks the data as raw base64. The size
// defaults to the map's 3 × 2 and is overridden to test the size checks.
std::string base64Layer(const std::string& name, const std::string& compression, const std::string& text,
                        const std::string& size = "width=\"3\" height=\"2\"") {
    std::string data = compression.empty() ? "<data encoding=\"base64\">"
                                           : "<data encoding=\"base64\" compression=\"" + compression + "\">";
    return " <layer name=\"" + name + "\" " + size + ">\n  " + data + "\n   " + text + "\n  </data>\n </layer>\n";
}

class TMXMapInfoTest : public ::testing::Test {
  protected:
    // The scale is forced to 1 so pixel values read back unchanged, and the previous value is kept
    // for TearDown.
    void SetUp() override {
        _dir = test::makeTempDir("tmx");
        _scale = Director::getInstance()->getContentScaleFactor();
        Director::getInstance()->setContentScaleFactor(1.0f);
    }
    void TearDown() override {
        Director::getInstance()->setContentScaleFactor(_scale);
        // Clearing the pool releases the autoreleased infos that each read made.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Creates parent directories so names like 'sets/outer.tsx' can be written, and writes in
    // binary so the text lands byte for byte.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = _dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Every map is written as map.tmx in the test directory, so relative sources in it resolve
    // there.
    TMXMapInfo* read(const std::string& text) { return TMXMapInfo::create(write("map.tmx", text)); }

    // Reads a map expected to be refused; returns what was logged.
    std::string refused(const std::string& text) {
        // stdout is captured around the read because the reason for refusing is logged, not
        // returned.
        testing::internal::CaptureStdout();
        TMXMapInfo* info = read(text);
        std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(info, nullptr) << text;
        return logged;
    }

    // A layer with no tile buffer gives an empty vector; otherwise getCellCount words are copied.
    static std::vector<std::uint32_t> tilesOf(TMXLayerInfo* layer) {
        if (!layer->tiles) return {};
        return std::vector<std::uint32_t>(layer->tiles, layer->tiles + layer->getCellCount());
    }

    fs::path _dir;
    float _scale = 1.0f;
};

// Reads the game's eleven maps, stage00 to stage10, and checks the shape the game relies on:
// orthogonal, 64-pixel tiles, 15 rows, one tileset and one layer named 'stage'.
TEST_F(TMXMapInfoTest, ReadsEveryStageMapOfTheGame) {
    const fs::path resources = test::sourceDir() / "Resources" / "HD";
    for (int stage = 0; stage <= 10; ++stage) {
        char name[32];
        std::snprintf(name, sizeof(name), "stage%02d", stage);
        SCOPED_TRACE(name);
        TMXMapInfo* info = TMXMapInfo::create((resources / (std::string(name) + ".tmx")).string());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->getOrientation(), kTMXOrientationOrthogonal);
        EXPECT_EQ(info->getTileSize().width, 64);
        EXPECT_EQ(info->getMapSize().height, 15);

        ASSERT_EQ(info->getTilesets().size(), 1u);
        TMXTilesetInfo* tileset = info->getTilesets().at(0);
        EXPECT_EQ(tileset->firstGid, 1u);
        // The tileset image path comes back resolved next to the map file.
        EXPECT_EQ(tileset->sourceImage, (resources / (std::string(name) + "_tiles.png")).string());
        EXPECT_TRUE(fs::exists(tileset->sourceImage));

        ASSERT_EQ(info->getLayers().size(), 1u);
        TMXLayerInfo* layer = info->getLayers().at(0);
        EXPECT_EQ(layer->name, "stage");
        EXPECT_TRUE(layer->visible);
        EXPECT_EQ(layer->opacity, 255);
        EXPECT_EQ(layer->layerSize.width, info->getMapSize().width);
        ASSERT_NE(layer->tiles, nullptr);
        // The image holds 8 x 2 tiles: every used GID names one of them.
        int used = 0;
        // Every word must be at most 16, which rules out both flip bits and any GID beyond the
        // sheet's 16 tiles.
        for (std::uint32_t word : tilesOf(layer)) {
            ASSERT_LE(word, 16u);
            used += word != 0;
        }
        EXPECT_GT(used, 0);

        // The game's tile properties, one set per tile, "tileid" naming the tile.
        ValueMapIntKey& properties = info->getTileProperties();
        // Properties are keyed by GID; with first GID 1, 'tileid' is the GID minus one.
        EXPECT_EQ(properties.size(), 16u);
        for (int gid = 1; gid <= 16; ++gid) {
            ASSERT_EQ(properties.count(gid), 1u) << gid;
            const ValueMap& tile = properties[gid].asValueMap();
            for (const char* key : {"category", "pos", "type", "kind", "tileid"}) EXPECT_EQ(tile.count(key), 1u);
            EXPECT_EQ(tile.at("tileid").asInt(), gid - 1);
        }
        // Released after each stage so the eleven maps are not all held at once.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// Reads five layers: raw, zlib, gzip, plain XML, and raw again after the others. The XML tiles
// give the same words in decimal, e.g. 2147483653 = 2^31 + 5 = 0x80000005, and a tile with no gid
// attribute is 0.
TEST_F(TMXMapInfoTest, DecodesEveryLayerEncodingToTheSameWords) {
    TMXMapInfo* info = read(mapOpen() + kTileset + base64Layer("raw", "", kSixRaw) +
                            base64Layer("zlib", "zlib", kSixZlib) + base64Layer("gzip", "gzip", kSixGzip) +
                            " <layer name=\"xml\" width=\"3\" height=\"2\"><data>"
                            "<tile gid=\"1\"/><tile gid=\"2147483653\"/><tile/><tile gid=\"2\"/>"
                            "<tile gid=\"1610612739\"/><tile gid=\"16\"/></data></layer>\n"
                            // Mixed encodings: each layer is read as its own data element says.
                            + base64Layer("raw again", "", kSixRaw) + "</map>\n");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 5u);
    for (TMXLayerInfo* layer : info->getLayers()) {
        EXPECT_EQ(tilesOf(layer), kSixWords) << layer->name;
    }
    // After the last data element the parser holds no text and stores no more characters.
    EXPECT_TRUE(info->getCurrentString().empty());
    EXPECT_FALSE(info->isStoringCharacters());
}

TEST_F(TMXMapInfoTest, PlainXmlLayerKeepsOnlyItsOwnCells) {
    TMXMapInfo* info = read(mapOpen() + kTileset +
                            " <layer name=\"a\" width=\"2\" height=\"2\"><data>"
                            "<tile gid=\"4\"/><tile gid=\"3\"/><tile gid=\"2\"/><tile gid=\"1\"/><tile gid=\"9\"/>"
                            "</data></layer>\n"
                            " <layer name=\"b\" width=\"2\" height=\"1\"><data><tile gid=\"7\"/></data></layer>\n"
                            "</map>\n");
    ASSERT_NE(info, nullptr);
    // The fifth tile of layer a is dropped, not carried into layer b.
    EXPECT_EQ(tilesOf(info->getLayers().at(0)), (std::vector<std::uint32_t>{4, 3, 2, 1}));
    // The second layer starts again at its first cell; cells not given stay empty.
    EXPECT_EQ(tilesOf(info->getLayers().at(1)), (std::vector<std::uint32_t>{7, 0}));
    // The fifth tile of the first layer is not a tileset tile.
    EXPECT_TRUE(info->getTileProperties().empty());
}

// Orientation: hexagonal, isometric and staggered give 1, 2 and 3, while orthogonal, an unknown
// name and no attribute all give 0. Only '0' and 'false' hide a layer. Opacity is scaled to 0–255:
// 0.5 gives 127 (127.5 cut down) and 7 gives 255.
TEST_F(TMXMapInfoTest, ReadsMapAndLayerAttributes) {
    struct Case {
        std::string mapAttributes;
        int orientation;
    };
    for (const Case& c : std::vector<Case>{{"version=\"2.0\" orientation=\"hexagonal\"", 1},
                                           {"orientation=\"isometric\"", 2},
                                           {"orientation=\"staggered\"", 3},
                                           {"orientation=\"orthogonal\"", 0},
                                           {"orientation=\"sideways\"", 0},
                                           {"", 0}}) {
        // A map with no layers or tilesets still reads; its size and tile size come from mapOpen.
        TMXMapInfo* info = read(mapOpen(c.mapAttributes) + "</map>\n");
        ASSERT_NE(info, nullptr) << c.mapAttributes;
        EXPECT_EQ(info->getOrientation(), c.orientation) << c.mapAttributes;
        EXPECT_EQ(info->getMapSize().width, 3);
        EXPECT_EQ(info->getTileSize().height, 32);
    }

    struct LayerCase {
        std::string attributes;
        bool visible;
        int opacity;
    };
    for (const LayerCase& c : std::vector<LayerCase>{{"", true, 255},
                                                     {"visible=\"0\"", false, 255},
                                                     {"visible=\"false\"", false, 255},
                                                     {"visible=\"no\"", true, 255},
                                                     {"visible=\"1\" opacity=\"0.5\"", true, 127},
                                                     {"opacity=\"0\"", true, 0},
                                                     {"opacity=\"7\"", true, 255}}) {
        TMXMapInfo* info =
            read(mapOpen() + base64Layer("l", "", kSixRaw, "width=\"3\" height=\"2\" " + c.attributes) + "</map>\n");
        ASSERT_NE(info, nullptr) << c.attributes;
        EXPECT_EQ(info->getLayers().at(0)->visible, c.visible) << c.attributes;
        EXPECT_EQ(info->getLayers().at(0)->opacity, c.opacity) << c.attributes;
    }
}

// Properties attach to the most recently opened element that takes them: the map, a tileset tile,
// a layer or an object. For repeated names, the map and layers keep the first value, while tiles
// and objects keep the last. Tileset properties before any tile go to the map and those after the
// tiles go to the last tile; group properties after an object reach neither the group nor the
// object.
TEST_F(TMXMapInfoTest, PropertiesGoToTheElementLastOpened) {
    TMXMapInfo* info =
        read(mapOpen() +
             R"( <properties><property name="music" value="a.mp3"/><property name="music" value="b.mp3"/></properties>
 <tileset firstgid="5" name="t" tilewidth="32" tileheight="32">
  <properties><property name="early" value="map"/></properties>
  <image source="tiles.png"/>
  <tile id="0"><properties><property name="kind" value="1"/><property name="kind" value="2"/></properties></tile>
  <tile id="3"><properties><property name="gone" value="x"/></properties></tile>
  <tile id="3"><properties><property name="pos" value="4"/></properties></tile>
  <properties><property name="late" value="tile"/></properties>
 </tileset>
 <layer name="l" width="3" height="2">
  <properties><property name="speed" value="3"/><property name="speed" value="9"/><property name="flag"/></properties>
  <data encoding="base64">)" +
             kSixRaw +
             R"(</data>
 </layer>
 <objectgroup name="g">
  <properties><property name="depth" value="1"/></properties>
  <object name="o" x="0" y="0"><properties><property name="p" value="1"/><property name="p" value="2"/></properties></object>
  <properties><property name="ignored" value="1"/></properties>
 </objectgroup>
</map>
)");
    ASSERT_NE(info, nullptr);
    ValueMap& map = info->getProperties();
    EXPECT_EQ(map["music"].asString(), "a.mp3");
    EXPECT_EQ(map["early"].asString(), "map");
    EXPECT_EQ(map.count("ignored"), 0u);

    ValueMapIntKey& tiles = info->getTileProperties();
    // Tile ids are offset by the tileset's first GID 5: id 0 is GID 5 and id 3 is GID 8.
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[5].asValueMap()["kind"].asString(), "2");
    // A repeated tile id starts again from an empty set; later properties in the
    // tileset still belong to the last tile.
    ValueMap& tile8 = tiles[8].asValueMap();
    EXPECT_EQ(tile8.count("gone"), 0u);
    EXPECT_EQ(tile8["pos"].asInt(), 4);
    EXPECT_EQ(tile8["late"].asString(), "tile");

    ValueMap& layer = info->getLayers().at(0)->getProperties();
    EXPECT_EQ(layer["speed"].asInt(), 3);
    ASSERT_EQ(layer.count("flag"), 1u);
    // A property with no value attribute is still stored, as a null Value.
    EXPECT_TRUE(layer["flag"].isNull());

    TMXObjectGroup* group = info->getObjectGroups().at(0);
    EXPECT_EQ(group->groupName, "g");
    // Only 'depth' counts as a property of the group.
    EXPECT_EQ(group->properties.size(), 1u);
    ASSERT_EQ(group->objects.size(), 1u);
    EXPECT_EQ(group->objects[0].asValueMap()["p"].asString(), "2");
    EXPECT_EQ(group->objects[0].asValueMap().count("ignored"), 0u);
}

// The map is 10 rows of 32 pixels, 320 high, and object y is turned to count from the bottom as
// 320 − y − height: the box gives 320 − 64 − 32 = 224 and the bare object gives 320. Position and
// size are divided by the content scale. The 'shifted' group's offset (2, 1) becomes (64, 32) and
// is added before the flip, so x = 5 + 64 = 69 and y = 320 − (64 + 32) − 32 = 192.
TEST_F(TMXMapInfoTest, ObjectsArePlacedFromTheBottomOfTheMapInPoints) {
    const std::string map = R"(<map width="4" height="10" tilewidth="32" tileheight="32">
 <objectgroup name="g">
  <object name="box" type="spawn" x="10" y="64" width="16" height="32"/>
  <object x="0" y="0"/>
 </objectgroup>
 <objectgroup name="shifted" x="2" y="1">
  <object x="5" y="64" height="32">
   <polygon points="0,0 32,0 32,32"/>
   <polyline points="1,2  -3 4,5,6 ,7"/>
  </object>
 </objectgroup>
</map>
)";
    for (float scale : {1.0f, 2.0f}) {
        Director::getInstance()->setContentScaleFactor(scale);
        TMXMapInfo* info = read(map);
        ASSERT_NE(info, nullptr);
        ValueMap& box = info->getObjectGroups().at(0)->objects.at(0).asValueMap();
        EXPECT_EQ(box["name"].asString(), "box");
        EXPECT_EQ(box["type"].asString(), "spawn");
        EXPECT_FLOAT_EQ(box["x"].asFloat(), 10 / scale);
        EXPECT_FLOAT_EQ(box["y"].asFloat(), 224 / scale);  // 10 rows x 32 - 64 - 32
        EXPECT_FLOAT_EQ(box["width"].asFloat(), 16 / scale);
        EXPECT_FLOAT_EQ(box["height"].asFloat(), 32 / scale);
        ValueMap& bare = info->getObjectGroups().at(0)->objects.at(1).asValueMap();
        // Without a name attribute the object's name reads as null.
        EXPECT_TRUE(bare["name"].isNull());
        EXPECT_FLOAT_EQ(bare["y"].asFloat(), 320 / scale);

        TMXObjectGroup* shifted = info->getObjectGroups().at(1);
        EXPECT_EQ(shifted->positionOffset, Vec2(64, 32));
        ValueMap& shape = shifted->objects.at(0).asValueMap();
        EXPECT_FLOAT_EQ(shape["x"].asFloat(), 69 / scale);
        EXPECT_FLOAT_EQ(shape["y"].asFloat(), (320 - 64 - 32 - 32) / scale);
        // Points stay in pixels, shifted by the group offset.
        ValueVector& polygon = shape["points"].asValueVector();
        ASSERT_EQ(polygon.size(), 3u);
        // Polygon (0,0), (32,0), (32,32) plus the offset (64,32), left unscaled even at scale 2.
        const int expected[3][2] = {{64, 32}, {96, 32}, {96, 64}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(polygon[i].asValueMap()["x"].asInt(), expected[i][0]);
            EXPECT_EQ(polygon[i].asValueMap()["y"].asInt(), expected[i][1]);
        }
        // A doubled space gives an empty point; a lone number only x; an empty
        // first part x = 0 + offset; parts past the second are ignored.
        ValueVector& line = shape["polylinePoints"].asValueVector();
        // '1,2' gives (65, 34), '-3' gives x 61 only, '4,5,6' gives (68, 37), and ',7' gives (64,
        // 39).
        ASSERT_EQ(line.size(), 5u);
        EXPECT_EQ(line[0].asValueMap()["x"].asInt(), 65);
        EXPECT_EQ(line[0].asValueMap()["y"].asInt(), 34);
        EXPECT_TRUE(line[1].asValueMap().empty());
        EXPECT_EQ(line[2].asValueMap().size(), 1u);
        EXPECT_EQ(line[2].asValueMap()["x"].asInt(), 61);
        EXPECT_EQ(line[3].asValueMap()["y"].asInt(), 37);
        EXPECT_EQ(line[4].asValueMap()["x"].asInt(), 64);
        EXPECT_EQ(line[4].asValueMap()["y"].asInt(), 39);
        // Releases this scale's info before the next read.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// An external tileset keeps the map's firstgid but takes its name, tile size, spacing, margin and
// tiles from the .tsx file, and a negative firstgid reads as 0. The tile id 2 property lands at
// GID 41 + 2 = 43 for the first reference and 0 + 2 = 2 for the second.
TEST_F(TMXMapInfoTest, ExternalTilesetsAreReadInPlace) {
    write("sets/outer.tsx", R"(<?xml version="1.0"?>
<tileset name="outer" tilewidth="16" tileheight="16" spacing="1" margin="2">
 <image source="outer.png" width="64" height="64"/>
 <tile id="2"><properties><property name="solid" value="1"/></properties></tile>
</tileset>
)");
    TMXMapInfo* info = read(mapOpen() +
                            R"( <tileset firstgid="41" source="sets/outer.tsx"/>
 <tileset firstgid="-3" source="sets/outer.tsx"/>
 <tileset firstgid="7" name="inline" tilewidth="32" tileheight="32"><image source="tiles.png"/></tileset>
 <layer name="l" width="1" height="1"><data><tile gid="41"/></data></layer>
 <imagelayer name="sky"><image source="sky.png"/></imagelayer>
</map>
)");
    ASSERT_NE(info, nullptr);
    Vector<TMXTilesetInfo*>& sets = info->getTilesets();
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets.at(0)->name, "outer");
    EXPECT_EQ(sets.at(0)->firstGid, 41u);
    EXPECT_EQ(sets.at(0)->spacing, 1);
    EXPECT_EQ(sets.at(0)->margin, 2);
    EXPECT_EQ(sets.at(0)->tileSize, Size(16, 16));
    // The image is found next to the tileset file that names it.
    EXPECT_EQ(sets.at(0)->sourceImage, (_dir / "sets" / "outer.png").string());
    EXPECT_EQ(sets.at(1)->firstGid, 0u);
    EXPECT_EQ(sets.at(2)->firstGid, 7u);
    // An image layer's picture is not the last tileset's image.
    EXPECT_EQ(sets.at(2)->sourceImage, (_dir / "tiles.png").string());
    EXPECT_EQ(info->getTileProperties()[43].asValueMap()["solid"].asString(), "1");
    EXPECT_EQ(info->getTileProperties()[2].asValueMap()["solid"].asString(), "1");
}

// Each case is a map body that must be refused, with a log carrying the 'TMXMapInfo: read ' prefix
// and the case's reason. Size errors compare the decoded bytes with width × height × 4, which is
// 24 for 3 × 2. Layer sizes of 100000 squared, negative values and 'inf' are refused as invalid
// sizes.
TEST_F(TMXMapInfoTest, RefusesUnusableFilesWithOneLogLine) {
    // A tileset file whose root points at yet another tileset file.
    write("sets/loop.tsx", "<tileset source=\"loop.tsx\"/>");
    struct Case {
        std::string body;     // between <map> and </map>
        std::string reason;   // expected in the log
        bool tileset = true;  // the body follows a valid tileset
    };
    const std::vector<Case> cases = {
        {base64Layer("l", "zlib", kSixZlibTruncated), "does not inflate"},
        {base64Layer("l", "zlib", kSixZlibCorrupt), "does not inflate"},
        {base64Layer("l", "gzip", "!!!!"), "no valid base64"},
        {base64Layer("l", "", ""), "no valid base64"},
        {base64Layer("l", "zlib", kFourZlib), "16 bytes, 24 expected"},
        {base64Layer("l", "zlib", kSevenZlib), "28 bytes, 24 expected"},
        {base64Layer("l", "", kSixRawShort), "23 bytes, 24 expected"},
        {base64Layer("l", "zlib", kSixZlib, "width=\"100000\" height=\"100000\""), "invalid size"},
        {base64Layer("l", "zlib", kSixZlib, "width=\"-3\" height=\"-2\""), "invalid size"},
        {base64Layer("l", "zlib", kSixZlib, "width=\"inf\" height=\"1\""), "invalid size"},
        {base64Layer("l", "zstd", kSixZlib), "unsupported compression 'zstd'"},
        {" <layer name=\"l\" width=\"3\" height=\"2\"><data encoding=\"csv\">1,2,3,4,5,6</data></layer>",
         "unsupported encoding 'csv'"},
        {" <layer name=\"l\" width=\"3\" height=\"2\"/>", "layer 'l' has no tile data"},
        {std::string(" <data encoding=\"base64\">") + kSixRaw + "</data>", "<data> outside a layer"},
        {" <tile id=\"1\"/>", "<tile> outside a tileset", false},
        {" <object x=\"1\" y=\"1\"/>", "<object> outside an object group"},
        {" <objectgroup name=\"g\"><polygon points=\"0,0\"/></objectgroup>", "<polygon> outside an object"},
        {" <tileset firstgid=\"1\" source=\"missing.tsx\"/>", "cannot read tileset file"},
        {" <tileset firstgid=\"1\" source=\"sets/loop.tsx\"/>", "refers to another tileset file"},
    };
    for (const Case& c : cases) {
        // The tileset goes before the body unless the case turns it off.
        const std::string logged = refused(mapOpen() + (c.tileset ? kTileset : "") + c.body + "\n</map>\n");
        EXPECT_NE(logged.find("TMXMapInfo: read "), std::string::npos) << c.body << "\n" << logged;
        EXPECT_NE(logged.find(c.reason), std::string::npos) << c.body << "\n" << logged;
    }

    // Not a map at all, and a map cut off mid-way.
    EXPECT_NE(refused("<?xml version=\"1.0\"?><tileset name=\"t\"/>").find("no <map> element"), std::string::npos);
    const std::string whole = mapOpen() + kTileset + base64Layer("l", "zlib", kSixZlib) + "</map>\n";
    // Cut at half its length, the document ends before </map> closes it.
    EXPECT_NE(refused(whole.substr(0, whole.size() / 2)).find("not a well-formed XML document"), std::string::npos);
}

// A path in the test directory, a bare name and an empty path all give null.
TEST_F(TMXMapInfoTest, MissingFileGivesNull) {
    EXPECT_EQ(TMXMapInfo::create((_dir / "absent.tmx").string()), nullptr);
    EXPECT_EQ(TMXMapInfo::create("absent-everywhere.tmx"), nullptr);
    EXPECT_EQ(TMXMapInfo::create(""), nullptr);
}

// The expected rectangles fit columns = (image width − 2 × margin + spacing) / (tile width +
// spacing), rounded down, with x = margin + column × (tile + spacing) and y likewise by row. At
// 103 wide, (103 − 4 + 1) / 33 = 3 columns, so tile 4 is column 1, row 1 at 2 + 33 = 35. At 100
// wide, 97 / 33 = 2 columns, so tile 4 is column 0, row 2 at y = 2 + 66 = 68.
TEST(TMXTilesetInfoTest, TileRectanglesFollowMarginAndSpacing) {
    struct Case {
        Size image;
        int margin, spacing;
        Size tile;
        std::uint32_t gidFromFirst;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {{103, 103}, 2, 1, {32, 32}, 4, {35, 35, 32, 32}},  // 3 columns
        {{100, 100}, 2, 1, {32, 32}, 4, {2, 68, 32, 32}},   // 2 columns
        {{512, 128}, 0, 0, {64, 64}, 9, {64, 64, 64, 64}},  // the game's 8 x 2 sheets
        {{512, 128}, 0, 0, {64, 64}, 0, {0, 0, 64, 64}},
        // No whole column fits (or the image is not known yet): one long row.
        {{0, 0}, 0, 0, {64, 64}, 3, {192, 0, 64, 64}},
        {{10, 10}, 8, 0, {64, 64}, 1, {72, 8, 64, 64}},
        // A zero-width tile must not divide by zero.
        {{64, 64}, 0, 0, {0, 0}, 5, {0, 0, 0, 0}},
    };
    // With no whole column the tiles run along one row: tile 3 sits at 3 × 64 = 192, and with
    // margin 8 tile 1 sits at 8 + 64 = 72.
    for (const Case& c : cases) {
        TMXTilesetInfo tileset;
        // firstGid 7 is added to each case's offset, so each rectangle depends only on the
        // distance from the first GID.
        tileset.firstGid = 7;
        tileset.imageSize = c.image;
        tileset.margin = c.margin;
        tileset.spacing = c.spacing;
        tileset.tileSize = c.tile;
        // Flip bits do not move the rectangle.
        for (std::uint32_t flags : {0u, kTMXTileHorizontalFlag | kTMXTileDiagonalFlag}) {
            const Rect rect = tileset.getRectForGID((7 + c.gidFromFirst) | flags);
            EXPECT_TRUE(rect.equals(c.expected))
                << c.image.width << " " << c.gidFromFirst << ": " << rect.origin.x << "," << rect.origin.y;
        }
    }
}

}  // namespace
}  // namespace ge
