#pragma once

#include "foundation/Color.h"
#include "foundation/Size.h"

#include <string>

namespace ge {

// What a system-font text looks like: built by the label code, read by the text
// renderer and by textures made from strings.
struct FontDefinition {
    std::string _fontName;
    int _fontSize = 0;
    int _alignment = 1;      // horizontal
    int _vertAlignment = 0;  // vertical
    Size _dimensions;        // 0 x 0: as large as the text
    Color3B _fontFillColor{255, 255, 255};
    unsigned char _fontAlpha = 255;
    bool _shadowEnabled = false;
    Size _shadowOffset;
    float _shadowBlur = 0;
    float _shadowOpacity = 0;
    bool _strokeEnabled = false;
    Color3B _strokeColor{0, 0, 0};
    unsigned char _strokeAlpha = 255;
    float _strokeSize = 0;
};

}  // namespace ge
