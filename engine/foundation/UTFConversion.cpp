/*
 * Converts between UTF-8, UTF-16 and UTF-32 buffers, validates UTF-8, and offers a few checks on
 * UTF-16 units. Each converter takes its source and target ranges by pointer to pointer and
 * advances both as it works. When it stops, both are left at the first character not converted,
 * and it returns why it stopped. The two UTF-8 readers share one loop: it measures a sequence by
 * its lead byte, checks it with isLegalUTF8, decodes it and hands the value to a writer for the
 * target width. The string wrappers size their output from the input length, convert in strict
 * mode, then trim the output to what was written.
 */
#include "foundation/UTFConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ge {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char32_t kMaxBmp = 0xFFFF;
constexpr char32_t kMaxLegalUtf32 = 0x10FFFF;
constexpr char32_t kHighSurrogateStart = 0xD800;
constexpr char32_t kHighSurrogateEnd = 0xDBFF;
constexpr char32_t kLowSurrogateStart = 0xDC00;
constexpr char32_t kLowSurrogateEnd = 0xDFFF;
// A supplementary code point minus 0x10000 splits into two 10-bit halves. The upper half goes into
// the high surrogate and the lower half into the low one.
constexpr int kHalfShift = 10;
constexpr char32_t kHalfBase = 0x10000;
constexpr char32_t kHalfMask = 0x3FF;

// Number of bytes after the lead byte, by lead byte. Five- and six-byte forms are
// never legal but are still measured so that decoding skips them as a whole.
int trailingBytes(unsigned char lead) {
    // Leads below 0xC0 count as single bytes. That covers ASCII and also stray continuation bytes
    // 0x80–0xBF, which isLegalUTF8 then rejects.
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// What the sum of a sequence's bytes (shifted by 6 after each) exceeds its value by.
constexpr char32_t kOffsetsFromUtf8[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// The lead-byte markers of 1- to 4-byte sequences.
constexpr unsigned char kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Example: C3 A9 with extra 1 sums to (0xC3 << 6) + 0xA9 = 0x30C0 + 0xA9 = 0x3169, and subtracting
// 0x3080 leaves 0xE9. Exactly extra + 1 bytes are read, so the caller must first make sure they
// all lie before the end.
char32_t decodeSequence(const unsigned char* source, int extra) {
    char32_t ch = 0;
    for (int i = 0; i <= extra; ++i) {
        ch += source[i];
        if (i < extra) ch <<= 6;
    }
    return ch - kOffsetsFromUtf8[extra];
}

}  // namespace

// Checks one sequence of the given length. Each trailing byte must be 0x80–0xBF. For leads E0, ED,
// F0 and F4 the second byte is narrowed further, which rules out overlong forms, surrogate values
// and values past U+10FFFF.
bool isLegalUTF8(const unsigned char* source, int length) {
    // The five- and six-byte lengths that trailingBytes reports fail here.
    if (length < 1 || length > 4) return false;
    // Continuation bytes, from the last back to the second.
    for (int i = length - 1; i >= 1; --i) {
        unsigned char c = source[i];
        if (c < 0x80 || c > 0xBF) return false;
    }
    unsigned char lead = source[0];
    if (length >= 2) {
        unsigned char second = source[1];
        switch (lead) {
            case 0xE0:
                if (second < 0xA0) return false;
                break;
            case 0xED:
                if (second > 0x9F) return false;
                break;
            case 0xF0:
                if (second < 0x90) return false;
                break;
            case 0xF4:
                if (second > 0x8F) return false;
                break;
            default:
                break;
        }
    }
    // 0x80–0xC1 are either continuation bytes or leads of overlong two-byte forms, and leads above
    // 0xF4 would exceed U+10FFFF.
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (lead > 0xF4) return false;
    return true;
}

// On failure, *source is left at the start of the bad or truncated sequence; convertUTF8ToWide
// reports that spot as the error position. An empty range is legal.
bool isLegalUTF8String(const unsigned char** source, const unsigned char* end) {
    while (*source != end) {
        int length = trailingBytes(**source) + 1;
        if (length > end - *source || !isLegalUTF8(*source, length)) return false;
        *source += length;
    }
    return true;
}

namespace {

// Reads the sequence at source (before end): its value and its length in bytes, or
// UTF_SOURCE_EXHAUSTED when it runs past end, UTF_SOURCE_ILLEGAL when it is malformed.
UTFConversionResult readUTF8Sequence(const unsigned char* source, const unsigned char* end, char32_t& ch, int& length) {
    int extra = trailingBytes(*source);
    // The test fails when not all the trailing bytes lie before end. Example: a three-byte lead
    // with two bytes left has extra 2 and end - source 2, so the result is exhausted.
    if (extra >= end - source) return UTF_SOURCE_EXHAUSTED;
    if (!isLegalUTF8(source, extra + 1)) return UTF_SOURCE_ILLEGAL;
    ch = decodeSequence(source, extra);
    length = extra + 1;
    return UTF_CONVERSION_OK;
}

// The loop both UTF-8 readers share: each sequence is read, then handed to
// put(ch, target) with room for at least one unit at target. put writes the value and
// moves target past it, or returns why it cannot; the conversion stops at the first
// sequence that cannot be read or put, with both ends left before it.
template <class Unit, class Put>
UTFConversionResult convertFromUTF8(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                    Unit** targetStart, Unit* targetEnd, Put put) {
    UTFConversionResult result = UTF_CONVERSION_OK;
    const unsigned char* source = *sourceStart;
    Unit* target = *targetStart;
    while (source < sourceEnd) {
        char32_t ch;
        int length;
        result = readUTF8Sequence(source, sourceEnd, ch, length);
        if (result != UTF_CONVERSION_OK) break;
        // Room is checked only after a successful read, so a malformed sequence is reported as
        // illegal even when the target is full.
        if (target >= targetEnd) {
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        result = put(ch, target);
        if (result != UTF_CONVERSION_OK) break;
        // source advances only after put succeeds. After UTF_TARGET_EXHAUSTED a caller can resume
        // from the same sequence with more room.
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

}  // namespace

UTFConversionResult convertUTF8toUTF16(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                       char16_t** targetStart, char16_t* targetEnd, UTFConversionMode mode) {
    return convertFromUTF8(sourceStart, sourceEnd, targetStart, targetEnd, [&](char32_t ch, char16_t*& target) {
        if (ch <= kMaxBmp) {
            // Surrogate values are not characters: lenient mode writes U+FFFD instead, strict mode
            // stops.
            if (ch >= kHighSurrogateStart && ch <= kLowSurrogateEnd) {
                if (mode == UTF_STRICT) return UTF_SOURCE_ILLEGAL;
                *target++ = static_cast<char16_t>(kReplacementChar);
            } else {
                *target++ = static_cast<char16_t>(ch);
            }
        } else if (ch > kMaxLegalUtf32) {
            if (mode == UTF_STRICT) return UTF_SOURCE_ILLEGAL;
            *target++ = static_cast<char16_t>(kReplacementChar);
        } else {
            // A supplementary character needs two units, but the shared loop guaranteed room for
            // only one.
            if (target + 1 >= targetEnd) return UTF_TARGET_EXHAUSTED;
            // Example: U+1F600 minus 0x10000 is 0xF600. 0xF600 >> 10 = 0x3D gives the high unit
            // 0xD83D, and 0xF600 & 0x3FF = 0x200 gives the low unit 0xDE00.
            ch -= kHalfBase;
            *target++ = static_cast<char16_t>((ch >> kHalfShift) + kHighSurrogateStart);
            *target++ = static_cast<char16_t>((ch & kHalfMask) + kLowSurrogateStart);
        }
        return UTF_CONVERSION_OK;
    });
}

UTFConversionResult convertUTF8toUTF32(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                       char32_t** targetStart, char32_t* targetEnd, UTFConversionMode mode) {
    return convertFromUTF8(sourceStart, sourceEnd, targetStart, targetEnd, [&](char32_t ch, char32_t*& target) {
        // The same surrogate rule as the UTF-16 writer: U+FFFD when lenient, a stop when strict.
        if (ch >= kHighSurrogateStart && ch <= kLowSurrogateEnd) {
            if (mode == UTF_STRICT) return UTF_SOURCE_ILLEGAL;
            *target++ = kReplacementChar;
        } else if (ch > kMaxLegalUtf32) {
            // Cannot happen after the legality test; strict conversion stops rather
            // than patch the value.
            if (mode == UTF_STRICT) return UTF_SOURCE_ILLEGAL;
            *target++ = kReplacementChar;
        } else {
            *target++ = ch;
        }
        return UTF_CONVERSION_OK;
    });
}

// Reads one UTF-16 unit or surrogate pair at a time and encodes it as one to four UTF-8 bytes. At
// every stop, source is reset to the start of that character, so a pair is never left half
// consumed.
UTFConversionResult convertUTF16toUTF8(const char16_t** sourceStart, const char16_t* sourceEnd,
                                       unsigned char** targetStart, unsigned char* targetEnd, UTFConversionMode mode) {
    UTFConversionResult result = UTF_CONVERSION_OK;
    const char16_t* source = *sourceStart;
    unsigned char* target = *targetStart;
    while (source < sourceEnd) {
        const char16_t* unitStart = source;
        char32_t ch = *source++;
        if (ch >= kHighSurrogateStart && ch <= kHighSurrogateEnd) {
            // A high surrogate as the last unit counts as exhausted rather than illegal, since its
            // partner could follow in more input.
            if (source >= sourceEnd) {
                source = unitStart;
                result = UTF_SOURCE_EXHAUSTED;
                break;
            }
            char32_t low = *source;
            if (low >= kLowSurrogateStart && low <= kLowSurrogateEnd) {
                // Example: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0xF400 + 0x200 +
                // 0x10000 = 0x1F600.
                ch = ((ch - kHighSurrogateStart) << kHalfShift) + (low - kLowSurrogateStart) + kHalfBase;
                ++source;
            } else if (mode == UTF_STRICT) {
                source = unitStart;
                result = UTF_SOURCE_ILLEGAL;
                break;
            }
        } else if (mode == UTF_STRICT && ch >= kLowSurrogateStart && ch <= kLowSurrogateEnd) {
            source = unitStart;
            result = UTF_SOURCE_ILLEGAL;
            break;
        }

        int bytes;
        if (ch < 0x80) {
            bytes = 1;
        } else if (ch < 0x800) {
            bytes = 2;
        } else if (ch < 0x10000) {
            bytes = 3;
        } else if (ch <= kMaxLegalUtf32) {
            bytes = 4;
        } else {
            bytes = 3;
            ch = kReplacementChar;
        }
        if (targetEnd - target < bytes) {
            source = unitStart;
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        // The bytes are filled from last to first. target first jumps past the sequence. Each
        // continuation byte takes the low six bits of ch under a 10 prefix, and the lead takes the
        // remaining bits ORed with the marker for its length. Example: U+00E9 gives last byte
        // 0xA9, then 3 | 0xC0 = 0xC3.
        target += bytes;
        switch (bytes) {
            case 4:
                *--target = static_cast<unsigned char>((ch | 0x80) & 0xBF);
                ch >>= 6;
                [[fallthrough]];
            case 3:
                *--target = static_cast<unsigned char>((ch | 0x80) & 0xBF);
                ch >>= 6;
                [[fallthrough]];
            case 2:
                *--target = static_cast<unsigned char>((ch | 0x80) & 0xBF);
                ch >>= 6;
                [[fallthrough]];
            default:
                *--target = static_cast<unsigned char>(ch | kFirstByteMark[bytes]);
        }
        // Undoes the pre-decrements, moving target past the bytes just written.
        target += bytes;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Converts text into a caller buffer of unitWidth-byte units with room for at least text.size()
// units. On success *output is moved past what was written. On failure *errorPosition, when given,
// points at the offending byte of text. Width 1 validates the bytes and copies them unchanged.
bool convertUTF8ToWide(int unitWidth, const std::string& text, void** output, const unsigned char** errorPosition) {
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* sourceEnd = source + text.size();
    if (unitWidth == 1) {
        const unsigned char* cursor = source;
        if (!isLegalUTF8String(&cursor, sourceEnd)) {
            if (errorPosition) *errorPosition = cursor;
            return false;
        }
        unsigned char* target = static_cast<unsigned char*>(*output);
        // The copy starts only after the whole text has passed validation, so a failure writes
        // nothing.
        std::copy(source, sourceEnd, target);
        *output = target + text.size();
        return true;
    }
    // Neither UTF-16 nor UTF-32 ever needs more units than the text has bytes, so
    // the output range ends there: nothing is written beyond what the caller owns.
    UTFConversionResult result;
    if (unitWidth == 2) {
        char16_t* target = static_cast<char16_t*>(*output);
        result = convertUTF8toUTF16(&source, sourceEnd, &target, target + text.size(), UTF_STRICT);
        if (result == UTF_CONVERSION_OK) *output = target;
    } else if (unitWidth == 4) {
        char32_t* target = static_cast<char32_t*>(*output);
        result = convertUTF8toUTF32(&source, sourceEnd, &target, target + text.size(), UTF_STRICT);
        if (result == UTF_CONVERSION_OK) *output = target;
    } else {
        // Any other width writes nothing and reports success with *output unchanged.
        return true;
    }
    // On failure *output stays where it was, even though units before the bad sequence are already
    // written.
    if (result != UTF_CONVERSION_OK) {
        if (errorPosition) *errorPosition = source;
        return false;
    }
    return true;
}

bool convertUTF16StringToUTF8(const std::u16string& text, std::string& out) {
    if (text.empty()) return true;
    std::u16string swapped;
    const std::u16string* input = &text;
    // A leading 0xFFFE means the other byte order, so a byte-swapped copy is converted instead.
    if (text[0] == 0xFFFE) {
        swapped = text;
        for (char16_t& unit : swapped) unit = static_cast<char16_t>((unit << 8) | (unit >> 8));
        input = &swapped;
    }
    const char16_t* source = input->data();
    const char16_t* sourceEnd = source + input->size();
    // A byte order mark, checked after any swap, is skipped and never written.
    if (*source == 0xFEFF) ++source;

    // Four bytes per unit is always enough: a lone unit encodes to at most three bytes, and a pair
    // to four.
    out.resize(4 * input->size() + 1);
    unsigned char* start = reinterpret_cast<unsigned char*>(&out[0]);
    unsigned char* target = start;
    UTFConversionResult result = convertUTF16toUTF8(&source, sourceEnd, &target, start + out.size(), UTF_STRICT);
    if (result != UTF_CONVERSION_OK) {
        out.clear();
        return false;
    }
    // Trims the output to the bytes actually written.
    out.resize(static_cast<size_t>(target - start));
    return true;
}

bool UTF8ToUTF16(const std::string& text, std::u16string& out) {
    if (text.empty()) {
        out.clear();
        return true;
    }
    // Filled with zeros and one unit longer than the most that can be written, so a terminator
    // always remains.
    std::u16string buffer(text.size() + 1, u'\0');
    void* cursor = &buffer[0];
    if (!convertUTF8ToWide(2, text, &cursor, nullptr)) {
        out.clear();
        return false;
    }
    // The first zero unit ends the result, so a U+0000 inside text would also cut it there.
    size_t end = buffer.find(u'\0');
    buffer.resize(end == std::u16string::npos ? buffer.size() : end);
    out = std::move(buffer);
    return true;
}

bool UTF16ToUTF8(const std::u16string& text, std::string& out) {
    // Handled here so that out is cleared; the inner conversion returns true on empty text without
    // touching out.
    if (text.empty()) {
        out.clear();
        return true;
    }
    return convertUTF16StringToUTF8(text, out);
}

// Matches a fixed list of white-space code points, all within one UTF-16 unit.
bool isUnicodeSpace(char16_t ch) {
    return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

// True when ch falls in one of eight fixed ranges. Surrogate units are never matched.
bool isCJKUnicode(char16_t ch) {
    return (ch >= 0x4E00 && ch <= 0x9FBF) || (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x30FF) ||
           (ch >= 0x3100 && ch <= 0x31BF) || (ch >= 0xAC00 && ch <= 0xD7AF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
           (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0x31C0 && ch <= 0x4DFF);
}

// Index of the last element other than ch, or -1 when text is empty or every element equals ch.
int indexOfLastNotChar16(const std::vector<char16_t>& text, char16_t ch) {
    for (int i = static_cast<int>(text.size()) - 1; i >= 0; --i) {
        if (text[static_cast<size_t>(i)] != ch) return i;
    }
    return -1;
}

// Drops the run of isUnicodeSpace units at the end; an all-space text becomes empty.
void trimTrailingUnicodeSpace(std::vector<char16_t>& text) {
    size_t end = text.size();
    while (end > 0 && isUnicodeSpace(text[end - 1])) --end;
    text.resize(end);
}

}  // namespace ge
