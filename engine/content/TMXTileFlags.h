#pragma once

#include <cstdint>

namespace ge {

// A tile-map cell holds one 32-bit word: 0 for an empty cell, otherwise the
// global tile number in the low 29 bits and how the tile is mirrored in the top
// three.
constexpr std::uint32_t kTMXTileHorizontalFlag = 0x80000000u;
constexpr std::uint32_t kTMXTileVerticalFlag = 0x40000000u;
constexpr std::uint32_t kTMXTileDiagonalFlag = 0x20000000u;
constexpr std::uint32_t kTMXFlippedAllFlags = 0xE0000000u;
constexpr std::uint32_t kTMXFlippedMask = 0x1FFFFFFFu;

// Map orientations.
constexpr int kTMXOrientationOrthogonal = 0;
constexpr int kTMXOrientationHexagonal = 1;
constexpr int kTMXOrientationIsometric = 2;
constexpr int kTMXOrientationStaggered = 3;

}  // namespace ge
