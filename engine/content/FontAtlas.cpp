/*
 * Maps UTF-16 codes to glyph rectangles on numbered page textures and retains its font for its
 * lifetime. For FreeType fonts it keeps a CPU copy of the current page and a pen position.
 * prepareLetterDefinitions renders missing glyphs into the copy in rows of the common line height,
 * starts a new page when the current one is full, and uploads only the changed rows. Other fonts
 * get no page here; pages and definitions are supplied through addTexture and addLetterDefinition.
 */
#include "content/FontAtlas.h"

#include "content/Font.h"
#include "content/FontFreeType.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Rect.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace ge {

FontAtlas::FontAtlas(Font& theFont) : _font(&theFont) {
    _font->retain();
    _fontFreeType = dynamic_cast<FontFreeType*>(_font);
    // Non-FreeType fonts stop here: they have no page copy and no first page.
    if (_fontFreeType == nullptr) {
        return;
    }
    _commonLineHeight = static_cast<float>(_fontFreeType->getFontMaxHeight());
    _fontAscender = _fontFreeType->getFontAscender();
    if (_fontFreeType->isDistanceFieldEnabled()) {
        _letterPadding = 6;
    }
    const float outlineSize = _fontFreeType->getOutlineSize();
    if (outlineSize > 0) {
        // An outline grows the line by its size above and below, and pages take two channels per
        // pixel (AI88).
        _commonLineHeight += 2 * outlineSize;
        _bytesPerPixel = 2;
    }
    // The copy is 512 * 512 * bytesPerPixel bytes of zeros, for example 524288 bytes with an
    // outline.
    _currentPageData.assign(static_cast<size_t>(CacheTextureWidth) * CacheTextureHeight * _bytesPerPixel, 0);
    startNewPage();
}

FontAtlas::~FontAtlas() {
    for (auto& page : _atlasTextures) {
        page.second->release();
    }
    _font->release();
}

bool FontAtlas::startNewPage() {
    auto* texture = new (std::nothrow) Texture2D();
    if (texture == nullptr) {
        return false;
    }
    const auto format = _bytesPerPixel == 2 ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8;
    if (!texture->initWithData(_currentPageData.data(), static_cast<ssize_t>(_currentPageData.size()), format,
                               CacheTextureWidth, CacheTextureHeight, Size(CacheTextureWidth, CacheTextureHeight))) {
        log("FontAtlas: page %d: cannot create the page texture", _currentPage);
        texture->release();
        return false;
    }
    if (_antialiasEnabled) {
        texture->setAntiAliasTexParameters();
    }
    // addTexture takes its own reference, so releasing the local one leaves the page owned by the
    // map.
    addTexture(texture, _currentPage);
    texture->release();
    return true;
}

void FontAtlas::addLetterDefinition(const FontLetterDefinition& letterDefinition) {
    _fontLetterDefinitions[letterDefinition.letteCharUTF16] = letterDefinition;
}

bool FontAtlas::getLetterDefinitionForChar(char16_t letteCharUTF16, FontLetterDefinition& letterDefinition) const {
    auto it = _fontLetterDefinitions.find(letteCharUTF16);
    if (it == _fontLetterDefinitions.end()) {
        // On a miss only validDefinition is changed; the other fields keep what the caller passed
        // in.
        letterDefinition.validDefinition = false;
        return false;
    }
    letterDefinition = it->second;
    return true;
}

void FontAtlas::addTexture(Texture2D* texture, int slot) {
    // Retaining before releasing the old entry keeps a texture alive when it is added again to the
    // slot it already holds.
    texture->retain();
    auto it = _atlasTextures.find(slot);
    if (it != _atlasTextures.end()) {
        it->second->release();
    }
    _atlasTextures[slot] = texture;
}

Texture2D* FontAtlas::getTexture(int slot) const {
    auto it = _atlasTextures.find(slot);
    return it == _atlasTextures.end() ? nullptr : it->second;
}

bool FontAtlas::prepareLetterDefinitions(const std::u16string& utf16String) {
    if (_fontFreeType == nullptr) {
        return false;
    }
    const float scale = DirectorServices::get()->getContentScaleFactor();
    const int rowBytes = CacheTextureWidth * _bytesPerPixel;
    const int extra = _fontFreeType->isDistanceFieldEnabled() ? 6 : 0;
    // startY is the first row changed since the last upload.
    int startY = static_cast<int>(_currentPageOrigY);
    bool added = false;

    auto uploadRows = [&](int fromRow, int toRow) {
        // The range is clamped to the page, and empty or negative ranges upload nothing.
        toRow = std::min(toRow, CacheTextureHeight);
        Texture2D* page = getTexture(_currentPage);
        if (page != nullptr && toRow > fromRow && fromRow >= 0) {
            page->updateWithData(_currentPageData.data() + static_cast<size_t>(fromRow) * rowBytes, 0, fromRow,
                                 CacheTextureWidth, toRow - fromRow);
        }
    };

    std::vector<unsigned char> bitmap;
    for (char16_t code : utf16String) {
        // Codes defined earlier are skipped, including ones that had no bitmap.
        if (_fontLetterDefinitions.count(code) != 0) {
            continue;
        }
        long bitmapWidth = 0;
        long bitmapHeight = 0;
        Rect rect;
        int advance = 0;
        bool hasBitmap = _fontFreeType->getGlyphBitmap(code, bitmap, bitmapWidth, bitmapHeight, rect, advance);
        // A glyph larger than a whole page cannot be stored; it still moves the pen.
        if (hasBitmap && (bitmapWidth + extra > CacheTextureWidth || bitmapHeight + extra > CacheTextureHeight)) {
            log("FontAtlas: glyph %u: %ldx%ld pixels do not fit a page", static_cast<unsigned>(code), bitmapWidth,
                bitmapHeight);
            hasBitmap = false;
        }

        FontLetterDefinition def;
        def.letteCharUTF16 = code;
        def.xAdvance = advance;
        if (!hasBitmap) {
            // A glyph without a bitmap is valid only if it moves the pen, as a space does. It
            // takes 1 pixel of page width.
            def.validDefinition = advance != 0;
            _currentPageOrigX += 1;
        } else {
            const float glyphWidth = rect.size.width + _letterPadding;
            const float glyphHeight = rect.size.height + _letterPadding;
            // The margin surrounds the glyph on every side, so the rectangle starts half of it
            // left of and above the glyph's own box.
            def.offsetX = rect.origin.x - _letterPadding / 2;
            def.offsetY = _fontAscender + rect.origin.y - _letterPadding / 2;
            def.validDefinition = true;

            // Row wrap: with the pen at x = 500, a 20-pixel glyph would end at 520 > 512, so it
            // starts a new row at x = 0.
            if (_currentPageOrigX + glyphWidth > CacheTextureWidth) {
                _currentPageOrigY += _commonLineHeight;
                _currentPageOrigX = 0;
                if (_currentPageOrigY + _commonLineHeight >= CacheTextureHeight) {
                    // Setting y to the page height forces the page change just below.
                    _currentPageOrigY = CacheTextureHeight;  // finish the page below
                }
            }
            // Glyphs may be taller than the line height (margins, outlines): never write below the page.
            if (_currentPageOrigY + bitmapHeight + extra > CacheTextureHeight) {
                // Before the page changes, its rows from startY to the bottom are uploaded. The
                // copy is then zeroed, so the new page texture starts blank.
                uploadRows(startY, CacheTextureHeight);
                _currentPageOrigY = 0;
                _currentPageOrigX = 0;
                std::fill(_currentPageData.begin(), _currentPageData.end(), 0);
                ++_currentPage;
                startNewPage();
                startY = 0;
            }
            _fontFreeType->renderCharAt(_currentPageData.data(), static_cast<int>(_currentPageOrigX),
                                        static_cast<int>(_currentPageOrigY), bitmap.data(), bitmapWidth, bitmapHeight);
            def.U = _currentPageOrigX;
            def.V = _currentPageOrigY;
            def.textureID = _currentPage;
            def.width = glyphWidth;
            def.height = glyphHeight;
            // A 1-pixel gap is left between neighbouring glyphs.
            _currentPageOrigX += glyphWidth + 1;

            // The page position and size are kept in points, so with a scale of 2 a glyph at pixel
            // x = 100 gets U = 50.
            def.U /= scale;
            def.V /= scale;
            def.width /= scale;
            def.height /= scale;
        }
        _fontLetterDefinitions[code] = def;
        added = true;
    }
    if (added) {
        // Uploads from startY through the bottom of the current row, clamped to 512. Rows above
        // startY were already sent.
        uploadRows(startY, static_cast<int>(_currentPageOrigY + _commonLineHeight));
    }
    return true;
}

}  // namespace ge
