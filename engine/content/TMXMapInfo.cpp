/*
 * Reads a TMX tile map through a SAX parser that calls startElement, textHandler and endElement on
 * this object, which dispatch by element name to handlers filling the map's size and orientation,
 * tilesets, layers with their tile arrays, object groups with their objects, and properties.
 * Shared state links the callbacks: _parentElement says which element a property or tile belongs
 * to, _layerAttribs and _currentString carry a layer's encoding and base64 text from startData to
 * endData, and _currentFirstGID with _recordFirstGID carry an external tileset's firstgid into the
 * file it names. The first failure is logged once and turns every later callback into a no-op.
 */
#include "content/TMXMapInfo.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "platform/Base64.h"
#include "platform/FileUtils.h"
#include "platform/ZipUtils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace ge {

namespace {

// The attribute's value, or a null value when the element does not have it.
Value attribute(const ValueMap& attributes, const char* name) {
    // Missing attributes yield a default Value, which the typed helpers below then convert with
    // asInt, asFloat or asString.
    auto found = attributes.find(name);
    return found == attributes.end() ? Value() : found->second;
}

int intAttribute(const ValueMap& attributes, const char* name) {
    return attribute(attributes, name).asInt();
}

float floatAttribute(const ValueMap& attributes, const char* name) {
    return attribute(attributes, name).asFloat();
}

std::string textAttribute(const ValueMap& attributes, const char* name) {
    return attribute(attributes, name).asString();
}

// Truncates towards zero, saturating instead of overflowing; NaN gives 0.
int saturatingInt(double value) {
    // NaN is the only value that compares unequal to itself.
    if (!(value == value)) return 0;
    // For example 3e9 gives INT_MAX and -3e9 gives INT_MIN, where a plain cast would be undefined.
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The integer written at the start of the text: an optional sign, then digits;
// 0 when there is none. Saturates at the int range.
int leadingInt(const std::string& text) {
    // No whitespace is skipped: " 5" gives 0, "12abc" gives 12, "-7" gives -7.
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Digits stop accumulating once the value passes INT_MAX, so the long long cannot
        // overflow; "99999999999" stops at ten digits and saturates to INT_MAX.
        if (value <= INT_MAX) value = value * 10 + (text[at] - '0');
    }
    return saturatingInt(static_cast<double>(negative ? -value : value));
}

// A cell's word as written in decimal; flip bits make it exceed the int range.
std::uint32_t gidWord(const std::string& text) {
    // errno is cleared so that ERANGE reflects only this call.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull silently negates text with a leading '-', hence the explicit check; words up to
    // 4294967295 are kept, anything larger, negative or without digits gives 0.
    if (end == text.c_str() || errno == ERANGE || text.find('-') != std::string::npos || value > 0xFFFFFFFFull) {
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// Splits at every separator, as a stream read line by line would: an empty text
// gives nothing and a separator at the very end adds no empty piece.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    // For example "1,2 3,4" gives "1,2" and "3,4"; "a  b" gives "a", "" and "b"; "a " gives only
    // "a".
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// "maps/level.tmx" gives "maps/", trailing slash kept so a name can be appended; a path without
// '/' gives an empty string.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// On success the object is handed to autorelease; on any failure it is deleted here and null is
// returned.
TMXMapInfo* TMXMapInfo::create(const std::string& tmxFile) {
    auto* info = new (std::nothrow) TMXMapInfo();
    if (info && info->initWithTMXFile(tmxFile)) {
        info->autorelease();
        return info;
    }
    delete info;
    return nullptr;
}

TMXMapInfo::TMXMapInfo() = default;

TMXMapInfo::~TMXMapInfo() = default;

// _sawMap makes a well-formed document without a <map> element a failure too.
bool TMXMapInfo::initWithTMXFile(const std::string& tmxFile) {
    internalInit(tmxFile, "");
    if (!parseXMLFile(_tmxFileName)) return false;
    if (!_sawMap) {
        fail("no <map> element");
        return false;
    }
    return true;
}

// An empty argument leaves the stored file name or resource path as it was; -1 marks that no
// external tileset firstgid is pending.
void TMXMapInfo::internalInit(const std::string& tmxFileName, const std::string& resourcePath) {
    if (!tmxFileName.empty()) _tmxFileName = FileUtils::getInstance()->fullPathForFilename(tmxFileName);
    if (!resourcePath.empty()) _resources = resourcePath;
    _objectGroups.reserve(4);
    _currentString.clear();
    _storingCharacters = false;
    _layerAttribs = kTMXLayerAttribNone;
    _parentElement = kTMXPropertyNone;
    _currentFirstGID = -1;
}

// The same object is the delegate for nested parses of external tileset files, so they share all
// parse state; a parse after a failure is refused.
bool TMXMapInfo::parseXMLFile(const std::string& xmlFilename) {
    if (_failed || xmlFilename.empty()) return false;
    SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(this);
    if (!parser.parse(FileUtils::getInstance()->fullPathForFilename(xmlFilename))) {
        // A missing file is the caller's to report; a present one that does not
        // parse is a bad file.
        if (FileUtils::getInstance()->isFileExist(xmlFilename)) {
            ge::log("TMXMapInfo: read %s: not a well-formed XML document", xmlFilename.c_str());
        }
        return false;
    }
    // A document can parse as XML yet return false when a handler called fail.
    return !_failed;
}

// Only the first reason is logged; later calls return at once. The reason is cut to 511 characters
// by vsnprintf.
void TMXMapInfo::fail(const char* format, ...) {
    if (_failed) return;
    _failed = true;
    char reason[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    ge::log("TMXMapInfo: read %s: %s", _tmxFileName.c_str(), reason);
}

// For example with _tmxFileName "maps/a.tmx" the name "t.png" becomes "maps/t.png"; without a '/'
// it becomes "res/t.png" when _resources is "res", else stays "t.png".
std::string TMXMapInfo::pathRelativeToFile(const std::string& name) const {
    // Inside an external tileset file, its own folder is the base.
    const std::string& file = _externalTilesetFile.empty() ? _tmxFileName : _externalTilesetFile;
    if (file.find('/') != std::string::npos) return directoryOf(file) + name;
    return _resources.empty() ? name : _resources + "/" + name;
}

// The pointer points into the group's objects vector, so it must be used before another object is
// appended there.
ValueMap* TMXMapInfo::lastObject() {
    if (_objectGroups.empty()) return nullptr;
    ValueVector& objects = _objectGroups.back()->objects;
    if (objects.empty() || objects.back().getType() != Value::Type::MAP) return nullptr;
    return &objects.back().asValueMap();
}

// The attribute array holds name/value pairs ending at a null name; unknown elements are ignored
// and leave _parentElement unchanged.
void TMXMapInfo::startElement(void*, const char* name, const char** attributes) {
    if (_failed || !name) return;
    ValueMap values;
    for (const char** pair = attributes; pair && pair[0] && pair[1]; pair += 2) {
        values.emplace(pair[0], Value(pair[1]));  // a repeated name keeps its first value
    }

    const std::string element = name;
    if (element == "map") {
        startMap(values);
    } else if (element == "tileset") {
        startTileset(values);
    } else if (element == "tile") {
        startTile(values);
    } else if (element == "layer") {
        startLayer(values);
    } else if (element == "objectgroup") {
        startObjectGroup(values);
    } else if (element == "image") {
        startImage(values);
    } else if (element == "data") {
        startData(values);
    } else if (element == "object") {
        startObject(values);
    } else if (element == "property") {
        startProperty(values);
    } else if (element == "polygon") {
        startPoints(values, "polygon", "points");
    } else if (element == "polyline") {
        startPoints(values, "polyline", "polylinePoints");
    }
}

// An unrecognised orientation keeps the previous _orientation.
void TMXMapInfo::startMap(const ValueMap& attributes) {
    _sawMap = true;
    // "version" is not interpreted: maps of any version read alike.
    const std::string orientation = textAttribute(attributes, "orientation");
    if (orientation == "orthogonal") {
        _orientation = kTMXOrientationOrthogonal;
    } else if (orientation == "isometric") {
        _orientation = kTMXOrientationIsometric;
    } else if (orientation == "hexagonal") {
        _orientation = kTMXOrientationHexagonal;
    } else if (orientation == "staggered") {
        _orientation = kTMXOrientationStaggered;
    }
    _mapSize = Size(floatAttribute(attributes, "width"), floatAttribute(attributes, "height"));
    _tileSize = Size(floatAttribute(attributes, "tilewidth"), floatAttribute(attributes, "tileheight"));
    _parentElement = kTMXPropertyMap;
}

// _openTilesets counts open tileset elements, including one read from an external file, so
// startImage can tell tileset images from others; endElement decrements it.
void TMXMapInfo::startTileset(const ValueMap& attributes) {
    ++_openTilesets;
    const int firstGid = intAttribute(attributes, "firstgid");
    const std::string source = textAttribute(attributes, "source");
    if (!source.empty()) {
        // An external tileset file is read in place, as if its elements stood here.
        if (!_externalTilesetFile.empty()) {
            // Only one level of external tileset files is followed.
            fail("tileset file %s refers to another tileset file %s", _externalTilesetFile.c_str(), source.c_str());
            return;
        }
        const std::string relative = pathRelativeToFile(source);
        const std::string path = FileUtils::getInstance()->fullPathForFilename(relative);
        // The referencing element's firstgid is parked for the tileset element inside the external
        // file, which uses it because _recordFirstGID is false.
        _currentFirstGID = firstGid < 0 ? 0 : firstGid;
        _recordFirstGID = false;
        // While the nested parse runs, image paths are resolved against the external file's
        // folder; the name is cleared afterwards whether or not it parsed.
        _externalTilesetFile = path.empty() ? relative : path;
        const bool read = parseXMLFile(path);
        _externalTilesetFile.clear();
        // If the nested parse already failed, this call is a no-op and only the first reason is
        // logged.
        if (!read) fail("cannot read tileset file %s", relative.c_str());
        return;
    }

    auto* tileset = new (std::nothrow) TMXTilesetInfo();
    if (!tileset) {
        fail("out of memory");
        return;
    }
    tileset->name = textAttribute(attributes, "name");
    if (_recordFirstGID) {
        tileset->firstGid = static_cast<std::uint32_t>(firstGid < 0 ? 0 : firstGid);
    } else {
        // The parked firstgid is used once and then reset to 0; the closing tileset tag sets
        // _recordFirstGID back to true.
        tileset->firstGid = static_cast<std::uint32_t>(_currentFirstGID < 0 ? 0 : _currentFirstGID);
        _currentFirstGID = 0;
    }
    tileset->spacing = intAttribute(attributes, "spacing");
    tileset->margin = intAttribute(attributes, "margin");
    tileset->tileSize = Size(floatAttribute(attributes, "tilewidth"), floatAttribute(attributes, "tileheight"));
    _tilesets.pushBack(tileset);
    tileset->release();
}

// A tile inside a layer is a cell of plain-XML data; inside a tileset it opens a tile's property
// block.
void TMXMapInfo::startTile(const ValueMap& attributes) {
    if (_parentElement == kTMXPropertyLayer) {
        // A cell of plain-XML layer data; cells beyond the layer are ignored.
        if (_layers.empty()) return;
        TMXLayerInfo* layer = _layers.back();
        // tiles is null until a plain <data> element has allocated it; a 3x2 layer takes six cells
        // and ignores a seventh tile.
        if (layer->tiles && _xmlTileIndex < layer->getCellCount()) {
            layer->tiles[_xmlTileIndex++] = gidWord(textAttribute(attributes, "gid"));
        }
        return;
    }
    if (_tilesets.empty()) {
        fail("<tile> outside a tileset");
        return;
    }
    // Unsigned arithmetic: a bogus id must not overflow a signed sum.
    const std::uint32_t gid = _tilesets.back()->firstGid + static_cast<std::uint32_t>(intAttribute(attributes, "id"));
    _parentGID = static_cast<int>(gid);
    // Properties from an earlier tile with the same gid are replaced by an empty map.
    _tileProperties[_parentGID] = Value(ValueMap());
    _parentElement = kTMXPropertyTile;
}

void TMXMapInfo::startLayer(const ValueMap& attributes) {
    const std::string name = textAttribute(attributes, "name");
    const float width = floatAttribute(attributes, "width");
    const float height = floatAttribute(attributes, "height");
    // Checked before anything is allocated for the layer's cells.
    const double cells = static_cast<double>(width) * static_cast<double>(height);
    // NaN and infinite sizes fail isfinite; the product is formed in double so the bound check
    // itself cannot overflow.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0 || cells > kTMXMaxLayerCells) {
        fail("layer '%s' has an invalid size %gx%g", name.c_str(), width, height);
        return;
    }

    auto* layer = new (std::nothrow) TMXLayerInfo();
    if (!layer) {
        fail("out of memory");
        return;
    }
    layer->name = name;
    layer->layerSize = Size(width, height);
    auto visible = attributes.find("visible");
    // A layer without a visible attribute is visible.
    layer->visible = visible == attributes.end() || visible->second.asBool();
    auto opacity = attributes.find("opacity");
    if (opacity != attributes.end()) {
        // Opacity 0.5 gives 127, 2.0 gives 510 clamped to 255, a negative value gives 0.
        const int scaled = saturatingInt(static_cast<double>(opacity->second.asFloat()) * 255.0);
        layer->opacity = static_cast<unsigned char>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
    }
    layer->offset = Vec2(floatAttribute(attributes, "x"), floatAttribute(attributes, "y"));
    _layers.pushBack(layer);
    layer->release();
    _parentElement = kTMXPropertyLayer;
}

void TMXMapInfo::startObjectGroup(const ValueMap& attributes) {
    auto* group = new (std::nothrow) TMXObjectGroup();
    if (!group) {
        fail("out of memory");
        return;
    }
    group->groupName = textAttribute(attributes, "name");
    // The group offset is stored in points: x of 2 tiles with tilewidth 32 gives 64.
    group->positionOffset =
        Vec2(floatAttribute(attributes, "x") * _tileSize.width, floatAttribute(attributes, "y") * _tileSize.height);
    _objectGroups.pushBack(group);
    group->release();
    _parentElement = kTMXPropertyObjectGroup;
}

void TMXMapInfo::startImage(const ValueMap& attributes) {
    // Images outside a tileset (image layers) are not a tileset's image.
    if (_openTilesets <= 0 || _tilesets.empty()) return;
    _tilesets.back()->sourceImage = pathRelativeToFile(textAttribute(attributes, "source"));
}

void TMXMapInfo::startData(const ValueMap& attributes) {
    if (_parentElement != kTMXPropertyLayer || _layers.empty()) {
        fail("<data> outside a layer");
        return;
    }
    TMXLayerInfo* layer = _layers.back();
    const std::string encoding = textAttribute(attributes, "encoding");
    const std::string compression = textAttribute(attributes, "compression");
    // Each "data" element says how its own bytes are written; flags left by an
    // earlier layer would misread a layer written differently.
    if (encoding.empty()) {
        _layerAttribs = kTMXLayerAttribNone;
        const int cells = layer->getCellCount();
        // A zero-cell layer still gets one word, so a null result means only out of memory and
        // endLayer sees an array; replaceTiles frees any array the layer held before.
        auto* tiles = static_cast<std::uint32_t*>(std::calloc(cells > 0 ? cells : 1, sizeof(std::uint32_t)));
        if (!tiles) {
            fail("out of memory for layer '%s'", layer->name.c_str());
            return;
        }
        layer->replaceTiles(tiles);
        _xmlTileIndex = 0;
    } else if (encoding == "base64") {
        _layerAttribs = kTMXLayerAttribBase64;
        if (compression == "gzip") {
            _layerAttribs |= kTMXLayerAttribGzip;
        } else if (compression == "zlib") {
            _layerAttribs |= kTMXLayerAttribZlib;
        } else if (!compression.empty()) {
            fail("layer '%s' uses the unsupported compression '%s'", layer->name.c_str(), compression.c_str());
            return;
        }
        // The base64 text is gathered by textHandler and decoded in endData.
        _currentString.clear();
        _storingCharacters = true;
    } else {
        fail("layer '%s' uses the unsupported encoding '%s'", layer->name.c_str(), encoding.c_str());
    }
}

void TMXMapInfo::startObject(const ValueMap& attributes) {
    if (_objectGroups.empty()) {
        fail("<object> outside an object group");
        return;
    }
    TMXObjectGroup* group = _objectGroups.back();
    ValueMap object;
    // Missing attributes are stored as default values; x, y, width and height are overwritten
    // below in points.
    for (const char* key : {"name", "type", "width", "height", "gid"}) object[key] = attribute(attributes, key);

    const float scale = DirectorServices::get()->getContentScaleFactor();
    const int height = intAttribute(attributes, "height");
    const float x = static_cast<float>(intAttribute(attributes, "x")) + group->positionOffset.x;
    // Counted up from the bottom of the map to the object's lower edge.
    const float y = _mapSize.height * _tileSize.height - static_cast<float>(intAttribute(attributes, "y")) -
                    group->positionOffset.y - static_cast<float>(height);
    object["x"] = Value(x / scale);
    object["y"] = Value(y / scale);
    object["width"] = Value(static_cast<float>(intAttribute(attributes, "width")) / scale);
    object["height"] = Value(static_cast<float>(height) / scale);
    group->objects.emplace_back(std::move(object));
    _parentElement = kTMXPropertyObject;
}

// Map, layer and group properties use emplace, so a repeated name keeps its first value; object
// and tile properties use assignment, so the last one wins.
void TMXMapInfo::startProperty(const ValueMap& attributes) {
    const std::string key = textAttribute(attributes, "name");
    const Value value = attribute(attributes, "value");
    switch (_parentElement) {
        case kTMXPropertyMap:
            _properties.emplace(key, value);
            break;
        case kTMXPropertyLayer:
            if (!_layers.empty()) _layers.back()->properties.emplace(key, value);
            break;
        case kTMXPropertyObjectGroup:
            if (!_objectGroups.empty()) _objectGroups.back()->properties.emplace(key, value);
            break;
        case kTMXPropertyObject:
            if (ValueMap* object = lastObject()) (*object)[key] = value;
            break;
        case kTMXPropertyTile: {
            Value& tile = _tileProperties[_parentGID];
            // The entry is made a map when it does not hold one, for instance when operator[] just
            // created it.
            if (tile.getType() != Value::Type::MAP) tile = Value(ValueMap());
            tile.asValueMap()[key] = value;
            break;
        }
        default:
            break;
    }
}

// Each point becomes a map of int x and y with the group offset added: "0,0 10,-5" with offset
// (64,0) gives (64,0) and (74,-5). A doubled space yields an empty point map.
void TMXMapInfo::startPoints(const ValueMap& attributes, const char* element, const char* key) {
    ValueMap* object = lastObject();
    if (!object) {
        fail("<%s> outside an object", element);
        return;
    }
    const std::string text = textAttribute(attributes, "points");
    // An empty or missing points attribute adds no key to the object.
    if (text.empty()) return;
    const Vec2& offset = _objectGroups.back()->positionOffset;
    const int offsetX = saturatingInt(offset.x);
    const int offsetY = saturatingInt(offset.y);
    ValueVector points;
    points.reserve(10);
    for (const std::string& pair : splitAt(text, ' ')) {
        ValueMap point;
        const std::vector<std::string> parts = splitAt(pair, ',');
        if (parts.size() > 0) {
            point["x"] = Value(saturatingInt(static_cast<double>(leadingInt(parts[0])) + offsetX));
        }
        if (parts.size() > 1) {
            point["y"] = Value(saturatingInt(static_cast<double>(leadingInt(parts[1])) + offsetY));
        }
        points.emplace_back(std::move(point));
    }
    (*object)[key] = Value(std::move(points));
}

void TMXMapInfo::endElement(void*, const char* name) {
    if (_failed || !name) return;
    const std::string element = name;
    if (element == "data") {
        endData();
    } else if (element == "layer") {
        endLayer();
        _parentElement = kTMXPropertyNone;
    } else if (element == "map" || element == "objectgroup" || element == "object") {
        _parentElement = kTMXPropertyNone;
    } else if (element == "tileset") {
        // Normal reading of firstgid from the next tileset element is restored.
        _recordFirstGID = true;
        if (_openTilesets > 0) --_openTilesets;
    }
}

void TMXMapInfo::endData() {
    // Plain-XML data was already written cell by cell in startTile, so only base64 data needs
    // decoding here.
    if (!(_layerAttribs & kTMXLayerAttribBase64)) {
        if (_layerAttribs & kTMXLayerAttribNone) _xmlTileIndex = 0;
        return;
    }
    _storingCharacters = false;
    if (_layers.empty()) return;
    TMXLayerInfo* layer = _layers.back();
    const int cells = layer->getCellCount();
    // Four bytes per cell: a 10x10 layer expects 400 bytes.
    const ssize_t expected = static_cast<ssize_t>(cells) * 4;

    unsigned char* bytes = nullptr;
    ssize_t length = 0;
    // A zero-cell layer skips decoding; length 0 then equals expected 0 and a one-word array is
    // still made.
    if (cells > 0) {
        length = base64Decode(reinterpret_cast<const unsigned char*>(_currentString.data()),
                              static_cast<ssize_t>(_currentString.size()), &bytes);
        if (length <= 0 || !bytes) {
            std::free(bytes);
            fail("layer '%s' holds no valid base64 data", layer->name.c_str());
            return;
        }
        if (_layerAttribs & (kTMXLayerAttribGzip | kTMXLayerAttribZlib)) {
            unsigned char* inflated = nullptr;
            // The expected size is passed as a hint for the inflated output's length.
            const ssize_t inflatedLength = inflateMemoryWithHint(bytes, length, &inflated, expected);
            std::free(bytes);
            bytes = inflated;
            length = inflatedLength;
            if (length <= 0 || !bytes) {
                std::free(bytes);
                fail("layer '%s' data does not inflate", layer->name.c_str());
                return;
            }
        }
    }
    // Every cell must be given, and no more: a short array would be read past
    // its end, a long one means the size or the data is wrong.
    if (length != expected) {
        std::free(bytes);
        fail("layer '%s' data holds %lld bytes, %lld expected for %gx%g tiles", layer->name.c_str(),
             static_cast<long long>(length), static_cast<long long>(expected), layer->layerSize.width,
             layer->layerSize.height);
        return;
    }
    auto* tiles = static_cast<std::uint32_t*>(std::calloc(cells > 0 ? cells : 1, sizeof(std::uint32_t)));
    if (!tiles) {
        std::free(bytes);
        fail("out of memory for layer '%s'", layer->name.c_str());
        return;
    }
    for (int cell = 0; cell < cells; ++cell) {
        const unsigned char* word = bytes + static_cast<std::size_t>(cell) * 4;
        // Words are little-endian: bytes 5, 1, 0, 0 give 5 + 1 * 256 = 261.
        tiles[cell] = static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
                      static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
    }
    std::free(bytes);
    layer->replaceTiles(tiles);
    _currentString.clear();
}

// A layer whose data failed to decode has already failed the parse and never reaches here, since
// endElement returns early after a failure.
void TMXMapInfo::endLayer() {
    if (_layers.empty()) return;
    TMXLayerInfo* layer = _layers.back();
    if (!layer->tiles) fail("layer '%s' has no tile data", layer->name.c_str());
}

// Text can arrive in several chunks that are not null-terminated, so each is appended by its
// length.
void TMXMapInfo::textHandler(void*, const char* text, std::size_t length) {
    if (_failed || !_storingCharacters || !text) return;
    _currentString.append(text, length);
}

}  // namespace ge
