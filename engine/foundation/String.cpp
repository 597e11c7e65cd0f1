/*
 * Backs both __String and formatString with one helper. The helper formats into a freshly malloc'd
 * buffer of kMaxFormattedLength + 1 bytes, copies the result into a std::string and frees the
 * buffer. vsnprintf truncates longer output. createWithFormat first makes an empty autoreleased
 * object and then formats into it, so on a failed buffer allocation it still returns that empty
 * object.
 */
#include "foundation/String.h"

#include "foundation/DataVisitor.h"
#include "foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace ge {

namespace {

// The extra byte holds the terminator, which vsnprintf writes within the size it is given.
constexpr size_t kFormatBufferSize = kMaxFormattedLength + 1;

// Formats into a buffer of its own; false when the buffer cannot be allocated.
bool formatInto(std::string& out, const char* format, va_list args) {
    char* buffer = static_cast<char*>(malloc(kFormatBufferSize));
    if (buffer == nullptr) {
        log("String: format: cannot allocate the %zu-byte buffer", kFormatBufferSize);
        return false;
    }
    int written = vsnprintf(buffer, kFormatBufferSize, format, args);
    // On an encoding error the result becomes empty.
    if (written < 0) buffer[0] = '\0';
    out.assign(buffer);
    free(buffer);
    return true;
}

}  // namespace

__String::__String(const std::string& text) : _string(text) {}

__String::~__String() {
    _string.clear();
}

__String* __String::create(const std::string& text) {
    auto* object = new (std::nothrow) __String(text);
    if (object) object->autorelease();
    return object;
}

__String* __String::createWithFormat(const char* format, ...) {
    __String* object = create("");
    if (object == nullptr) return nullptr;
    va_list args;
    va_start(args, format);
    object->initWithFormatAndValist(format, args);
    va_end(args);
    return object;
}

bool __String::initWithFormatAndValist(const char* format, va_list args) {
    return formatInto(_string, format, args);
}

bool __String::isEqual(const Ref* other) const {
    const auto* text = dynamic_cast<const __String*>(other);
    // dynamic_cast yields null for a null pointer or an object of another type, so both compare
    // unequal.
    return text != nullptr && text->_string == _string;
}

void __String::acceptVisitor(DataVisitor& visitor) {
    visitor.visit(this);
}

__String* __String::clone() const {
    return create(_string);
}

std::string formatString(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    // The result is ignored; on allocation failure out simply stays empty.
    formatInto(out, format, args);
    va_end(args);
    return out;
}

}  // namespace ge
