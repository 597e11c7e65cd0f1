// Property lists: the engine's reader (sheets, particles, configuration) and the
// host's reader of the settings file. What the host reader accepts must survive
// being written and read again.
#include "FuzzSupport.h"
#include "platform/FileUtils.h"
#include "platform/host/PropertyList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::scratchFolder();
    ge::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), static_cast<int>(size));

    ge::host::PlistObject root;
    if (ge::host::PropertyList::parse(reinterpret_cast<const char*>(data), size, root)) {
        std::string again = ge::host::PropertyList::serialize(root);
        ge::host::PlistObject reread;
        if (!ge::host::PropertyList::parse(again.data(), again.size(), reread)) std::abort();
    }
    return 0;
}
