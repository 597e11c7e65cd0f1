#pragma once

#include "foundation/Map.h"
#include "foundation/Ref.h"

#include <string>

namespace ge {

class Animation;

// Named frame animations, retained while they are stored.
class AnimationCache : public Ref {
  public:
    // Created on first use.
    static AnimationCache* getInstance();
    // Releases the singleton, if any; a later access creates a new, empty one.
    static void destroyInstance();

    // Stores the animation under the name, replacing what was there.
    void addAnimation(Animation* animation, const std::string& name);
    // The animation stored under the name, or null.
    Animation* getAnimation(const std::string& name) const;

  private:
    AnimationCache() = default;

    Map<std::string, Animation*> _animations;
};

}  // namespace ge
