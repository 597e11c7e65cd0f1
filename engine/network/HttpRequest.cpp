/*
 * Keeps a retained callback target for the request's life and percent-encodes values byte by byte.
 */
#include "network/HttpRequest.h"

namespace ge::network {

HttpRequest::~HttpRequest() {
    if (_target) _target->release();
}

// Retaining before releasing keeps the target alive when the same one is set again.
void HttpRequest::setResponseCallback(Ref* target, SEL_HttpResponse selector) {
    if (target) target->retain();
    if (_target) _target->release();
    _target = target;
    _selector = selector;
}

// "a b&c" gives "a%20b%26c", and each byte of a multi-byte UTF-8 character becomes its own %XX.
std::string percentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

}  // namespace ge::network
