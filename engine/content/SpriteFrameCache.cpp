/*
 * Loads sprite-sheet property lists into a map from name to frame plus a map from alias to frame
 * name. readSheet locates and checks a sheet and works out its image path, the caller loads that
 * image through the texture cache, and addFrames turns each frame dictionary into a SpriteFrame
 * with readFrame, which knows formats 0 to 3. A sheet's name enters _loadedFileNames only after
 * its texture loaded and its frames were added, so a failed load can be retried. The singleton
 * lives in a file-level pointer created by the first getInstance.
 */
#include "content/SpriteFrameCache.h"

#include "content/SpriteFrame.h"
#include "foundation/DirectorServices.h"
#include "foundation/GeometryText.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <cstdlib>
#include <new>

namespace ge {

namespace {

// Singleton storage: null until getInstance succeeds, and null again after destroyInstance.
SpriteFrameCache* instance = nullptr;

// The value under the key; an absent key reads as none (0, false, "").
const Value& entry(const ValueMap& map, const char* key) {
    auto found = map.find(key);
    // Value::Null is shared storage, so the returned reference stays valid for absent keys too.
    return found == map.end() ? Value::Null : found->second;
}

bool isMap(const Value& value) {
    return value.getType() == Value::Type::MAP;
}

// The pixel values of one frame dictionary in the given sheet format.
struct FrameValues {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

// Each case reads the pixel values under that format's keys: format 0 keeps separate numbers,
// formats 1 and 2 keep geometry strings parsed by the foundation helpers, and only formats 2 and 3
// carry a rotation flag. Any other format yields zero values; checkSheet keeps such sheets out.
FrameValues readFrame(const ValueMap& frame, int format) {
    FrameValues v;
    switch (format) {
        case 0:
            v.rect = Rect(entry(frame, "x").asFloat(), entry(frame, "y").asFloat(), entry(frame, "width").asFloat(),
                          entry(frame, "height").asFloat());
            v.offset = Vec2(entry(frame, "offsetX").asFloat(), entry(frame, "offsetY").asFloat());
            // Some tools wrote negative original sizes; only the magnitude is meant.
            v.originalSize = Size(static_cast<float>(std::abs(entry(frame, "originalWidth").asInt())),
                                  static_cast<float>(std::abs(entry(frame, "originalHeight").asInt())));
            break;
        case 1:
        case 2:
            v.rect = rectFromString(entry(frame, "frame").asString());
            if (format == 2) v.rotated = entry(frame, "rotated").asBool();
            v.offset = vec2FromString(entry(frame, "offset").asString());
            v.originalSize = sizeFromString(entry(frame, "sourceSize").asString());
            break;
        case 3: {
            Size spriteSize = sizeFromString(entry(frame, "spriteSize").asString());
            Rect textureRect = rectFromString(entry(frame, "textureRect").asString());
            // The rect's origin comes from textureRect but its size from spriteSize; textureRect's
            // own size is not read.
            v.rect = Rect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height);
            v.offset = vec2FromString(entry(frame, "spriteOffset").asString());
            v.originalSize = sizeFromString(entry(frame, "spriteSourceSize").asString());
            v.rotated = entry(frame, "textureRotated").asBool();
            break;
        }
        default:
            break;
    }
    return v;
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    // A failed init leaves the pointer null, so the next call tries again.
    if (!instance) {
        instance = new (std::nothrow) SpriteFrameCache();
        if (instance && !instance->init()) {
            instance->release();
            instance = nullptr;
        }
    }
    return instance;
}

void SpriteFrameCache::destroyInstance() {
    // The pointer is cleared before the release, so a getInstance made during the release builds a
    // new cache rather than returning the one going away.
    SpriteFrameCache* old = instance;
    instance = nullptr;
    if (old) old->release();
}

SpriteFrameCache::~SpriteFrameCache() = default;

bool SpriteFrameCache::init() {
    _spriteFrames.reserve(20);
    _spriteFramesAliases.reserve(20);
    _loadedFileNames.clear();
    return true;
}

bool SpriteFrameCache::checkSheet(const ValueMap& dictionary, const std::string& sheetName) {
    if (!isMap(entry(dictionary, "frames"))) {
        log("SpriteFrameCache: sheet %s: no \"frames\" dictionary", sheetName.c_str());
        return false;
    }
    const Value& metadata = entry(dictionary, "metadata");
    // Metadata is optional: absent means format 0, but present and not a dictionary rejects the
    // sheet.
    if (!metadata.isNull() && !isMap(metadata)) {
        log("SpriteFrameCache: sheet %s: \"metadata\" is not a dictionary", sheetName.c_str());
        return false;
    }
    // Example: metadata {format: 2} passes; format 5 or -1 is rejected. Every path into addFrames
    // runs this check first, so addFrames and readFrame see only 0 to 3.
    int format = isMap(metadata) ? entry(metadata.asValueMap(), "format").asInt() : 0;
    if (format < 0 || format > 3) {
        log("SpriteFrameCache: sheet %s: unsupported format %d", sheetName.c_str(), format);
        return false;
    }
    return true;
}

bool SpriteFrameCache::readSheet(const std::string& plist, ValueMap& dictionary, std::string& texturePath) const {
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty()) {
        log("SpriteFrameCache: sheet %s: not found", plist.c_str());
        return false;
    }
    // A sheet already loaded stops here, before its file is read again.
    if (_loadedFileNames.count(plist)) return false;

    dictionary = files->getValueMapFromFile(fullPath);
    // A sheet that cannot be read is left unloaded (and not remembered) before its image is touched.
    if (!checkSheet(dictionary, plist)) return false;

    texturePath.clear();
    const Value& metadata = entry(dictionary, "metadata");
    if (isMap(metadata)) texturePath = entry(metadata.asValueMap(), "textureFileName").asString();
    if (!texturePath.empty()) {
        // A named image is resolved relative to the sheet's own location.
        texturePath = files->fullPathFromRelativeFile(texturePath, plist);
    } else {
        // The sheet's own name with ".png" in place of its extension.
        const size_t dot = plist.find_last_of('.');
        const size_t slash = plist.find_last_of('/');
        // Example: "ui/hud.plist" gives "ui/hud.png"; "ui.v2/hud", whose only dot lies before the
        // last slash, and "hud", with no dot, are rejected.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
            log("SpriteFrameCache: sheet %s: no image named and no extension to replace", plist.c_str());
            return false;
        }
        texturePath = plist.substr(0, dot) + ".png";
    }
    return true;
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    ValueMap dictionary;
    std::string texturePath;
    // readSheet only reads; nothing is recorded until the texture has loaded.
    if (!readSheet(plist, dictionary, texturePath)) return;
    TextureCache* textures = DirectorServices::get()->getTextureCache();
    Texture2D* texture = textures ? textures->addImage(texturePath) : nullptr;
    if (!texture) return;
    addFrames(dictionary, texture, plist);
    _loadedFileNames.insert(plist);
}

void SpriteFrameCache::addSpriteFramesWithFiles(const std::vector<std::string>& plists) {
    struct Sheet {
        std::string plist;
        ValueMap dictionary;
        std::string texturePath;
    };
    std::vector<Sheet> sheets;
    std::vector<std::string> images;
    // Sheets that readSheet rejects go into neither vector, so sheets and images stay paired index
    // by index, and loaded is read with that same index.
    for (const std::string& plist : plists) {
        Sheet sheet{plist, {}, {}};
        if (!readSheet(plist, sheet.dictionary, sheet.texturePath)) continue;
        images.push_back(sheet.texturePath);
        sheets.push_back(std::move(sheet));
    }
    TextureCache* textures = DirectorServices::get()->getTextureCache();
    if (!textures) return;
    const std::vector<Texture2D*> loaded = textures->addImages(images);
    for (size_t i = 0; i < sheets.size(); ++i) {
        // A sheet named twice is loaded once, as one call after the other would.
        if (!loaded[i] || _loadedFileNames.count(sheets[i].plist)) continue;
        addFrames(sheets[i].dictionary, loaded[i], sheets[i].plist);
        _loadedFileNames.insert(sheets[i].plist);
    }
}

void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture) {
    // Dictionary sheets are not recorded by name, so the same dictionary can be added again;
    // addFrames then skips every frame it already holds.
    if (!checkSheet(dictionary, "(dictionary)")) return;
    addFrames(dictionary, texture, "(dictionary)");
}

void SpriteFrameCache::addFrames(const ValueMap& dictionary, Texture2D* texture, const std::string& sheetName) {
    const ValueMap& frames = entry(dictionary, "frames").asValueMap();
    const Value& metadata = entry(dictionary, "metadata");
    const int format = isMap(metadata) ? entry(metadata.asValueMap(), "format").asInt() : 0;

    for (const auto& [name, value] : frames) {
        // The first sheet that names a frame keeps it, aliases included.
        if (_spriteFrames.at(name)) continue;
        if (!isMap(value)) {
            log("SpriteFrameCache: sheet %s: frame %s is not a dictionary", sheetName.c_str(), name.c_str());
            continue;
        }
        const ValueMap& frameDict = value.asValueMap();
        if (format == 3) {
            const Value& aliases = entry(frameDict, "aliases");
            if (aliases.getType() == Value::Type::VECTOR) {
                for (const Value& alias : aliases.asValueVector()) {
                    const std::string aliasName = alias.asString();
                    // Unlike frame names, a later alias of the same spelling overwrites the
                    // earlier one; empty alias strings are dropped. Aliases are read only in
                    // format 3.
                    if (!aliasName.empty()) _spriteFramesAliases[aliasName] = Value(name);
                }
            } else if (!aliases.isNull()) {
                log("SpriteFrameCache: sheet %s: aliases of %s are not a list", sheetName.c_str(), name.c_str());
            }
        }
        const FrameValues v = readFrame(frameDict, format);
        SpriteFrame* frame = SpriteFrame::createWithTexture(texture, v.rect, v.rotated, v.offset, v.originalSize);
        // A frame that cannot be allocated is left out without a log.
        if (frame) _spriteFrames.insert(name, frame);
    }
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    // A frame name shadows an alias with the same spelling. Aliases resolve one level only: an
    // alias whose frame is missing yields null.
    if (SpriteFrame* frame = _spriteFrames.at(name)) return frame;
    auto alias = _spriteFramesAliases.find(name);
    if (alias == _spriteFramesAliases.end()) return nullptr;
    const std::string frameName = alias->second.asString();
    return frameName.empty() ? nullptr : _spriteFrames.at(frameName);
}

}  // namespace ge
