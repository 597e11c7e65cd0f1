/*
 * Wraps a parsed .fnt description and its page image as a font. create loads the description and
 * checks that the page image loads before building the font. The font holds one reference to the
 * description for its whole life. Kerning comes from the description's pair table. createFontAtlas
 * copies every glyph rectangle onto page 0 of a new atlas, scaled to points and shifted by the
 * image offset. The static configuration cache is shared by these fonts and emptied by
 * purgeCachedData.
 */
#include "content/FontFNT.h"

#include "content/BMFontConfiguration.h"
#include "content/FontAtlas.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <new>

namespace ge {

std::unordered_map<std::string, BMFontConfiguration*>& FontFNT::configurationCache() {
    // The cache is a function-local static, built on the first call, so it exists before any font
    // uses it.
    static std::unordered_map<std::string, BMFontConfiguration*> cache;
    return cache;
}

void FontFNT::purgeCachedData() {
    auto& cache = configurationCache();
    for (auto& entry : cache) {
        // Each entry holds one reference. A font that is still alive keeps the reference its
        // constructor took.
        entry.second->release();
    }
    cache.clear();
}

FontFNT* FontFNT::create(const std::string& fntFilePath, const Vec2& imageOffset) {
    BMFontConfiguration* config = loadBMFontConfiguration(fntFilePath);
    if (config == nullptr) {
        return nullptr;
    }
    Texture2D* texture = DirectorServices::get()->getTextureCache()->addImage(config->getAtlasName());
    if (texture == nullptr) {
        log("FontFNT: create %s: page image %s cannot be loaded", fntFilePath.c_str(), config->getAtlasName().c_str());
        return nullptr;
    }
    const float scale = DirectorServices::get()->getContentScaleFactor();
    // The offset arrives in pixels and is stored in points: (4, 2) at scale 2 becomes (2, 1).
    auto* font = new (std::nothrow) FontFNT(config, Vec2(imageOffset.x / scale, imageOffset.y / scale));
    if (font == nullptr) {
        return nullptr;
    }
    font->autorelease();
    return font;
}

FontFNT::FontFNT(BMFontConfiguration* theContfig, const Vec2& imageOffset)
    : _configuration(theContfig), _imageOffset(imageOffset) {
    _configuration->retain();
}

FontFNT::~FontFNT() {
    _configuration->release();
}

int FontFNT::getHorizontalKerningForChars(uint16_t firstChar, uint16_t secondChar) const {
    const auto& kerning = _configuration->getKerningDictionary();
    // Pairs are keyed with the first code in the high 16 bits, so 'A' (0x41) followed by 'V'
    // (0x56) looks up 0x00410056. A pair that is not in the table means no kerning.
    auto it = kerning.find((static_cast<unsigned int>(firstChar) << 16) | secondChar);
    return it == kerning.end() ? 0 : it->second;
}

int* FontFNT::getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const {
    if (text.empty()) {
        return nullptr;
    }
    outNumLetters = static_cast<int>(text.size());
    // The array is zero-filled, so the last entry, which has no following letter, stays 0.
    int* sizes = new (std::nothrow) int[text.size()]();
    if (sizes == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        // Entry i holds the kerning between letter i and the letter after it.
        sizes[i] = getHorizontalKerningForChars(text[i], text[i + 1]);
    }
    return sizes;
}

FontAtlas* FontFNT::createFontAtlas() {
    auto* atlas = new (std::nothrow) FontAtlas(*this);
    if (atlas == nullptr) {
        return nullptr;
    }
    // A description without glyphs, a character set or a line height gives no usable atlas. The
    // half-made atlas is released instead of returned.
    if (_configuration->getFontDefs().empty() || _configuration->getCharacterSet().empty() ||
        _configuration->getCommonHeight() == 0) {
        atlas->release();
        return nullptr;
    }
    atlas->setCommonLineHeight(static_cast<float>(_configuration->getCommonHeight()));

    const float scale = DirectorServices::get()->getContentScaleFactor();
    for (const auto& fontDef : _configuration->getFontDefs()) {
        FontLetterDefinition def;
        def.letteCharUTF16 = static_cast<uint16_t>(fontDef.charID);
        def.offsetX = fontDef.xOffset;
        def.offsetY = fontDef.yOffset;
        // Glyph rectangles are in pixels. Dividing by the scale brings them to points before the
        // offset, which is already in points, is added. An origin x of 64 at scale 2 with an
        // offset x of 3 gives U = 35.
        def.U = fontDef.rect.origin.x / scale + _imageOffset.x;
        def.V = fontDef.rect.origin.y / scale + _imageOffset.y;
        def.width = fontDef.rect.size.width / scale;
        def.height = fontDef.rect.size.height / scale;
        def.textureID = 0;
        def.validDefinition = true;
        // The offsets and the advance are copied from the description without scaling.
        def.xAdvance = fontDef.xAdvance;
        atlas->addLetterDefinition(def);
    }

    Texture2D* texture = DirectorServices::get()->getTextureCache()->addImage(_configuration->getAtlasName());
    if (texture == nullptr) {
        log("FontFNT: atlas: page image %s cannot be loaded", _configuration->getAtlasName().c_str());
        // The atlas already holds its letters, but without its page it is released and null is
        // returned.
        atlas->release();
        return nullptr;
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

}  // namespace ge
