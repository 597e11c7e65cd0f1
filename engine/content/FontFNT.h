#pragma once

namespace ge {

// Bitmap fonts described by .fnt files.
class FontFNT {
  public:
    // Releases every cached font configuration. Nothing is cached yet.
    static void purgeCachedData();
};

}  // namespace ge
