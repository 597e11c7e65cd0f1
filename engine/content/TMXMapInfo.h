#pragma once

#include "content/TMXLayerInfo.h"
#include "content/TMXObjectGroup.h"
#include "content/TMXTileFlags.h"
#include "content/TMXTilesetInfo.h"
#include "foundation/Ref.h"
#include "foundation/Size.h"
#include "foundation/Value.h"
#include "foundation/Vector.h"
#include "platform/SAXParser.h"

#include <cstddef>
#include <string>

namespace ge {

// How a layer's tile data is written (bits of TMXMapInfo::getLayerAttribs).
constexpr int kTMXLayerAttribNone = 1;
constexpr int kTMXLayerAttribBase64 = 2;
constexpr int kTMXLayerAttribGzip = 4;
constexpr int kTMXLayerAttribZlib = 8;

// Which element the next "property" belongs to.
constexpr int kTMXPropertyNone = 0;
constexpr int kTMXPropertyMap = 1;
constexpr int kTMXPropertyLayer = 2;
constexpr int kTMXPropertyObjectGroup = 3;
constexpr int kTMXPropertyObject = 4;
constexpr int kTMXPropertyTile = 5;

// Largest number of cells a layer may have: far beyond any real map, small
// enough that a bogus size cannot ask for gigabytes.
constexpr int kTMXMaxLayerCells = 1 << 24;

// Reads a TMX tile-map file into a plain description: sizes, orientation,
// tilesets, layers with their GID arrays, object groups and properties. The
// document arrives as SAX events; the reader keeps a small state machine
// between them. A file that cannot be used (corrupt or mis-sized layer data,
// unsupported encodings, elements outside their parents, absurd sizes) fails the
// whole read with one log line.
class TMXMapInfo : public Ref, public SAXDelegator {
  public:
    // Null when the file is missing or cannot be read as a map.
    static TMXMapInfo* create(const std::string& tmxFile);

    ~TMXMapInfo() override;

    bool initWithTMXFile(const std::string& tmxFile);
    // Parses one file with this object as delegate (also used for external
    // tileset files); false when it cannot be read or the read failed.
    bool parseXMLFile(const std::string& xmlFilename);

    void startElement(void* context, const char* name, const char** attributes) override;
    void endElement(void* context, const char* name) override;
    void textHandler(void* context, const char* text, std::size_t length) override;

    int getOrientation() const { return _orientation; }
    const Size& getMapSize() const { return _mapSize; }
    const Size& getTileSize() const { return _tileSize; }
    Vector<TMXLayerInfo*>& getLayers() { return _layers; }
    Vector<TMXTilesetInfo*>& getTilesets() { return _tilesets; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    int getParentElement() const { return _parentElement; }
    int getParentGID() const { return _parentGID; }
    int getLayerAttribs() const { return _layerAttribs; }
    bool isStoringCharacters() const { return _storingCharacters; }
    ValueMap& getProperties() { return _properties; }
    ValueMapIntKey& getTileProperties() { return _tileProperties; }
    const std::string& getTMXFileName() const { return _tmxFileName; }
    const std::string& getResources() const { return _resources; }
    const std::string& getCurrentString() const { return _currentString; }

  protected:
    TMXMapInfo();
    void internalInit(const std::string& tmxFileName, const std::string& resourcePath);

  private:
    void startMap(const ValueMap& attributes);
    void startTileset(const ValueMap& attributes);
    void startTile(const ValueMap& attributes);
    void startLayer(const ValueMap& attributes);
    void startObjectGroup(const ValueMap& attributes);
    void startImage(const ValueMap& attributes);
    void startData(const ValueMap& attributes);
    void startObject(const ValueMap& attributes);
    void startProperty(const ValueMap& attributes);
    void startPoints(const ValueMap& attributes, const char* element, const char* key);
    void endData();
    void endLayer();

    // A path named by the file being read, relative to that file's folder.
    std::string pathRelativeToFile(const std::string& name) const;
    ValueMap* lastObject();
    // Logs one line naming the map file and the reason, and fails the read: every
    // later event is ignored and parseXMLFile returns false.
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int _orientation = kTMXOrientationOrthogonal;
    Size _mapSize;
    Size _tileSize;
    Vector<TMXLayerInfo*> _layers;
    Vector<TMXTilesetInfo*> _tilesets;
    Vector<TMXObjectGroup*> _objectGroups;
    int _parentElement = kTMXPropertyNone;
    int _parentGID = 0;
    int _layerAttribs = kTMXLayerAttribNone;
    bool _storingCharacters = false;
    ValueMap _properties;
    int _xmlTileIndex = 0;
    std::string _tmxFileName;
    std::string _resources;
    std::string _currentString;
    ValueMapIntKey _tileProperties;
    int _currentFirstGID = -1;
    bool _recordFirstGID = true;

    bool _failed = false;
    bool _sawMap = false;
    // Open "tileset" elements; an "image" outside them is not a tileset's.
    int _openTilesets = 0;
    // The external tileset file being read, empty while reading the map itself.
    std::string _externalTilesetFile;
};

}  // namespace ge
