#pragma once

#include "foundation/Rect.h"
#include "foundation/Ref.h"
#include "foundation/Size.h"

#include <cstdint>
#include <string>

namespace ge {

// One tileset of a tile map: a grid of equal tiles cut from one image. Plain data
// filled in by the map reader; sizes are in image pixels.
class TMXTilesetInfo : public Ref {
  public:
    TMXTilesetInfo() = default;

    // Where the tile of a GID word lies in the image (flip bits are ignored).
    // Tiles are counted row by row from the top-left; a degenerate grid (no whole
    // column fits) puts every tile in row 0.
    Rect getRectForGID(std::uint32_t gid) const;

    std::string name;
    // The GID of the first tile of this tileset.
    std::uint32_t firstGid = 0;
    Size tileSize;
    int spacing = 0;
    int margin = 0;
    std::string sourceImage;
    // Zero after reading; the tile layer fills it in from the loaded texture.
    Size imageSize;
};

}  // namespace ge
