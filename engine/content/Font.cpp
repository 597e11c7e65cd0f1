/*
 * Builds the two built-in glyph sets lazily, once each, in function-local statics, so the returned
 * pointers stay valid for the rest of the program. A font either keeps its own custom glyph text
 * or names one of these sets.
 */
#include "content/Font.h"

#include <string>

namespace ge {

namespace {

std::string buildNehe() {
    std::string s;
    // 94 printable ASCII characters, from '!' to '~', followed by a space.
    for (int c = 33; c <= 126; ++c) {
        s += static_cast<char>(c);
    }
    s += ' ';
    return s;
}

std::string buildAscii() {
    std::string s = "\"!";
    for (int c = 35; c <= 126; ++c) {
        s += static_cast<char>(c);
    }
    // For example, 0xA1 becomes 0xC2 0xA1: 0xC0 | (0xA1 >> 6) is 0xC2, and 0x80 | 0x21 is 0xA1.
    for (int c = 0xA1; c <= 0xFE; ++c) {
        // Two-byte UTF-8 form of a code below U+0800.
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    s += ' ';
    return s;
}

}  // namespace

const char* Font::getGlyphCollectionNEHE() {
    static const std::string nehe = buildNehe();
    return nehe.c_str();
}

const char* Font::getGlyphCollectionASCII() {
    static const std::string ascii = buildAscii();
    return ascii.c_str();
}

Font::~Font() = default;

void Font::setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs) {
    _customGlyphs.clear();
    _hasCustomGlyphs = false;
    // Custom text is kept only for sets other than NEHE and ASCII, and only when it is given.
    if (glyphs != GlyphCollection::NEHE && glyphs != GlyphCollection::ASCII && customGlyphs != nullptr) {
        _customGlyphs = customGlyphs;
        _hasCustomGlyphs = true;
    }
    _usedGlyphs = glyphs;
}

const char* Font::getCurrentGlyphCollection() const {
    if (_hasCustomGlyphs) {
        return _customGlyphs.c_str();
    }
    switch (_usedGlyphs) {
        case GlyphCollection::ASCII:
            return getGlyphCollectionASCII();
        case GlyphCollection::NEHE:
            return getGlyphCollectionNEHE();
        default:
            // DYNAMIC, or CUSTOM without text, gives null.
            return nullptr;
    }
}

}  // namespace ge
