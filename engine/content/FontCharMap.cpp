/*
 * Builds fixed-grid fonts from one image, where each equally sized cell holds one code and codes
 * are counted row by row from a starting code. The plist and file-name overloads load the image
 * through the texture cache and pass it to the texture overload. When the image cannot be loaded
 * they log the image name and return null. createFontAtlas turns the grid into letter definitions
 * on a single page with texture id 0. Kerning is zero for every pair.
 */
#include "content/FontCharMap.h"

#include "content/FontAtlas.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Value.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <new>

namespace ge {

namespace {

// Returns null so that each create overload can log and fail in a single statement.
FontCharMap* logMissingImage(const std::string& image) {
    log("FontCharMap: create: image %s cannot be loaded", image.c_str());
    return nullptr;
}

}  // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile) {
    const std::string path = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const size_t slash = path.find_last_of('/');
    // The image name in the list is relative to the list's own folder: "fonts/digits.plist" gives
    // "fonts/".
    const std::string directory = slash == std::string::npos ? path + "/" : path.substr(0, slash) + "/";

    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(path);
    const std::string image = directory + dict["textureFilename"].asString();
    const float scale = DirectorServices::get()->getContentScaleFactor();
    // The list gives cell sizes in pixels, and they become points here. An itemWidth of 32 at
    // scale factor 2 gives 16, and 33 also gives 16 after truncation.
    const int width = static_cast<int>(dict["itemWidth"].asInt() / scale);
    const int height = static_cast<int>(dict["itemHeight"].asInt() / scale);
    const int startChar = dict["firstChar"].asInt();

    Texture2D* texture = DirectorServices::get()->getTextureCache()->addImage(image);
    if (texture == nullptr) {
        return logMissingImage(image);
    }
    return create(texture, width, height, startChar);
}

FontCharMap* FontCharMap::create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    Texture2D* texture = DirectorServices::get()->getTextureCache()->addImage(charMapFile);
    if (texture == nullptr) {
        return logMissingImage(charMapFile);
    }
    return create(texture, itemWidth, itemHeight, startCharMap);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    auto* font = new (std::nothrow) FontCharMap(texture, itemWidth, itemHeight, startCharMap);
    if (font == nullptr) {
        return nullptr;
    }
    // The font is handed back autoreleased. It is null only when allocation fails.
    font->autorelease();
    return font;
}

FontCharMap::FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
    : _texture(texture), _mapStartChar(startCharMap), _itemWidth(itemWidth), _itemHeight(itemHeight) {}

int* FontCharMap::getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const {
    // Empty text returns null and leaves outNumLetters unchanged.
    if (text.empty()) {
        return nullptr;
    }
    outNumLetters = static_cast<int>(text.size());
    // The array is zero-filled with one entry per UTF-16 unit, and the caller owns it and frees it
    // with delete[].
    return new (std::nothrow) int[text.size()]();
}

FontAtlas* FontCharMap::createFontAtlas() {
    auto* atlas = new (std::nothrow) FontAtlas(*this);
    if (atlas == nullptr) {
        return nullptr;
    }
    atlas->setCommonLineHeight(static_cast<float>(_itemHeight));
    if (_itemWidth > 0 && _itemHeight > 0) {
        const Size size = _texture->getContentSize();
        // Truncation drops partial cells at the right and bottom edges. A 256 x 64 texture with 16
        // x 32 cells gives 16 per row and 2 rows, so 32 letters.
        const int itemsPerRow = static_cast<int>(size.width / _itemWidth);
        const int itemsPerColumn = static_cast<int>(size.height / _itemHeight);
        const float scale = DirectorServices::get()->getContentScaleFactor();
        for (int row = 0; row < itemsPerColumn; ++row) {
            for (int col = 0; col < itemsPerRow; ++col) {
                FontLetterDefinition def;
                // A cell's code is the start plus its index in row order. With start 48 and 16
                // cells per row, the cell at row 1, column 3 is 48 + 16 + 3 = 67. The cast wraps
                // codes above 65535.
                def.letteCharUTF16 = static_cast<uint16_t>(_mapStartChar + row * itemsPerRow + col);
                def.U = static_cast<float>(_itemWidth * col);
                def.V = static_cast<float>(_itemHeight * row);
                def.width = static_cast<float>(_itemWidth);
                def.height = static_cast<float>(_itemHeight);
                def.textureID = 0;
                def.validDefinition = true;
                // The advance is the cell width multiplied by the content scale factor, while U, V
                // and the size stay in the texture's points.
                def.xAdvance = static_cast<int>(_itemWidth * scale);
                atlas->addLetterDefinition(def);
            }
        }
    } else {
        log("FontCharMap: atlas: cell size %dx%d gives no letters", _itemWidth, _itemHeight);
    }
    // The texture is attached even when no letters were made, so an empty atlas is still returned.
    atlas->addTexture(_texture, 0);
    return atlas;
}

}  // namespace ge
