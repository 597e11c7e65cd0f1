#pragma once

#include "foundation/Ref.h"
#include "foundation/Size.h"
#include "foundation/Value.h"
#include "foundation/Vec2.h"

#include <cstdint>
#include <string>

namespace ge {

// One tile layer of a tile map as read from the file. Plain data filled in by
// the map reader.
class TMXLayerInfo : public Ref {
  public:
    TMXLayerInfo() = default;
    ~TMXLayerInfo() override;

    ValueMap& getProperties() { return properties; }
    void setProperties(const ValueMap& values) { properties = values; }

    // The number of cells, (int)(width x height); the reader accepts only sizes
    // for which this is exact and bounded.
    int getCellCount() const;
    // Hands a new tile array (from the C allocator) to the layer, freeing the one
    // it owned before; the layer owns the new one.
    void replaceTiles(std::uint32_t* newTiles);

    ValueMap properties;
    std::string name;
    // In tiles.
    Size layerSize;
    // One GID word per cell, row by row from the top row: cell (x, y) is
    // tiles[x + y * width]. From the C allocator; null until the layer data is read.
    std::uint32_t* tiles = nullptr;
    bool visible = true;
    unsigned char opacity = 255;
    // While true the array is freed with this object; a tile layer that takes the
    // array over clears it.
    bool ownTiles = true;
    // In tiles.
    Vec2 offset;
};

}  // namespace ge
