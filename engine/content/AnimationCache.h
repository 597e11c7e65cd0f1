#pragma once

#include "foundation/Ref.h"

namespace ge {

// Named frame animations.
class AnimationCache : public Ref {
  public:
    // Created on first use.
    static AnimationCache* getInstance();
    // Releases the singleton, if any; a later access creates a new, empty one.
    static void destroyInstance();

  private:
    AnimationCache() = default;
};

}  // namespace ge
