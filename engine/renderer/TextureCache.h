#pragma once

#include "foundation/Ref.h"

namespace ge {

// Holds the textures by name. So far only what the director calls exists.
class TextureCache : public Ref {
  public:
    TextureCache() = default;
    ~TextureCache() override = default;

    // Stops the image-loading thread, if one runs (none exists yet).
    void waitForQuit() {}
};

}  // namespace ge
