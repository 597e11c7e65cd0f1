/*
 * Keeps one shared cache of named animations, made on first request; destroyInstance clears the
 * pointer before releasing, so a later getInstance builds a new, empty cache.
 */
#include "content/AnimationCache.h"

#include "content/Animation.h"
#include "foundation/Log.h"

#include <new>

namespace ge {

namespace {
AnimationCache* instance = nullptr;
}

AnimationCache* AnimationCache::getInstance() {
    if (!instance) instance = new (std::nothrow) AnimationCache();
    return instance;
}

void AnimationCache::destroyInstance() {
    AnimationCache* old = instance;
    instance = nullptr;
    if (old) old->release();
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (!animation) {
        log("AnimationCache: addAnimation: no animation for \"%s\"", name.c_str());
        return;
    }
    // A null animation is only logged, so one stored earlier under that name stays.
    _animations.insert(name, animation);
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    return _animations.at(name);
}

}  // namespace ge
