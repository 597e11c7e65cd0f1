#pragma once

#include "content/Font.h"
#include "foundation/Vec2.h"

#include <string>
#include <unordered_map>

namespace ge {

class FontAtlas;
class Texture2D;

// How a TrueType font is to be rendered.
struct TTFConfig {
    std::string fontFilePath;
    int fontSize = 12;  // points
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;

    TTFConfig(const char* filePath = "", int size = 12, GlyphCollection glyphCollection = GlyphCollection::DYNAMIC,
              const char* customGlyphCollection = nullptr, bool useDistanceField = false, int outline = 0)
        : fontFilePath(filePath),
          fontSize(size),
          glyphs(glyphCollection),
          customGlyphs(customGlyphCollection),
          distanceFieldEnabled(useDistanceField),
          outlineSize(outline) {}
};

// Shares glyph atlases between labels. The cache holds no reference of its own: an
// atlas's reference count is the number of its users, and each lookup gives the
// caller one new reference (or null), to be given back with releaseFontAtlas.
class FontAtlasCache {
  public:
    static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    static FontAtlas* getFontAtlasCharMap(const std::string& plistFile);
    static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                          int startCharMap);

    // Gives back one reference; the atlas leaves the cache with its last user.
    static bool releaseFontAtlas(FontAtlas* atlas);

    static std::string buildAtlasKey(const std::string& fontFileName, int size, GlyphCollection glyphs,
                                     bool distanceField);

  private:
    static std::unordered_map<std::string, FontAtlas*>& atlasMap();
    static FontAtlas* cached(const std::string& key);
    // The font's new atlas, kept under the key; null for a null font or a failed atlas.
    static FontAtlas* made(const std::string& key, Font* font);
};

}  // namespace ge
