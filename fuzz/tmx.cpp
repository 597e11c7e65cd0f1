// Tile maps (TMX): layers in XML, CSV, base64, gzip and zlib encodings, tile
// sets, properties and object groups.
#include "FuzzSupport.h"
#include "content/TMXMapInfo.h"
#include "foundation/AutoreleasePool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput("map.tmx", data, size);
    ge::TMXMapInfo* map = ge::TMXMapInfo::create(path);
    (void)map;  // autoreleased
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
