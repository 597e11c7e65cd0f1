#pragma once

#include "content/SpriteBatchNode.h"
#include "foundation/Size.h"
#include "foundation/Value.h"
#include "foundation/Vec2.h"

#include <cstdint>
#include <string>

namespace ge {

class Sprite;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;
struct PlainArray;

// One tile layer of a tile map, drawn as a sprite batch: every tile is a quad of the
// tileset texture in the batch's atlas, and all of them go out in one batch command.
// A sprite node exists for a tile only after getTileAt asked for it; it then owns the
// quad already in the atlas. Cells are addressed as (column, row), row 0 at the top.
class TMXLayer : public SpriteBatchNode {
  public:
    // Null when the layer cannot be made (its tileset image does not load). A null
    // tileset gives a layer without tiles.
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    ~TMXLayer() override;

    // Takes the layer's tile array over from the layer info (the caller clears the
    // info's ownership). False when the tileset texture cannot be had.
    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // Places a quad for every non-empty cell.
    void setupTiles();

    // The sprite of the cell's tile, made on first request; null for an empty cell,
    // a cell outside the layer, or a tile that has no quad.
    Sprite* getTileAt(const Vec2& tileCoordinate);
    // The cell's GID without flip bits; the flip bits go to `flags` when given. 0 for a
    // cell outside the layer.
    std::uint32_t getTileGIDAt(const Vec2& tileCoordinate, std::uint32_t* flags = nullptr);
    // Lower-left corner of the cell's tile in the layer's space, in points.
    Vec2 getPositionAt(const Vec2& tileCoordinate);
    Value getProperty(const std::string& propertyName) const;

    std::string getDescription() const override;

    // Tiles come only from the layer's own operations: other children are refused.
    using SpriteBatchNode::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    // Removing a tile sprite empties its cell.
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    const std::string& getLayerName() const { return layerName; }
    void setLayerName(const std::string& name) { layerName = name; }
    const Size& getLayerSize() const { return layerSize; }
    const Size& getMapTileSize() const { return mapTileSize; }
    std::uint32_t* getTiles() const { return tiles; }
    TMXTilesetInfo* getTileSet() const { return tileSet; }
    int getLayerOrientation() const { return layerOrientation; }
    ValueMap& getProperties() { return properties; }
    const ValueMap& getProperties() const { return properties; }
    // The cell index of every quad in the atlas, in atlas order (for inspection).
    const PlainArray* getAtlasIndexArray() const { return atlasIndexArray; }

  protected:
    TMXLayer() = default;

    Vec2 calculateLayerOffset(const Vec2& offset) const;
    void parseInternalProperties();
    void appendTileForGID(std::uint32_t gid, const Vec2& tileCoordinate);
    Sprite* reusedTileWithRect(const Rect& rect);
    void setupTileSprite(Sprite* sprite, const Vec2& tileCoordinate, std::uint32_t gid);
    int getVertexZForPos(const Vec2& tileCoordinate) const;

  private:
    // The cell's index in the tile array; -1 outside the layer.
    int cellIndex(const Vec2& tileCoordinate) const;
    // Position of the cell's quad in the atlas; -1 when the cell has none.
    long atlasIndexForCell(int cell) const;
    Rect tileRectInPoints(std::uint32_t gid) const;

    std::string layerName;
    unsigned char opacity = 255;
    int vertexZvalue = 0;
    bool useAutomaticVertexZ = false;
    Sprite* reusedTile = nullptr;
    PlainArray* atlasIndexArray = nullptr;
    Size layerSize;
    Size mapTileSize;
    std::uint32_t* tiles = nullptr;
    // Cells of `tiles`.
    int cellCount = 0;
    TMXTilesetInfo* tileSet = nullptr;
    int layerOrientation = 0;
    ValueMap properties;
};

}  // namespace ge
