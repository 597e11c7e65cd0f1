#pragma once

#include "foundation/Ref.h"

#include <string>

namespace ge {

class FontAtlas;

// Which glyphs a font renders before any text asks for them.
enum class GlyphCollection {
    DYNAMIC = 0,
    NEHE = 1,
    ASCII = 2,
    CUSTOM = 3,
};

// A font whose glyphs are drawn from a glyph atlas (TrueType, bitmap font or char map).
class Font : public Ref {
  public:
    // The built-in glyph sets as UTF-8 text.
    static const char* getGlyphCollectionNEHE();
    static const char* getGlyphCollectionASCII();

    ~Font() override;

    // A new atlas holding one reference for the caller, or null.
    virtual FontAtlas* createFontAtlas() = 0;
    // One kerning amount in pixels per UTF-16 unit (owned by the caller), or null for an empty text.
    virtual int* getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const = 0;
    // The glyph text to render in advance, or null.
    virtual const char* getCurrentGlyphCollection() const;
    virtual int getFontMaxHeight() const { return 0; }

    void setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs = nullptr);

  protected:
    GlyphCollection _usedGlyphs = GlyphCollection::ASCII;
    bool _hasCustomGlyphs = false;
    std::string _customGlyphs;
};

}  // namespace ge
