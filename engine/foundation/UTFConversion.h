#pragma once

#include <string>
#include <vector>

namespace ge {

// Conversions between UTF-8 (std::string), UTF-16 and UTF-32, and the UTF-16
// character classes that label layout uses for line breaking and trimming. Every
// caller converts strictly: ill-formed input (overlong forms, surrogates encoded in
// UTF-8, values above U+10FFFF, lone surrogates in UTF-16, truncated sequences)
// fails instead of being patched.

enum UTFConversionResult : int {
    UTF_CONVERSION_OK = 0,
    UTF_SOURCE_EXHAUSTED = 1,  // the input ends inside a sequence
    UTF_TARGET_EXHAUSTED = 2,  // the output range is full
    UTF_SOURCE_ILLEGAL = 3,
};

enum UTFConversionMode : int {
    UTF_STRICT = 0,
    UTF_LENIENT = 1,  // lone surrogates and out-of-range values become U+FFFD
};

// Whether the length bytes at source form one well-formed UTF-8 sequence (length 1 to 4).
bool isLegalUTF8(const unsigned char* source, int length);
// Walks [*source, end) sequence by sequence; on false *source is left on the first
// bad or truncated sequence.
bool isLegalUTF8String(const unsigned char** source, const unsigned char* end);

// Converters over ranges. On return both cursors stand where conversion stopped.
UTFConversionResult convertUTF8toUTF16(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                       char16_t** targetStart, char16_t* targetEnd, UTFConversionMode mode);
UTFConversionResult convertUTF8toUTF32(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                       char32_t** targetStart, char32_t* targetEnd, UTFConversionMode mode);
UTFConversionResult convertUTF16toUTF8(const char16_t** sourceStart, const char16_t* sourceEnd,
                                       unsigned char** targetStart, unsigned char* targetEnd, UTFConversionMode mode);

// Strict UTF-8 to units of unitWidth bytes (1, 2 or 4) written at *output, which
// must have room for text.size() units. On success *output moves past the written
// units; on failure *errorPosition (when not null) points at the offending byte.
// Any other width does nothing and gives true.
bool convertUTF8ToWide(int unitWidth, const std::string& text, void** output, const unsigned char** errorPosition);

// A leading 0xFFFE unit marks byte-swapped input; a leading 0xFEFF is dropped. An
// empty text leaves out unchanged. On failure out is emptied.
bool convertUTF16StringToUTF8(const std::u16string& text, std::string& out);

// String-level wrappers: an empty input gives an empty output and true; on failure
// the output is emptied and the result is false. A NUL in the UTF-8 text ends the
// UTF-16 result there.
bool UTF8ToUTF16(const std::string& text, std::u16string& out);
bool UTF16ToUTF8(const std::u16string& text, std::string& out);

bool isUnicodeSpace(char16_t ch);
bool isCJKUnicode(char16_t ch);
// Index of the last element different from ch; -1 when there is none.
int indexOfLastNotChar16(const std::vector<char16_t>& text, char16_t ch);
// Erases the trailing run of Unicode white space.
void trimTrailingUnicodeSpace(std::vector<char16_t>& text);

}  // namespace ge
