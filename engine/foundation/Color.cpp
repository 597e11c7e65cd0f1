/*
 * Defines the named colour constants for the three colour types and two conversions: bytes with
 * alpha to bytes without, and floats to bytes. The float-to-byte path truncates and wraps instead
 * of rounding or clamping.
 */
#include "foundation/Color.h"

#include <cmath>
#include <cstdint>

namespace ge {

const Color3B Color3B::WHITE(255, 255, 255);
const Color3B Color3B::YELLOW(255, 255, 0);
const Color3B Color3B::GREEN(0, 255, 0);
const Color3B Color3B::BLUE(0, 0, 255);
const Color3B Color3B::RED(255, 0, 0);
const Color3B Color3B::MAGENTA(255, 0, 255);
const Color3B Color3B::BLACK(0, 0, 0);
const Color3B Color3B::ORANGE(255, 127, 0);
const Color3B Color3B::GRAY(166, 166, 166);

const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::YELLOW(255, 255, 0, 255);
const Color4B Color4B::GREEN(0, 255, 0, 255);
const Color4B Color4B::BLUE(0, 0, 255, 255);
const Color4B Color4B::RED(255, 0, 0, 255);
const Color4B Color4B::MAGENTA(255, 0, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4B Color4B::ORANGE(255, 127, 0, 255);
const Color4B Color4B::GRAY(166, 166, 166, 255);

const Color4F Color4F::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const Color4F Color4F::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::RED(1.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
const Color4F Color4F::GRAY(0.65f, 0.65f, 0.65f, 1.0f);

// Copies r, g and b, and ignores alpha.
Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

namespace {

unsigned char floatToByte(float component) {
    // This truncates rather than rounds: 0.5 gives trunc(127.5) = 127, and 1.0 gives 255.
    float product = std::trunc(component * 255.0f);
    // Out-of-range values wrap to their low eight bits; NaN and values too large for
    // an integer (a conversion the language leaves undefined) give 0.
    if (!(std::fabs(product) < 9.2e18f)) return 0;
    // Passing through int64_t keeps negatives defined. For example, -0.1 gives -25, which masked
    // to eight bits is 231, and 1.5 gives 382, which becomes 126.
    return static_cast<unsigned char>(static_cast<uint64_t>(static_cast<int64_t>(product)) & 0xFFu);
}

}  // namespace

Color4B::Color4B(const Color4F& color)
    : r(floatToByte(color.r)), g(floatToByte(color.g)), b(floatToByte(color.b)), a(floatToByte(color.a)) {}

}  // namespace ge
