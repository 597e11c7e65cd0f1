#include "foundation/EngineUtils.h"

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace ge {

const char* engineVersion() {
    return "ge 3.5";
}

int nextPowerOfTwo(int n) {
    if (n <= 0 || n > (1 << 30)) return 0;
    // Unsigned, so that the shifts and the final increment cannot overflow.
    unsigned int m = static_cast<unsigned int>(n) - 1u;
    m |= m >> 1;
    m |= m >> 2;
    m |= m >> 4;
    m |= m >> 8;
    m |= m >> 16;
    return static_cast<int>(m + 1u);
}

namespace {

locale_t cLocale() {
    // Property lists and configuration files always write "." as the decimal point.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

double stringToDouble(const char* text) {
    if (text == nullptr) return 0.0;
    constexpr size_t kBufferSize = 256;
    char buffer[kBufferSize];
    size_t length = strnlen(text, kBufferSize - 1);
    memcpy(buffer, text, length);
    buffer[length] = '\0';

    if (const char* point = strchr(buffer, '.')) {
        size_t index = static_cast<size_t>(point - buffer);
        if (index + 8 < kBufferSize) buffer[index + 8] = '\0';
    }
    locale_t locale = cLocale();
    return locale ? strtod_l(buffer, nullptr, locale) : strtod(buffer, nullptr);
}

}  // namespace ge
