#include "content/TMXLayerInfo.h"

#include <cstdlib>

namespace ge {

TMXLayerInfo::~TMXLayerInfo() {
    if (ownTiles) std::free(tiles);
}

int TMXLayerInfo::getCellCount() const {
    const float count = layerSize.width * layerSize.height;
    // The reader bounds layer sizes; this keeps a hand-made info from overflowing.
    if (!(count > 0.0f) || count >= 2147483647.0f) return 0;
    return static_cast<int>(count);
}

void TMXLayerInfo::replaceTiles(std::uint32_t* newTiles) {
    if (ownTiles && tiles != newTiles) std::free(tiles);
    tiles = newTiles;
    ownTiles = true;
}

}  // namespace ge
