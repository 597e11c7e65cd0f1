/*
 * Checks and parses client input: form bodies are split and percent-decoded into a map of unique
 * fields, and the field values are then checked as UUIDs, positive numbers or gift text. Each
 * parser returns an empty optional on any malformed input rather than repairing it, so a request
 * is accepted whole or rejected. checkGift reports the first rule a gift breaks as text, and an
 * empty string when it breaks none.
 */
#include "Validation.h"

#include "Database.h"

namespace velloria {

namespace {

// The value of one hex digit in either case, or -1, which callers use to reject the character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding with '+' as space, e.g. "a%2Bb+c" gives "a+b c"; a '%' without two hex digits
// after it fails the whole text.
std::optional<std::string> decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Needs text[i+1] and text[i+2] to exist, so a '%' among the last two characters
            // fails.
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Bytes from 0x80 up pass here, being read unsigned; UTF-8 is checked separately.
bool hasControl(const std::string& text, bool lineFeedAllowed) {
    for (unsigned char c : text) {
        if (c == '\n' && lineFeedAllowed) continue;
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

// Splits on the raw '&' and '=' before decoding, so an encoded "%26" or "%3D" stays inside its
// field.
std::optional<std::map<std::string, std::string>> parseForm(const std::string& body) {
    std::map<std::string, std::string> fields;
    if (body.empty()) return fields;
    size_t start = 0;
    // Running to size() inclusive makes a trailing '&' yield an empty pair, which has no '=' and
    // fails: "a=1&" is rejected, and so is "&&". An empty value such as "a=" is kept.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        size_t equals = pair.find('=');
        if (equals == std::string::npos || equals == 0) return std::nullopt;
        std::optional<std::string> name = decode(pair.substr(0, equals));
        std::optional<std::string> value = decode(pair.substr(equals + 1));
        if (!name || !value || name->empty()) return std::nullopt;
        // A repeated name fails the whole form instead of one value winning.
        if (!fields.emplace(*name, *value).second) return std::nullopt;
        start = end + 1;
    }
    return fields;
}

// True when the form holds the listed names and no others, judged by count plus presence.
bool hasExactly(const std::map<std::string, std::string>& form, std::initializer_list<const char*> names) {
    if (form.size() != names.size()) return false;
    for (const char* name : names) {
        if (form.find(name) == form.end()) return false;
    }
    return true;
}

// Uppercases the hex digits, so one UUID typed in either case gives the same text.
std::optional<std::string> normaliseUuid(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (out[i] != '-') return std::nullopt;
            continue;
        }
        if (hexValue(out[i]) < 0) return std::nullopt;
        if (out[i] >= 'a' && out[i] <= 'f') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
    return out;
}

std::optional<int64_t> parseNumber(const std::string& text) {
    // Ten digits at most, below 10^10, keep value from overflowing int64; a leading zero, "0"
    // included, is rejected.
    if (text.empty() || text.size() > 10 || text[0] == '0') return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxNumber) return std::nullopt;
    return value;
}

// Strict UTF-8: truncated sequences, stray continuation bytes and leading bytes from 0xF8 up fail.
bool isUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    for (size_t i = 0; i < size;) {
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uint32_t value = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            value = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            value = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<size_t>(length) > size) return false;
        for (int k = 1; k < length; ++k) {
            unsigned char next = bytes[i + static_cast<size_t>(k)];
            if ((next & 0xc0) != 0x80) return false;
            value = (value << 6) | (next & 0x3f);
        }
        // The least value each length may encode, rejecting overlong forms: C0 80 decodes to 0,
        // below 0x80, and fails; C3 A9 gives 0xE9 and passes.
        static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

std::string checkGift(int64_t coins, const std::string& title, const std::string& message) {
    if (coins < 1 || coins > kMaxNumber) return "coins must be 1 to " + std::to_string(kMaxNumber);
    // Limits count bytes, not characters.
    if (title.empty() || title.size() > kMaxGiftTitleBytes) {
        return "the title must be 1 to " + std::to_string(kMaxGiftTitleBytes) + " bytes";
    }
    if (message.empty() || message.size() > kMaxGiftMessageBytes) {
        return "the message must be 1 to " + std::to_string(kMaxGiftMessageBytes) + " bytes";
    }
    if (!isUtf8(title) || !isUtf8(message)) return "the title and the message must be UTF-8";
    if (hasControl(title, false)) return "the title must be one line without control characters";
    if (hasControl(message, true)) return "the message may hold line feeds but no other control characters";
    return "";
}

}  // namespace velloria
