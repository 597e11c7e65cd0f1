#include "content/SpriteFrameCache.h"

#include <new>

namespace ge {

namespace {
SpriteFrameCache* instance = nullptr;
}

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!instance) instance = new (std::nothrow) SpriteFrameCache();
    return instance;
}

void SpriteFrameCache::destroyInstance() {
    SpriteFrameCache* old = instance;
    instance = nullptr;
    if (old) old->release();
}

}  // namespace ge
