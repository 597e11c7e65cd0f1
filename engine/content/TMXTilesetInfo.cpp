#include "content/TMXTilesetInfo.h"

#include "content/TMXTileFlags.h"

#include <cmath>

namespace ge {

Rect TMXTilesetInfo::getRectForGID(std::uint32_t gid) const {
    const std::uint32_t index = (gid & kTMXFlippedMask) - firstGid;
    const float step = tileSize.width + static_cast<float>(spacing);
    const float across = (imageSize.width - 2.0f * static_cast<float>(margin) + static_cast<float>(spacing)) / step;
    // A zero-width tile or an image narrower than one tile would otherwise divide
    // by zero or give a negative column count.
    std::uint32_t columns = 0;
    if (step > 0.0f && std::isfinite(across) && across >= 1.0f) {
        columns = across >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(across);
    }
    std::uint32_t column = index;
    std::uint32_t row = 0;
    if (columns != 0) {
        column = index % columns;
        row = index / columns;
    }
    return Rect(static_cast<float>(column) * step + static_cast<float>(margin),
                static_cast<float>(row) * (tileSize.height + static_cast<float>(spacing)) + static_cast<float>(margin),
                tileSize.width, tileSize.height);
}

}  // namespace ge
