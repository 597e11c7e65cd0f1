#pragma once

#include "foundation/Data.h"
#include "platform/FontDefinition.h"

namespace ge {

// Device services reached through plain static functions: the accelerometer
// and drawing system-font text into bitmaps.
class Device {
  public:
    // Alignment codes for getTextureDataForText: the low four bits are
    // horizontal (2 right, 3 centre, otherwise left), the next four vertical
    // (1 top, 3 centre, otherwise bottom).
    enum class TextAlign {
        CENTER = 0x33,
        TOP = 0x13,
        TOP_RIGHT = 0x12,
        RIGHT = 0x32,
        BOTTOM_RIGHT = 0x22,
        BOTTOM = 0x23,
        BOTTOM_LEFT = 0x21,
        LEFT = 0x31,
        TOP_LEFT = 0x11,
    };

    // Acceleration events flow while enabled.
    static void setAccelerometerEnabled(bool enabled);
    // Seconds between two samples (0.02 until set).
    static void setAccelerometerInterval(float interval);

    // Draws the text into an RGBA bitmap with premultiplied alpha, rows from the
    // top, width x height x 4 bytes. Reads the definition's font name and size,
    // dimensions, fill colour and alpha and stroke; the alignment comes as a code
    // (above). Returns an empty buffer on failure and leaves the out arguments
    // untouched then.
    static Data getTextureDataForText(const char* text, const FontDefinition& textDefinition, int align, int& width,
                                      int& height, bool& hasPremultipliedAlpha);
};

}  // namespace ge
