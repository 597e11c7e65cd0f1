// Replies of web servers as the URL loader reads them: the header lines of the
// final reply, one line at a time as the transfer hands them over, and the
// cookies its "Set-Cookie" fields set. A cookie that comes out belongs to the
// host, has a name and a path, and no expiry before 1970.
#include "FuzzSupport.h"
#include "platform/host/UrlLoader.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::scratchFolder();
    const char* text = reinterpret_cast<const char*>(data);
    ge::host::UrlReply reply;
    for (size_t start = 0; start < size;) {
        const void* lineEnd = std::memchr(text + start, '\n', size - start);
        const size_t end = lineEnd ? static_cast<size_t>(static_cast<const char*>(lineEnd) - text) + 1 : size;
        ge::host::addReplyHeaderLine(reply, text + start, end - start);
        start = end;
    }
    for (const auto& field : reply.headerFields) {
        if (field.first.empty()) std::abort();
    }
    for (const ge::host::UrlCookie& cookie : ge::host::cookiesFromReply(reply, "https://www.example.com/dir/page")) {
        if (cookie.name.empty() || cookie.path.empty() || cookie.path[0] != '/') std::abort();
        if (!ge::host::hostInDomain("www.example.com", cookie.domain)) std::abort();
        if (cookie.expires < 0) std::abort();
    }
    return 0;
}
