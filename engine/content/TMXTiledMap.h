#pragma once

#include "content/TMXObjectGroup.h"
#include "foundation/Size.h"
#include "foundation/Value.h"
#include "foundation/Vector.h"
#include "scenegraph/Node.h"

#include <cstdint>
#include <string>

namespace ge {

class TMXLayer;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

// The node that shows a TMX tile map: one TMXLayer child per visible layer of the
// file, the k-th with local z-order and tag k, plus the map-wide data of the file
// (sizes, orientation, object groups, map and tile properties).
class TMXTiledMap : public Node {
  public:
    // Null when the file is missing, cannot be read as a map, or a layer cannot be
    // built (a bad file or a missing tileset image is logged).
    static TMXTiledMap* create(const std::string& tmxFile);

    ~TMXTiledMap() override;

    bool initWithTMXFile(const std::string& tmxFile);

    // A copy of the properties of the tile with this GID (without flip bits), as a map
    // value; a null value when the tile has none.
    Value getPropertiesForGID(int gid) const;

    std::string getDescription() const override;

    const Size& getMapSize() const { return mapSize; }
    const Size& getTileSize() const { return tileSize; }
    int getMapOrientation() const { return orientation; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return objectGroups; }
    ValueMap& getProperties() { return properties; }
    const ValueMapIntKey& getTileProperties() const { return tileProperties; }

  protected:
    TMXTiledMap() = default;

    // False when a visible layer cannot be made; the reason is logged.
    bool buildWithMapInfo(TMXMapInfo* mapInfo);
    TMXLayer* parseLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // The last tileset whose first GID is at or below a GID used in the layer; null
    // when none is.
    TMXTilesetInfo* tilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

  private:
    Size mapSize;
    Size tileSize;
    int orientation = 0;
    Vector<TMXObjectGroup*> objectGroups;
    ValueMap properties;
    ValueMapIntKey tileProperties;
    std::string tmxFileName;
};

}  // namespace ge
