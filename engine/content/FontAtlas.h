#pragma once

#include "foundation/Ref.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class Font;
class FontFreeType;
class Texture2D;

// Where one glyph lies on its atlas page and how it moves the pen.
struct FontLetterDefinition {
    uint16_t letteCharUTF16 = 0;
    float U = 0;  // left edge on the page, points
    float V = 0;  // top edge on the page, points
    float width = 0;
    float height = 0;
    float offsetX = 0;  // pen to the rectangle's left edge, pixels
    float offsetY = 0;  // top of the line to the rectangle's top edge, pixels
    int textureID = 0;  // page index
    bool validDefinition = false;
    int xAdvance = 0;  // pixels
};

// Pages of glyphs of one font at one size, with a table from UTF-16 code to glyph.
// TrueType atlases grow on demand into 512 x 512 pages; other fonts fill theirs at creation.
class FontAtlas : public Ref {
  public:
    static constexpr int CacheTextureWidth = 512;
    static constexpr int CacheTextureHeight = 512;

    explicit FontAtlas(Font& theFont);
    ~FontAtlas() override;

    void addLetterDefinition(const FontLetterDefinition& letterDefinition);
    bool getLetterDefinitionForChar(char16_t letteCharUTF16, FontLetterDefinition& letterDefinition) const;

    // Renders the glyphs of the text that are still missing (TrueType fonts only).
    bool prepareLetterDefinitions(const std::u16string& utf16String);

    void addTexture(Texture2D* texture, int slot);
    Texture2D* getTexture(int slot) const;
    size_t getTextureCount() const { return _atlasTextures.size(); }

    float getCommonLineHeight() const { return _commonLineHeight; }
    void setCommonLineHeight(float newHeight) { _commonLineHeight = newHeight; }
    Font* getFont() const { return _font; }

  private:
    bool startNewPage();

    std::unordered_map<int, Texture2D*> _atlasTextures;
    std::unordered_map<char16_t, FontLetterDefinition> _fontLetterDefinitions;
    float _commonLineHeight = 0;
    Font* _font = nullptr;
    FontFreeType* _fontFreeType = nullptr;

    int _currentPage = 0;
    std::vector<unsigned char> _currentPageData;
    int _bytesPerPixel = 1;
    float _currentPageOrigX = 0;
    float _currentPageOrigY = 0;
    float _letterPadding = 0;
    int _fontAscender = 0;
    bool _antialiasEnabled = true;
};

}  // namespace ge
