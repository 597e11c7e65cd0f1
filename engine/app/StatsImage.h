#pragma once

namespace ge {

// The director's built-in statistics image: PNG bytes of one row of 12 x 32 glyph
// cells whose first cell is '.'. Built into the program so the statistics need no
// resource file and no font.
const unsigned char* statsImagePng();
long statsImagePngSize();

}  // namespace ge
