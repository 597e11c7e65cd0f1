// Particle descriptions, with textures by name or embedded (base64 of a gzip or
// zlib stream of an image).
#include "FuzzSupport.h"
#include "content/ParticleSystemQuad.h"
#include "foundation/AutoreleasePool.h"
#include "app/Director.h"
#include "renderer/TextureCache.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::startGL()) std::abort();
    const std::string path = fuzz::writeInput("fx.plist", data, size);
    if (ge::ParticleSystemQuad* system = ge::ParticleSystemQuad::create(path)) {
        system->update(0.1f);
        system->update(0.1f);
    }
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    ge::Director::getInstance()->getTextureCache()->removeAllTextures();
    return 0;
}
