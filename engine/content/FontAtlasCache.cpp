/*
 * Keeps one process-wide map from key text to atlas. Each getter builds a key from the font source
 * and parameters. A hit is retained again for the caller; a miss creates the font, asks it for an
 * atlas and stores that atlas under the key. The map holds no reference of its own, so every
 * getter call must be matched by releaseFontAtlas.
 */
#include "content/FontAtlasCache.h"

#include "content/FontAtlas.h"
#include "content/FontCharMap.h"
#include "content/FontFNT.h"
#include "content/FontFreeType.h"
#include "foundation/DirectorServices.h"
#include "renderer/Texture2D.h"

#include <cstdio>

namespace ge {

std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap() {
    static std::unordered_map<std::string, FontAtlas*> map;
    return map;
}

FontAtlas* FontAtlasCache::cached(const std::string& key) {
    auto& map = atlasMap();
    auto it = map.find(key);
    if (it == map.end()) {
        return nullptr;
    }
    // Each hit adds one reference owned by the caller.
    it->second->retain();
    return it->second;
}

FontAtlas* FontAtlasCache::made(const std::string& key, Font* font) {
    if (font == nullptr) {
        return nullptr;
    }
    FontAtlas* atlas = font->createFontAtlas();
    // A failed atlas is not stored, so the next request tries again.
    if (atlas != nullptr) {
        atlasMap()[key] = atlas;
    }
    return atlas;
}

std::string FontAtlasCache::buildAtlasKey(const std::string& fontFileName, int size, GlyphCollection glyphs,
                                          bool distanceField) {
    // For example, "a.ttf" at size 24 with DYNAMIC gives "a.ttf_DYNAMIC_24", and with a distance
    // field "a.ttf_DYNAMIC_df24".
    std::string key = fontFileName;
    switch (glyphs) {
        case GlyphCollection::DYNAMIC:
            key += "_DYNAMIC_";
            break;
        case GlyphCollection::NEHE:
            key += "_NEHE_";
            break;
        case GlyphCollection::ASCII:
            key += "_ASCII_";
            break;
        case GlyphCollection::CUSTOM:
            key += "_CUSTOM_";
            break;
    }
    if (distanceField) {
        key += "df";
    }
    key += std::to_string(size);
    return key;
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig& config) {
    // A distance field is used only without an outline. Its size is fixed at 50 / scale (25 at
    // scale 2), so every requested size shares one atlas.
    const bool useDistanceField = config.distanceFieldEnabled && config.outlineSize < 1;
    int fontSize = config.fontSize;
    if (useDistanceField) {
        fontSize = static_cast<int>(50 / DirectorServices::get()->getContentScaleFactor());
    }
    // The outline size is appended, for example "a.ttf_DYNAMIC_24_outline_0".
    const std::string key = buildAtlasKey(config.fontFilePath, fontSize, GlyphCollection::DYNAMIC, useDistanceField) +
                            "_outline_" + std::to_string(config.outlineSize);
    if (FontAtlas* atlas = cached(key)) {
        return atlas;
    }
    return made(key, FontFreeType::create(config.fontFilePath, fontSize, config.glyphs, config.customGlyphs,
                                          useDistanceField, config.outlineSize));
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset) {
    const std::string key = buildAtlasKey(fontFileName, 0, GlyphCollection::CUSTOM, false);
    if (FontAtlas* atlas = cached(key)) {
        return atlas;
    }
    return made(key, FontFNT::create(fontFileName, imageOffset));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& plistFile) {
    const std::string key = buildAtlasKey(plistFile, 0, GlyphCollection::CUSTOM, false);
    if (FontAtlas* atlas = cached(key)) {
        return atlas;
    }
    return made(key, FontCharMap::create(plistFile));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    if (texture == nullptr) {
        return nullptr;
    }
    char name[256];
    // The texture's GL name identifies it in the key.
    std::snprintf(name, sizeof(name), "name:%u_%d_%d_%d", texture->getName(), itemWidth, itemHeight, startCharMap);
    const std::string key = buildAtlasKey(name, 0, GlyphCollection::CUSTOM, false);
    if (FontAtlas* atlas = cached(key)) {
        return atlas;
    }
    return made(key, FontCharMap::create(texture, itemWidth, itemHeight, startCharMap));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                               int startCharMap) {
    // The key text is cut to 249 characters.
    char name[250];
    std::snprintf(name, sizeof(name), "name:%s_%d_%d_%d", charMapFile.c_str(), itemWidth, itemHeight, startCharMap);
    const std::string key = buildAtlasKey(name, 0, GlyphCollection::CUSTOM, false);
    if (FontAtlas* atlas = cached(key)) {
        return atlas;
    }
    return made(key, FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap));
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
    if (atlas == nullptr) {
        return false;
    }
    auto& map = atlasMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second == atlas) {
            // A count of 1 means this release destroys the atlas, so its entry is erased first to
            // leave no dangling pointer in the map.
            if (atlas->getReferenceCount() == 1) {
                map.erase(it);
            }
            atlas->release();
            return true;
        }
    }
    return false;
}

}  // namespace ge
