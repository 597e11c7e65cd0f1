#pragma once

#include "content/Font.h"
#include "foundation/Data.h"
#include "foundation/Rect.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;

namespace ge {

// A TrueType font file rendered glyph by glyph through FreeType: plain coverage,
// coverage with a stroked outline (two channels), or a signed distance map.
class FontFreeType : public Font {
  public:
    // Empty rows and columns around a distance-map glyph, on each side.
    static constexpr int DistanceMapSpread = 3;

    // The bytes of one font file, shared by every font made from it.
    struct FontData {
        Data data;
        int referenceCount = 0;
    };

    // Not autoreleased: createFontAtlas hands the creation reference to the atlas.
    static FontFreeType* create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                                const char* customGlyphs, bool distanceFieldEnabled = false, int outline = 0);
    // Ends the FreeType library; the next font starts it again.
    static void shutdownFreeType();
    static std::unordered_map<std::string, FontData>& fontDataCache();

    FontAtlas* createFontAtlas() override;
    int* getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const override;
    int getHorizontalKerningForChars(uint16_t firstChar, uint16_t secondChar) const;
    int getFontMaxHeight() const override;
    int getFontAscender() const;

    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    // Outline width in pixels, 0 without outline.
    float getOutlineSize() const { return _outlineSize; }

    // Renders one glyph. Without a drawable glyph (none in the font, or an empty one
    // such as a space) returns false; the advance still tells how far the pen moves.
    // With an outline the bitmap has two bytes per pixel: outline, then glyph coverage.
    bool getGlyphBitmap(uint16_t theChar, std::vector<unsigned char>& bitmap, long& outWidth, long& outHeight,
                        Rect& outRect, int& xAdvance);
    // Copies a bitmap from getGlyphBitmap into a 512 x 512 page (1 byte per pixel, or
    // 2 with an outline) at (posX, posY); whatever falls outside the page is dropped.
    void renderCharAt(unsigned char* dest, int posX, int posY, const unsigned char* bitmap, long bitmapWidth,
                      long bitmapHeight) const;

  protected:
    FontFreeType(bool distanceFieldEnabled, int outline);
    ~FontFreeType() override;
    bool createFontObject(const std::string& fontName, int fontSize);

  private:
    // The face, or null when there is none or the library was shut down since it was made.
    FT_FaceRec_* liveFace() const;
    // The glyph's stroked border as an 8-bit bitmap and its 26.6 box (xMin, yMin, xMax, yMax).
    bool getGlyphBitmapWithOutline(uint16_t theChar, std::vector<unsigned char>& bitmap, long box[4]);

    FT_FaceRec_* _fontRef = nullptr;
    std::string _fontName;
    bool _holdsFontData = false;
    unsigned _libraryGeneration = 0;
    bool _distanceFieldEnabled = false;
    float _outlineSize = 0;
};

}  // namespace ge
