// Images in every format the loader takes (PNG, JPEG, TIFF, WebP, PVR 2 and 3,
// ETC1, S3TC, ATITC, TGA), bare or in GZIP and GEZ envelopes.
#include "FuzzSupport.h"
#include "renderer/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::scratchFolder();
    auto* image = new ge::Image();
    image->initWithImageData(data, static_cast<ssize_t>(size));
    image->release();
    return 0;
}
