#include "content/AnimationCache.h"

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

}  // namespace ge
