/*
 * Renders TrueType glyphs through one process-wide FreeType library, which starts lazily and can
 * be shut down and started again. Each font reads its face from font-file bytes kept in a shared,
 * reference-counted cache keyed by file name, because the face reads those bytes for as long as it
 * lives. A generation counter goes up on every library start, which lets a font tell whether its
 * face still belongs to the running library. When it does not, liveFace returns null and every
 * query gives zero or false. getGlyphBitmap produces plain coverage, or with an outline a
 * two-byte-per-pixel blend of stroked border and glyph. renderCharAt copies that, or a distance
 * map of it, into a 512 x 512 page.
 */
#include "content/FontFreeType.h"

#include "content/DistanceMap.h"
#include "content/FontAtlas.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/UTFConversion.h"
#include "platform/FileUtils.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cstring>
#include <new>

namespace ge {

namespace {

// Null until getFTLibrary succeeds, and null again after shutdownFreeType.
FT_Library s_library = nullptr;
bool s_freeTypeInitialized = false;
// Counts library starts, so a font made before a shutdown never touches its freed face.
unsigned s_libraryGeneration = 0;

FT_Library getFTLibrary() {
    // The library starts on first use. A failed start leaves the flag false, so the next call
    // tries again.
    if (!s_freeTypeInitialized) {
        if (FT_Init_FreeType(&s_library) != 0) {
            log("FontFreeType: init: FreeType cannot be started");
            s_library = nullptr;
            return nullptr;
        }
        s_freeTypeInitialized = true;
        // Each start gets a new generation, so fonts made under an earlier generation see their
        // faces as gone.
        ++s_libraryGeneration;
    }
    return s_library;
}

// Copies a rendered glyph-slot bitmap into a tight 8-bit coverage buffer.
bool copySlotBitmap(const FT_Bitmap& src, std::vector<unsigned char>& out) {
    const unsigned width = src.width;
    const unsigned rows = src.rows;
    // Output rows are packed at exactly width bytes, whatever the source pitch.
    out.assign(static_cast<size_t>(width) * rows, 0);
    const int pitch = src.pitch;
    for (unsigned r = 0; r < rows; ++r) {
        // A negative pitch means the rows run bottom-up in memory.
        const unsigned char* row = pitch >= 0 ? src.buffer + static_cast<size_t>(r) * pitch
                                              : src.buffer + static_cast<ptrdiff_t>(rows - 1 - r) * -pitch;
        unsigned char* dst = out.data() + static_cast<size_t>(r) * width;
        if (src.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(dst, row, width);
        } else if (src.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (unsigned c = 0; c < width; ++c) {
                // Monochrome rows hold one bit per pixel, most significant bit first. Pixel 10
                // reads byte 1 with mask 0x20, and a set bit becomes full coverage 255.
                dst[c] = (row[c >> 3] & (0x80 >> (c & 7))) != 0 ? 255 : 0;
            }
        } else {
            // Any other pixel mode is refused, and the caller clears the partly filled buffer.
            return false;
        }
    }
    return true;
}

}  // namespace

std::unordered_map<std::string, FontFreeType::FontData>& FontFreeType::fontDataCache() {
    // The key is the font name exactly as given, so two spellings of one path each load their own
    // copy of the bytes.
    static std::unordered_map<std::string, FontData> cache;
    return cache;
}

FontFreeType* FontFreeType::create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceFieldEnabled, int outline) {
    auto* font = new (std::nothrow) FontFreeType(distanceFieldEnabled, outline);
    if (font == nullptr) {
        return nullptr;
    }
    // The glyph collection is set before the face loads, and createFontAtlas reads it later.
    font->setCurrentGlyphCollection(glyphs, customGlyphs);
    if (!font->createFontObject(fontName, fontSize)) {
        // A failed load deletes the font directly, and the destructor gives back any font-data
        // reference that was already taken.
        delete font;
        return nullptr;
    }
    return font;
}

void FontFreeType::shutdownFreeType() {
    if (s_freeTypeInitialized) {
        // Faces go away with the library, which is why each font checks the generation before it
        // touches its face.
        FT_Done_FreeType(s_library);
        s_library = nullptr;
        s_freeTypeInitialized = false;
    }
}

FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline) : _distanceFieldEnabled(distanceFieldEnabled) {
    if (outline > 0) {
        // The outline width is scaled to pixels: an outline of 2 at scale 1.5 gives 3.
        _outlineSize = outline * DirectorServices::get()->getContentScaleFactor();
    }
}

FontFreeType::~FontFreeType() {
    // The face belongs to the library: after a shutdown it is already gone.
    if (s_freeTypeInitialized && _libraryGeneration == s_libraryGeneration) {
        if (_fontRef != nullptr) {
            FT_Done_Face(_fontRef);
        }
    }
    // The face is freed before the font bytes can be dropped, because the face reads from those
    // bytes until FT_Done_Face.
    if (_holdsFontData) {
        auto& cache = fontDataCache();
        auto it = cache.find(_fontName);
        // The bytes leave the cache only with their last user.
        if (it != cache.end() && --it->second.referenceCount <= 0) {
            cache.erase(it);
        }
    }
}

bool FontFreeType::createFontObject(const std::string& fontName, int fontSize) {
    _fontName = fontName;
    auto& cache = fontDataCache();
    auto it = cache.find(fontName);
    // The first font for a file reads it once, and later fonts share the same bytes.
    if (it == cache.end()) {
        Data data = FileUtils::getInstance()->getDataFromFile(fontName);
        if (data.isNull()) {
            log("FontFreeType: load %s: the font file is missing or empty", fontName.c_str());
            return false;
        }
        it = cache.emplace(fontName, FontData{}).first;
        it->second.data = std::move(data);
    }
    // The reference is counted and flagged before any step that can fail, so the destructor gives
    // it back on every failure path below.
    ++it->second.referenceCount;
    _holdsFontData = true;

    FT_Library library = getFTLibrary();
    if (library == nullptr) {
        return false;
    }
    _libraryGeneration = s_libraryGeneration;
    FT_Face face = nullptr;
    // FreeType reads the face from this memory without copying it, so the cached bytes must
    // outlive the face.
    if (FT_New_Memory_Face(library, it->second.data.getBytes(), static_cast<FT_Long>(it->second.data.getSize()), 0,
                           &face) != 0) {
        log("FontFreeType: load %s: not a readable font face", fontName.c_str());
        return false;
    }
    // The face is stored before the remaining checks so that the destructor frees it even when
    // those checks fail.
    _fontRef = face;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        log("FontFreeType: load %s: the face has no Unicode character map", fontName.c_str());
        return false;
    }
    // Sizes are 26.6 fixed point. 12 points at scale 2 gives 12 * 64 * 2 = 1536, which is 24
    // pixels, because at 72 dpi a point is one pixel.
    const auto size = static_cast<FT_F26Dot6>(fontSize * 64 * DirectorServices::get()->getContentScaleFactor());
    if (FT_Set_Char_Size(face, size, size, 72, 72) != 0) {
        log("FontFreeType: load %s: size %d cannot be set", fontName.c_str(), fontSize);
        return false;
    }
    return true;
}

FT_FaceRec_* FontFreeType::liveFace() const {
    return s_freeTypeInitialized && _libraryGeneration == s_libraryGeneration ? _fontRef : nullptr;
}

FontAtlas* FontFreeType::createFontAtlas() {
    auto* atlas = new (std::nothrow) FontAtlas(*this);
    // Only non-dynamic collections are rendered up front, from their UTF-8 glyph string converted
    // to UTF-16. A failed conversion leaves the atlas without preloaded letters.
    if (atlas != nullptr && _usedGlyphs != GlyphCollection::DYNAMIC) {
        const char* glyphs = getCurrentGlyphCollection();
        std::u16string utf16;
        if (glyphs != nullptr && UTF8ToUTF16(glyphs, utf16)) {
            atlas->prepareLetterDefinitions(utf16);
        }
    }
    // Drops the reference that create returned the font with.
    release();
    return atlas;
}

int* FontFreeType::getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const {
    FT_Face face = liveFace();
    // With no live face, or with empty text, no array is made and outNumLetters keeps its old
    // value.
    if (face == nullptr || text.empty()) {
        return nullptr;
    }
    outNumLetters = static_cast<int>(text.size());
    int* sizes = new (std::nothrow) int[text.size()]();
    if (sizes == nullptr) {
        return nullptr;
    }
    if (FT_HAS_KERNING(face)) {
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            // Entry i + 1 holds the kerning applied before letter i + 1, so entry 0 stays 0. A
            // face without kerning data gives all zeros.
            sizes[i + 1] = getHorizontalKerningForChars(text[i], text[i + 1]);
        }
    }
    return sizes;
}

int FontFreeType::getHorizontalKerningForChars(uint16_t firstChar, uint16_t secondChar) const {
    FT_Face face = liveFace();
    if (face == nullptr) {
        return 0;
    }
    const FT_UInt first = FT_Get_Char_Index(face, firstChar);
    const FT_UInt second = FT_Get_Char_Index(face, secondChar);
    // Glyph index 0 is FreeType's missing glyph, and no kerning pair can involve it.
    if (first == 0 || second == 0) {
        return 0;
    }
    FT_Vector kerning;
    if (FT_Get_Kerning(face, first, second, FT_KERNING_DEFAULT, &kerning) != 0) {
        return 0;
    }
    // Kerning comes in 26.6 pixel units, so -192 becomes -3 pixels.
    return static_cast<int>(kerning.x >> 6);
}

int FontFreeType::getFontMaxHeight() const {
    FT_Face face = liveFace();
    // Uses the size metrics, with the 6 fraction bits dropped to give whole pixels.
    return face == nullptr ? 0 : static_cast<int>(face->size->metrics.height >> 6);
}

int FontFreeType::getFontAscender() const {
    FT_Face face = liveFace();
    return face == nullptr ? 0 : static_cast<int>(face->size->metrics.ascender >> 6);
}

bool FontFreeType::getGlyphBitmap(uint16_t theChar, std::vector<unsigned char>& bitmap, long& outWidth, long& outHeight,
                                  Rect& outRect, int& xAdvance) {
    FT_Face face = liveFace();
    // All outputs are reset first, so every false return leaves zero sizes and an empty bitmap.
    // Only the advance can be set, when the glyph loads but draws nothing.
    outRect.size.width = outRect.size.height = 0;
    xAdvance = 0;
    outWidth = outHeight = 0;
    bitmap.clear();
    if (face == nullptr) {
        return false;
    }
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, theChar);
    if (glyphIndex == 0) {
        return false;
    }
    FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT;
    if (_distanceFieldEnabled) {
        flags |= FT_LOAD_NO_HINTING;
    }
    if (FT_Load_Glyph(face, glyphIndex, flags) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    // The advance comes from the 26.6 metrics: 640 becomes 10 pixels.
    xAdvance = static_cast<int>(slot->metrics.horiAdvance >> 6);
    if (slot->bitmap.buffer == nullptr || slot->bitmap.width == 0 || slot->bitmap.rows == 0) {
        return false;
    }
    // The box of the rendered pixels: the metric box cut to whole pixels can be a pixel or two
    // narrower, which would clip anti-aliased edges and let neighbours overwrite them on the page.
    outRect.origin.x = static_cast<float>(slot->bitmap_left);
    // bitmap_top counts up from the baseline, so negating it gives the top edge with y growing
    // downward.
    outRect.origin.y = static_cast<float>(-slot->bitmap_top);
    outRect.size.width = static_cast<float>(slot->bitmap.width);
    outRect.size.height = static_cast<float>(slot->bitmap.rows);
    if (!copySlotBitmap(slot->bitmap, bitmap)) {
        log("FontFreeType: glyph %u of %s: unsupported pixel mode %d", static_cast<unsigned>(theChar),
            _fontName.c_str(), static_cast<int>(slot->bitmap.pixel_mode));
        bitmap.clear();
        return false;
    }
    long bitmapWidth = static_cast<long>(slot->bitmap.width);
    long bitmapHeight = static_cast<long>(slot->bitmap.rows);

    if (_outlineSize > 0) {
        std::vector<unsigned char> outline;
        long box[4] = {0, 0, 0, 0};
        if (!getGlyphBitmapWithOutline(theChar, outline, box)) {
            bitmap.clear();
            outRect.size.width = outRect.size.height = 0;
            xAdvance = 0;
            return false;
        }
        // The border box is grid-fitted, so the shift is exact: a span from 0 to 896 is 14 pixels.
        const long outlineWidth = (box[2] - box[0]) >> 6;
        const long outlineHeight = (box[3] - box[1]) >> 6;
        const long blendWidth = std::max(outlineWidth, bitmapWidth);
        const long blendHeight = std::max(outlineHeight, bitmapHeight);
        // Two bytes per pixel: the even byte holds the border and the odd byte holds the glyph
        // coverage.
        std::vector<unsigned char> blend(static_cast<size_t>(blendWidth) * blendHeight * 2, 0);

        // Both images are centred in the larger box, and halving rounds down. A 14 x 18 border
        // around a 10 x 14 glyph places the glyph at (2, 2).
        long px = (blendWidth - outlineWidth) / 2;
        long py = (blendHeight - outlineHeight) / 2;
        for (long x = 0; x < outlineWidth; ++x) {
            for (long y = 0; y < outlineHeight; ++y) {
                const long index = px + x + (py + y) * blendWidth;
                blend[2 * index] = outline[x + y * outlineWidth];
            }
        }
        px = (blendWidth - bitmapWidth) / 2;
        py = (blendHeight - bitmapHeight) / 2;
        for (long x = 0; x < bitmapWidth; ++x) {
            for (long y = 0; y < bitmapHeight; ++y) {
                const long index = px + x + (py + y) * blendWidth;
                blend[2 * index + 1] = bitmap[x + y * bitmapWidth];
            }
        }
        // The pen moves one outline width further on each side, so an outline of 3 adds 6.
        xAdvance += static_cast<int>(2 * _outlineSize);
        outRect.size.width = static_cast<float>(blendWidth);
        outRect.size.height = static_cast<float>(blendHeight);
        bitmapWidth = blendWidth;
        bitmapHeight = blendHeight;
        bitmap.swap(blend);
    }
    outWidth = bitmapWidth;
    outHeight = bitmapHeight;
    return true;
}

bool FontFreeType::getGlyphBitmapWithOutline(uint16_t theChar, std::vector<unsigned char>& bitmap, long box[4]) {
    FT_Face face = liveFace();
    bitmap.clear();
    if (face == nullptr || _outlineSize <= 0 || FT_Load_Char(face, theChar, FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    // A stroker per glyph: the library does not free strokers when it shuts down, so one kept
    // by a font that outlives the library would leak.
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(getFTLibrary(), &stroker) != 0) {
        return false;
    }
    // The stroke radius is in 26.6 units, with round caps and joins. Round joins ignore the miter
    // limit of 0.
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(_outlineSize * 64), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
        FT_Stroker_Done(stroker);
        return false;
    }
    bool ok = false;
    // Only the outer border is stroked (inside 0), and it replaces the glyph in place (destroy 1).
    // A result that is not an outline is treated as a failure.
    if (FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        FT_BBox bbox;
        // The box is grid-fitted, so its edges fall on whole pixels and the width and rows below
        // are exact.
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
        const long width = (bbox.xMax - bbox.xMin) >> 6;
        const long rows = (bbox.yMax - bbox.yMin) >> 6;
        box[0] = bbox.xMin;
        box[1] = bbox.yMin;
        box[2] = bbox.xMax;
        box[3] = bbox.yMax;
        // Negative spans are clamped to zero. An empty box still counts as success, with an empty
        // bitmap.
        bitmap.assign(static_cast<size_t>(std::max(0L, width)) * std::max(0L, rows), 0);
        ok = true;
        if (width > 0 && rows > 0) {
            FT_Bitmap target;
            FT_Bitmap_Init(&target);
            target.buffer = bitmap.data();
            target.width = static_cast<unsigned>(width);
            target.rows = static_cast<unsigned>(rows);
            // The pitch equals the width, so rows are packed the same way as in the buffers from
            // copySlotBitmap.
            target.pitch = static_cast<int>(width);
            target.num_grays = 256;
            target.pixel_mode = FT_PIXEL_MODE_GRAY;

            FT_Raster_Params params;
            std::memset(&params, 0, sizeof(params));
            params.source = outline;
            params.target = &target;
            params.flags = FT_RASTER_FLAG_AA;
            // Moves the outline so that its box's lower-left corner lands on the bitmap origin,
            // which brings the whole border inside the target.
            FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
            // Draws anti-aliased coverage straight into the vector's storage through target.
            ok = FT_Outline_Render(getFTLibrary(), outline, &params) == 0;
        }
    }
    // Both the glyph and the stroker are freed on every path after they are created.
    FT_Done_Glyph(glyph);
    FT_Stroker_Done(stroker);
    return ok;
}

void FontFreeType::renderCharAt(unsigned char* dest, int posX, int posY, const unsigned char* bitmap, long bitmapWidth,
                                long bitmapHeight) const {
    constexpr long kPage = 512;
    // A position off the page, or a missing buffer, writes nothing.
    if (dest == nullptr || bitmap == nullptr || posX < 0 || posY < 0 || posX >= kPage || posY >= kPage) {
        return;
    }
    if (_distanceFieldEnabled) {
        const std::vector<unsigned char> map =
            makeDistanceMap(bitmap, static_cast<int>(bitmapWidth), static_cast<int>(bitmapHeight));
        // The distance map is the bitmap with DistanceMapSpread extra pixels on each side, so 10 x
        // 14 becomes 16 x 20.
        const long mapWidth = bitmapWidth + 2 * DistanceMapSpread;
        const long mapHeight = bitmapHeight + 2 * DistanceMapSpread;
        // Clips at the page edge: a 20-wide map at x 500 keeps 12 columns, while source rows still
        // step by the full width.
        const long cols = std::min(mapWidth, kPage - posX);
        const long rows = std::min(mapHeight, kPage - posY);
        for (long y = 0; y < rows; ++y) {
            std::memcpy(dest + (posY + y) * kPage + posX, map.data() + y * mapWidth, cols);
        }
    } else if (_outlineSize <= 0) {
        const long cols = std::min(bitmapWidth, kPage - posX);
        const long rows = std::min(bitmapHeight, kPage - posY);
        for (long y = 0; y < rows; ++y) {
            std::memcpy(dest + (posY + y) * kPage + posX, bitmap + y * bitmapWidth, cols);
        }
    } else {
        const long cols = std::min(bitmapWidth, kPage - posX);
        const long rows = std::min(bitmapHeight, kPage - posY);
        for (long y = 0; y < rows; ++y) {
            // On a two-channel page the offsets and the row length all double, because each pixel
            // holds a border byte and then a glyph byte.
            std::memcpy(dest + 2 * ((posY + y) * kPage + posX), bitmap + 2 * y * bitmapWidth, 2 * cols);
        }
    }
}

}  // namespace ge
