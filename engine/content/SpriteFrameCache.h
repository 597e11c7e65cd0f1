#pragma once

#include "foundation/Map.h"
#include "foundation/Ref.h"
#include "foundation/Value.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace ge {

class SpriteFrame;
class Texture2D;

// Sprite frames by name, loaded from sprite sheets: a texture image and a property
// list naming every frame in it (formats 0 to 3). The first sheet that defines a
// name keeps it; a sheet is loaded once.
class SpriteFrameCache : public Ref {
  public:
    // Created on first use.
    static SpriteFrameCache* getInstance();
    // Releases the singleton, if any; a later access creates a new, empty one.
    static void destroyInstance();

    ~SpriteFrameCache() override;

    bool init();

    // Loads the sheet's frames unless a sheet of this name was loaded already. The
    // image is the sheet's "textureFileName" next to the sheet, else the sheet's name
    // with ".png" for its extension. A sheet whose image does not load is not
    // remembered, so a later call tries again.
    void addSpriteFramesWithFile(const std::string& plist);
    // The same as addSpriteFramesWithFile on each sheet in turn, with the sheets'
    // images decoded side by side on worker threads.
    void addSpriteFramesWithFiles(const std::vector<std::string>& plists);
    // Adds the frames of an already read sheet, cut from the texture.
    void addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture);

    // The frame of that name or alias; null when neither is known.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

  private:
    SpriteFrameCache() = default;

    // Reads a sheet not loaded yet and finds its image; false (logged) when it
    // is missing, loaded already or unreadable.
    bool readSheet(const std::string& plist, ValueMap& dictionary, std::string& texturePath) const;
    // Whether the sheet has the shape the loader reads; logs why not.
    static bool checkSheet(const ValueMap& dictionary, const std::string& sheetName);
    void addFrames(const ValueMap& dictionary, Texture2D* texture, const std::string& sheetName);

    Map<std::string, SpriteFrame*> _spriteFrames;
    ValueMap _spriteFramesAliases;
    std::unordered_set<std::string> _loadedFileNames;
};

}  // namespace ge
