// The codecs on their own: zlib and gzip streams, GEZ containers (plain and, with
// a key set, enciphered) and base64 text.
#include "FuzzSupport.h"
#include "platform/Base64.h"
#include "platform/ZipUtils.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto length = static_cast<ssize_t>(size);
    unsigned char* out = nullptr;
    ge::inflateMemory(data, length, &out);
    std::free(out);
    out = nullptr;
    ge::inflateMemoryWithHint(data, length, &out, 16);
    std::free(out);

    out = nullptr;
    ge::setGEZKey(0, 0, 0, 0);
    ge::inflateGEZBuffer(data, length, &out);
    std::free(out);
    out = nullptr;
    ge::setGEZKey(0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321);
    ge::inflateGEZBuffer(data, length, &out);
    std::free(out);

    out = nullptr;
    ge::base64Decode(data, length, &out);
    std::free(out);
    return 0;
}
