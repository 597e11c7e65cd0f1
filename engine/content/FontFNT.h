#pragma once

#include "content/Font.h"
#include "foundation/Vec2.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace ge {

class BMFontConfiguration;

// A bitmap font: a page image with pre-drawn glyphs and its .fnt description.
class FontFNT : public Font {
  public:
    // Autoreleased, or null when the description or its page image cannot be loaded.
    // The image offset is in pixels.
    static FontFNT* create(const std::string& fntFilePath, const Vec2& imageOffset = Vec2::ZERO);
    // Releases every cached configuration.
    static void purgeCachedData();
    // .fnt file name (as given) to its parsed configuration, one reference each.
    static std::unordered_map<std::string, BMFontConfiguration*>& configurationCache();

    FontAtlas* createFontAtlas() override;
    int* getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const override;
    int getHorizontalKerningForChars(uint16_t firstChar, uint16_t secondChar) const;

  protected:
    FontFNT(BMFontConfiguration* theContfig, const Vec2& imageOffset);
    ~FontFNT() override;

  private:
    BMFontConfiguration* _configuration = nullptr;
    Vec2 _imageOffset;  // points
};

}  // namespace ge
