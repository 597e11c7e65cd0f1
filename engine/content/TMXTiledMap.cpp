#include "content/TMXTiledMap.h"

#include "content/TMXLayer.h"
#include "content/TMXLayerInfo.h"
#include "content/TMXMapInfo.h"
#include "content/TMXTileFlags.h"
#include "content/TMXTilesetInfo.h"
#include "foundation/Log.h"
#include "foundation/String.h"

#include <algorithm>
#include <new>

namespace ge {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile) {
    auto* map = new (std::nothrow) TMXTiledMap();
    if (!map) return nullptr;
    if (!map->initWithTMXFile(tmxFile)) {
        map->release();
        return nullptr;
    }
    map->autorelease();
    return map;
}

TMXTiledMap::~TMXTiledMap() = default;

bool TMXTiledMap::initWithTMXFile(const std::string& tmxFile) {
    setContentSize(Size::ZERO);
    // The reader logs a bad file itself; a missing one is the caller's to report.
    TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
    if (!mapInfo) return false;
    return buildWithMapInfo(mapInfo);
}

bool TMXTiledMap::buildWithMapInfo(TMXMapInfo* mapInfo) {
    mapSize = mapInfo->getMapSize();
    tileSize = mapInfo->getTileSize();
    orientation = mapInfo->getOrientation();
    objectGroups = mapInfo->getObjectGroups();
    properties = mapInfo->getProperties();
    tileProperties = mapInfo->getTileProperties();
    tmxFileName = mapInfo->getTMXFileName();

    int k = 0;
    for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
        if (!layerInfo->visible) continue;
        TMXLayer* layer = parseLayer(layerInfo, mapInfo);
        if (!layer) {
            log("TMXTiledMap: build %s: layer '%s' cannot be made", tmxFileName.c_str(), layerInfo->name.c_str());
            return false;
        }
        addChild(layer, k, k);
        const Size& layerSize = layer->getContentSize();
        const Size& ownSize = getContentSize();
        setContentSize(Size(std::max(ownSize.width, layerSize.width), std::max(ownSize.height, layerSize.height)));
        ++k;
    }
    return true;
}

TMXLayer* TMXTiledMap::parseLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    TMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
    if (!tileset) {
        // An empty layer needs no tileset; tiles that name none cannot be drawn.
        const int cells = layerInfo->getCellCount();
        for (int cell = 0; layerInfo->tiles && cell < cells; ++cell) {
            if (layerInfo->tiles[cell] != 0) {
                log("TMXTiledMap: build %s: layer '%s' uses tiles of no tileset", tmxFileName.c_str(),
                    layerInfo->name.c_str());
                return nullptr;
            }
        }
    }
    TMXLayer* layer = TMXLayer::create(tileset, layerInfo, mapInfo);
    if (!layer) return nullptr;
    // The tile layer took the array if it had cells (and cleared ownTiles then);
    // an empty layer's array stays with the description, which frees it.
    layer->setupTiles();
    return layer;
}

TMXTilesetInfo* TMXTiledMap::tilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    const Vector<TMXTilesetInfo*>& tilesets = mapInfo->getTilesets();
    const int cells = layerInfo->getCellCount();
    if (!layerInfo->tiles) return nullptr;
    // Cells are stored row by row from the top, left to right: the scan order.
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it) {
        TMXTilesetInfo* tileset = *it;
        for (int cell = 0; cell < cells; ++cell) {
            const std::uint32_t word = layerInfo->tiles[cell];
            if (word != 0 && (word & kTMXFlippedMask) >= tileset->firstGid) return tileset;
        }
    }
    return nullptr;
}

Value TMXTiledMap::getPropertiesForGID(int gid) const {
    auto found = tileProperties.find(gid);
    return found == tileProperties.end() ? Value() : found->second;
}

std::string TMXTiledMap::getDescription() const {
    return formatString("<TMXTiledMap | Tag = %d, Layers = %d", _tag, static_cast<int>(_children.size()));
}

}  // namespace ge
