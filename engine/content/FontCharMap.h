#pragma once

#include "content/Font.h"

#include <string>

namespace ge {

class Texture2D;

// A font cut from an image grid of equally sized cells holding consecutive codes,
// read row by row from the first code.
class FontCharMap : public Font {
  public:
    // From a property list naming the image ("textureFilename", relative to the list),
    // the cell size in pixels ("itemWidth", "itemHeight") and the first code ("firstChar").
    static FontCharMap* create(const std::string& plistFile);
    // Cell sizes in points.
    static FontCharMap* create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    FontAtlas* createFontAtlas() override;
    int* getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const override;

  protected:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

  private:
    Texture2D* _texture = nullptr;
    int _mapStartChar = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
};

}  // namespace ge
