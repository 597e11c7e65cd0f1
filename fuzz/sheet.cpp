// Sprite sheets (property lists of frames, formats 0 to 3), cut from a small
// texture.
#include "FuzzSupport.h"
#include "content/SpriteFrameCache.h"
#include "foundation/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Aborts when startGL fails, so every run either has its result or the texture below is made.
    if (!fuzz::startGL()) std::abort();
    // Built once and kept for the whole process: a 4 by 4 RGBA8888 texture from 64 zero bytes (4 ×
    // 4 × 4), shared by every input.
    static ge::Texture2D* texture = [] {
        static const unsigned char pixels[4 * 4 * 4] = {};
        auto* made = new ge::Texture2D();
        made->initWithData(pixels, sizeof pixels, ge::Texture2D::PixelFormat::RGBA8888, 4, 4, ge::Size(4, 4));
        return made;
    }();
    ge::ValueMap sheet =
        ge::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // Adds the frames against that texture, then looks up one fixed name that a sheet may or may
    // not define.
    ge::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheet, texture);
    ge::SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png");
    // Destroying the cache and clearing the pool keep this sheet's frames from piling up across
    // inputs.
    ge::SpriteFrameCache::destroyInstance();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
