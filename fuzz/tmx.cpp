// Tile maps (TMX): layers in XML, CSV, base64, gzip and zlib encodings, tile
// sets, properties and object groups; then the map node with its tile layers,
// as the game builds it, for maps of a size the game uses.
#include "FuzzSupport.h"
#include "app/Director.h"
#include "content/TMXLayerInfo.h"
#include "content/TMXMapInfo.h"
#include "content/TMXTiledMap.h"
#include "foundation/AutoreleasePool.h"
#include "platform/host/PngFile.h"
#include "renderer/TextureCache.h"

#include <cstdlib>
#include <vector>

namespace {

// Builds the node from a description already read, as TMXTiledMap::create does.
class MapFromInfo : public ge::TMXTiledMap {
  public:
    static void build(ge::TMXMapInfo* info) {
        auto* map = new MapFromInfo();
        map->buildWithMapInfo(info);
        map->release();
    }
};

// Larger maps are only read: a layer may hold 16 million cells, each a sprite
// once built.
constexpr double kMaxBuiltCells = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::startGL()) std::abort();
    // The tileset images the seeds name, beside the map.
    static const bool tilesets = [] {
        const std::vector<uint8_t> pixels(128 * 128 * 4, 0x80);
        for (const char* name : {"tiles.png", "stage01_tiles.png"}) {
            if (!ge::host::writePngFile(fuzz::scratchFolder() + "/" + name, pixels.data(), 128, 128)) std::abort();
        }
        return true;
    }();
    (void)tilesets;
    const std::string path = fuzz::writeInput("map.tmx", data, size);
    if (ge::TMXMapInfo* map = ge::TMXMapInfo::create(path)) {  // autoreleased
        double cells = 0;
        for (ge::TMXLayerInfo* layer : map->getLayers()) cells += layer->getCellCount();
        if (cells <= kMaxBuiltCells) MapFromInfo::build(map);
    }
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    ge::Director::getInstance()->getTextureCache()->removeAllTextures();
    return 0;
}
