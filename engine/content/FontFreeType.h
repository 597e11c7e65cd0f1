#pragma once

namespace ge {

// TrueType fonts through FreeType.
class FontFreeType {
  public:
    // Shuts the font library down when it was started. It is never started yet.
    static void shutdownFreeType();
};

}  // namespace ge
