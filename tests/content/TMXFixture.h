#pragma once

#include "content/TMXLayer.h"
#include "content/TMXTiledMap.h"
#include "foundation/RefArray.h"
#include "platform/ImageFixtures.h"
#include "renderer/TextureAtlas.h"
#include "scenegraph/DirectorFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ge::test {

// The colour of tile n (from 0) of the test tileset.
inline std::vector<unsigned char> tileColour(int n) {
    static const unsigned char colours[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                                                {255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {128, 64, 0}};
    const auto* c = colours[n % 8];
    return {c[0], c[1], c[2]};
}

// A layer of a test map: GIDs row by row from the top, written as plain XML.
struct LayerText {
    LayerText(std::string name, int width, int height, std::vector<std::uint32_t> gids, std::string attributes = "",
              std::string properties = "")
        : name(std::move(name)),
          width(width),
          height(height),
          gids(std::move(gids)),
          attributes(std::move(attributes)),
          properties(std::move(properties)) {}

    std::string name;
    int width = 0, height = 0;
    std::vector<std::uint32_t> gids;
    std::string attributes;  // extra attributes of <layer>
    std::string properties;  // <property> elements
};

// A temp folder, a tileset image of 4 x 2 solid tiles and a writer of small maps that
// use it.
class TMXFiles {
  protected:
    // A PNG of `columns` x `rows` tiles of `tile` pixels, tile n in tileColour(n).
    void writeTileset(const std::string& name, int tile = 32, int columns = 4, int rows = 2) {
        const int width = tile * columns, height = tile * rows;
        Bytes rgba(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto colour = tileColour((y / tile) * columns + x / tile);
                unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = colour[0], p[1] = colour[1], p[2] = colour[2], p[3] = 255;
            }
        }
        write(name, makeRgbaPng(width, height, rgba));
    }

    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    static std::string tilesetText(int firstGid = 1, const std::string& image = "tiles.png", int tile = 32,
                                   const std::string& tiles = "") {
        const std::string size = std::to_string(tile);
        return " <tileset firstgid=\"" + std::to_string(firstGid) + "\" name=\"t\" tilewidth=\"" + size +
               "\" tileheight=\"" + size + "\">\n  <image source=\"" + image + "\"/>\n" + tiles + " </tileset>\n";
    }

    static std::string layerText(const LayerText& layer) {
        std::string text = " <layer name=\"" + layer.name + "\" width=\"" + std::to_string(layer.width) +
                           "\" height=\"" + std::to_string(layer.height) + "\" " + layer.attributes + ">\n";
        if (!layer.properties.empty()) text += "  <properties>" + layer.properties + "</properties>\n";
        text += "  <data>";
        for (std::uint32_t gid : layer.gids) text += "<tile gid=\"" + std::to_string(gid) + "\"/>";
        return text + "</data>\n </layer>\n";
    }

    // A map file of the layers over one tileset (or the given tileset elements).
    std::string writeMap(const std::vector<LayerText>& layers, const std::string& orientation = "orthogonal",
                         int tileWidth = 32, int tileHeight = 32, const std::string& tilesets = tilesetText()) {
        std::string text = "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"" + orientation +
                           "\" width=\"" + std::to_string(layers.empty() ? 1 : layers[0].width) + "\" height=\"" +
                           std::to_string(layers.empty() ? 1 : layers[0].height) + "\" tilewidth=\"" +
                           std::to_string(tileWidth) + "\" tileheight=\"" + std::to_string(tileHeight) + "\">\n" +
                           tilesets;
        for (const auto& layer : layers) text += layerText(layer);
        return write("map.tmx", text + "</map>\n");
    }

    static TMXLayer* layerOf(TMXTiledMap* map, int tag) { return dynamic_cast<TMXLayer*>(map->getChildByTag(tag)); }

    // The layer's bookkeeping agrees with itself: the atlas holds one quad per entry of
    // the index array, entries are ascending cells that hold tiles, every tile sprite's
    // atlas index names its own cell, and each quad sits on its cell.
    static void expectConsistent(TMXLayer* layer) {
        const PlainArray* indices = layer->getAtlasIndexArray();
        ASSERT_NE(indices, nullptr);
        ASSERT_EQ(indices->count, layer->getTextureAtlas()->getTotalQuads());
        const int width = static_cast<int>(layer->getLayerSize().width);
        for (Node* child : layer->getChildren()) child->updateTransform();
        V3F_C4B_T2F_Quad* quads = layer->getTextureAtlas()->getQuads();
        long previous = -1;
        for (int64_t i = 0; i < indices->count; ++i) {
            const auto cell = static_cast<long>(reinterpret_cast<std::intptr_t>(indices->items[i]));
            EXPECT_GT(cell, previous) << "entry " << i;
            previous = cell;
            EXPECT_NE(layer->getTiles()[cell], 0u) << "cell " << cell;
            const Vec2 corner =
                layer->getPositionAt(Vec2(static_cast<float>(cell % width), static_cast<float>(cell / width)));
            EXPECT_FLOAT_EQ(quads[i].bl.vertices.x, corner.x) << "quad " << i << " of cell " << cell;
            EXPECT_FLOAT_EQ(quads[i].bl.vertices.y, corner.y) << "quad " << i << " of cell " << cell;
        }
        for (Node* child : layer->getChildren()) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            ASSERT_NE(sprite, nullptr);
            const ssize_t index = sprite->getAtlasIndex();
            ASSERT_TRUE(index >= 0 && index < indices->count) << index;
            EXPECT_EQ(reinterpret_cast<std::intptr_t>(indices->items[index]), sprite->getTag());
        }
    }

    std::filesystem::path dir = makeTempDir("tmxmap");
};

// The same on a director with the headless GL context, at a content scale of 1.
class TMXFixture : public DirectorFixture, protected TMXFiles {
  protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        director->setContentScaleFactor(1.0f);
    }
    void TearDown() override {
        director->setContentScaleFactor(1.0f);
        DirectorFixture::TearDown();
    }
};

}  // namespace ge::test
