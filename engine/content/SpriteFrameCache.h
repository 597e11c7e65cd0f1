#pragma once

#include "foundation/Ref.h"

namespace ge {

// Sprite frames by name, loaded from sprite sheets.
class SpriteFrameCache : public Ref {
  public:
    // Created on first use.
    static SpriteFrameCache* getInstance();
    // Releases the singleton, if any; a later access creates a new, empty one.
    static void destroyInstance();

  private:
    SpriteFrameCache() = default;
};

}  // namespace ge
