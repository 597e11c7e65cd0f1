// Bitmap-font descriptions, in text form and in the binary "BMF" block form.
#include "FuzzSupport.h"
#include "content/BMFontConfiguration.h"
#include "foundation/AutoreleasePool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput("font.fnt", data, size);
    if (ge::BMFontConfiguration* font = ge::BMFontConfiguration::create(path)) font->getDescription();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
