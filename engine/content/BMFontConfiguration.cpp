/*
 * Parses a bitmap-font description into character definitions, kerning pairs, line height, padding
 * and the page image path. parseDescription loads the file and takes the binary form when it
 * starts with "BMF", otherwise reads it line by line as text. Both paths feed addFontDef and
 * addKerning, which keep the definitions, their id index and the character set in step. A file
 * that yields no character fails; create then deletes the object. loadBMFontConfiguration keeps
 * each parsed file in a shared cache keyed by its path.
 */
#include "content/BMFontConfiguration.h"

#include "content/FontFNT.h"
#include "foundation/Data.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "platform/FileUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ge {

namespace {

// Longest line of the text form that counts, without its line feed.
constexpr size_t kMaxLineLength = 511;
// Page image names longer than this are cut before being resolved to a path.
constexpr size_t kMaxPageNameLength = 254;

// Moves pos just past the next occurrence of key at or after pos; false (pos unchanged) when absent.
bool findKey(const std::string& line, const char* key, size_t& pos) {
    // Because the search starts at pos, keys must appear in the order they are asked for; a key
    // lying before an earlier key's match is not found.
    const size_t found = line.find(key, pos);
    if (found == std::string::npos) {
        return false;
    }
    pos = found + std::strlen(key);
    return true;
}

bool readLong(const std::string& line, size_t pos, long& out) {
    const char* start = line.c_str() + pos;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start) {
        return false;
    }
    // Out-of-range numbers saturate: a value too large for long reads as LONG_MAX rather than a
    // wrapped value.
    out = errno == ERANGE ? (value < 0 ? LONG_MIN : LONG_MAX) : value;
    return true;
}

bool readInt(const std::string& line, size_t pos, int& out) {
    long value = 0;
    if (!readLong(line, pos, value)) {
        return false;
    }
    // Clamps to int range, so 3000000000 becomes INT_MAX where long is 64 bits.
    out = static_cast<int>(value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value));
    return true;
}

bool readShort(const std::string& line, size_t pos, short& out) {
    long value = 0;
    if (!readLong(line, pos, value)) {
        return false;
    }
    // Keeps only the low 16 bits instead of clamping: 70000 becomes 4464 and -1 stays -1.
    out = static_cast<short>(static_cast<unsigned long>(value) & 0xFFFF);
    return true;
}

bool readFloat(const std::string& line, size_t pos, float& out) {
    const char* start = line.c_str() + pos;
    char* end = nullptr;
    const float value = std::strtof(start, &end);
    if (end == start) {
        return false;
    }
    out = value;
    return true;
}

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile) {
    auto* config = new (std::nothrow) BMFontConfiguration();
    if (config == nullptr) {
        return nullptr;
    }
    if (!config->initWithFNTfile(fntFile)) {
        delete config;
        return nullptr;
    }
    config->autorelease();
    return config;
}

bool BMFontConfiguration::initWithFNTfile(const std::string& fntFile) {
    return parseDescription(fntFile);
}

const BMFontConfiguration::BMFontDef* BMFontConfiguration::getFontDef(unsigned int charID) const {
    auto it = _fontDefIndex.find(charID);
    // The pointer stays valid only until the next definition is added, since push_back may move
    // the vector's storage.
    return it == _fontDefIndex.end() ? nullptr : &_fontDefs[it->second];
}

std::string BMFontConfiguration::getDescription() const {
    return formatString("<BMFontConfiguration = %p | Glyphs:%d Kernings:%d | Image = %s>",
                        static_cast<const void*>(this), static_cast<int>(_fontDefs.size()),
                        static_cast<int>(_kerningDictionary.size()), _atlasName.c_str());
}

void BMFontConfiguration::addFontDef(const BMFontDef& def) {
    auto it = _fontDefIndex.find(def.charID);
    if (it != _fontDefIndex.end()) {
        // A repeated id overwrites the definition in its first slot, so order stays that of first
        // appearance and the index never goes stale.
        _fontDefs[it->second] = def;
    } else {
        _fontDefIndex.emplace(def.charID, _fontDefs.size());
        _fontDefs.push_back(def);
    }
    _characterSet.insert(def.charID);
}

void BMFontConfiguration::addKerning(unsigned int first, unsigned int second, int amount) {
    // Packs the pair into one key: first 65, second 86 give (65 << 16) | 86 = 4259926.
    _kerningDictionary[(first << 16) | (second & 0xFFFF)] = amount;
}

bool BMFontConfiguration::parseDescription(const std::string& fntFile) {
    const Data data = FileUtils::getInstance()->getDataFromFile(fntFile);
    if (data.isNull()) {
        log("BMFontConfiguration: parse %s: the file is missing or empty", fntFile.c_str());
        return false;
    }
    const unsigned char* bytes = data.getBytes();
    const size_t size = static_cast<size_t>(data.getSize());
    // Only the three-byte "BMF" tag marks the binary form; anything else that does not start with
    // a NUL byte is parsed as text.
    if (size >= 3 && std::memcmp(bytes, "BMF", 3) == 0) {
        parseBlockDescription(bytes, size, fntFile);
    } else if (bytes[0] == 0) {
        log("BMFontConfiguration: parse %s: the file is empty", fntFile.c_str());
        return false;
    } else {
        parseTextDescription(bytes, size, fntFile);
    }
    // Success needs at least one character; padding, height or a page name alone are not enough.
    if (_characterSet.empty()) {
        log("BMFontConfiguration: parse %s: no character found", fntFile.c_str());
        return false;
    }
    return true;
}

void BMFontConfiguration::parseTextDescription(const unsigned char* data, size_t size, const std::string& fntFile) {
    size_t lineStart = 0;
    while (lineStart < size) {
        const void* feed = std::memchr(data + lineStart, '\n', size - lineStart);
        if (feed == nullptr) {
            break;  // text after the last line feed is not a line
        }
        const size_t lineEnd = static_cast<const unsigned char*>(feed) - data;
        // Lines are clipped to kMaxLineLength characters, and a NUL inside cuts the line shorter,
        // so keys beyond either point are not seen.
        size_t length = std::min(lineEnd - lineStart, kMaxLineLength);
        std::string line(reinterpret_cast<const char*>(data + lineStart), length);
        line.resize(std::strlen(line.c_str()));  // a NUL ends the line's text
        lineStart = lineEnd + 1;

        // Lines are recognised by their prefix; "chars c" must be tested before "char" because a
        // "chars count" line also starts with "char".
        if (line.compare(0, 9, "info face") == 0) {
            parseInfoArguments(line);
        } else if (line.compare(0, 17, "common lineHeight") == 0) {
            parseCommonArguments(line);
        } else if (line.compare(0, 7, "page id") == 0) {
            parseImageFileName(line, fntFile);
        } else if (line.compare(0, 7, "chars c") == 0) {
            // the character count is not needed
        } else if (line.compare(0, 4, "char") == 0) {
            parseCharacterDefinition(line);
        } else if (line.compare(0, 13, "kerning first") == 0) {
            parseKerningEntry(line);
        }
    }
}

void BMFontConfiguration::parseInfoArguments(const std::string& line) {
    size_t pos = 0;
    if (!findKey(line, "padding=", pos)) {
        return;
    }
    // Values follow in the order top, right, bottom, left: "padding=1,2,3,4" sets top 1, right 2,
    // bottom 3, left 4. Reading stops at the first field that is not a number, leaving the rest as
    // they were.
    int* fields[] = {&_padding.top, &_padding.right, &_padding.bottom, &_padding.left};
    for (int* field : fields) {
        if (!readInt(line, pos, *field)) {
            return;
        }
        const size_t comma = line.find(',', pos);
        if (comma == std::string::npos) {
            return;
        }
        pos = comma + 1;
    }
}

void BMFontConfiguration::parseCommonArguments(const std::string& line) {
    size_t pos = 0;
    if (findKey(line, "lineHeight=", pos)) {
        readInt(line, pos, _commonHeight);
    }
}

void BMFontConfiguration::parseImageFileName(const std::string& line, const std::string& fntFile) {
    const size_t open = line.find('"');
    if (open == std::string::npos) {
        return;
    }
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) {
        log("BMFontConfiguration: parse %s: page line without a closing quote", fntFile.c_str());
        return;
    }
    // The name is the text between the first two double quotes, resolved relative to the .fnt
    // file's location.
    const std::string name = line.substr(open + 1, std::min(close - open - 1, kMaxPageNameLength));
    _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, fntFile);
}

void BMFontConfiguration::parseCharacterDefinition(const std::string& line) {
    BMFontDef def;
    size_t pos = 0;
    // Without an id the definition keeps charID 0; pos then stays at 0, so the following keys are
    // searched from the line's start.
    if (findKey(line, "id=", pos)) {
        long id = 0;
        if (readLong(line, pos, id)) {
            def.charID = static_cast<unsigned int>(id);
        }
    }
    // Keys are searched in this order from one advancing position; a key found but not followed by
    // a number leaves its field at its default.
    float* rectFields[] = {&def.rect.origin.x, &def.rect.origin.y, &def.rect.size.width, &def.rect.size.height};
    const char* rectKeys[] = {"x=", "y=", "width=", "height="};
    for (int i = 0; i < 4; ++i) {
        if (findKey(line, rectKeys[i], pos)) {
            readFloat(line, pos, *rectFields[i]);
        }
    }
    short* shortFields[] = {&def.xOffset, &def.yOffset, &def.xAdvance};
    const char* shortKeys[] = {"xoffset=", "yoffset=", "xadvance="};
    for (int i = 0; i < 3; ++i) {
        if (findKey(line, shortKeys[i], pos)) {
            readShort(line, pos, *shortFields[i]);
        }
    }
    addFontDef(def);
}

void BMFontConfiguration::parseKerningEntry(const std::string& line) {
    int values[3] = {0, 0, 0};
    const char* keys[] = {"first=", "second=", "amount="};
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (findKey(line, keys[i], pos)) {
            readInt(line, pos, values[i]);
        }
    }
    // Missing keys leave their value 0, so a bare "kerning first" line adds the pair 0, 0 with
    // amount 0.
    addKerning(static_cast<unsigned int>(values[0]), static_cast<unsigned int>(values[1]), values[2]);
}

void BMFontConfiguration::parseBlockDescription(const unsigned char* data, size_t size, const std::string& fntFile) {
    // Skips the three-byte tag and the byte after it; each block is then a type byte, a four-byte
    // little-endian size and that many payload bytes.
    size_t pos = 4;
    while (pos < size && size - pos >= 5) {
        const unsigned char type = data[pos];
        const uint32_t blockSize = le32(data + pos + 1);
        pos += 5;
        // A block claiming more bytes than remain ends parsing; what earlier blocks gave is kept.
        if (blockSize > size - pos) {
            log("BMFontConfiguration: parse %s: block %u runs past the end of the file", fntFile.c_str(),
                static_cast<unsigned>(type));
            break;
        }
        const unsigned char* block = data + pos;
        switch (type) {
            case 1:
                if (blockSize >= 11) {
                    _padding.top = block[7];
                    _padding.right = block[8];
                    _padding.bottom = block[9];
                    _padding.left = block[10];
                }
                break;
            case 2:
                if (blockSize >= 2) {
                    _commonHeight = le16(block);
                }
                break;
            case 3: {
                // Only the text up to the first NUL is taken, so a block listing several page
                // names yields the first.
                const void* nul = std::memchr(block, 0, blockSize);
                const size_t length = nul != nullptr ? static_cast<const unsigned char*>(nul) - block : blockSize;
                const std::string name(reinterpret_cast<const char*>(block), length);
                _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, fntFile);
                break;
            }
            case 4:
                // Records are 20 bytes; a shorter tail is ignored, e.g. a 45-byte block gives 2
                // characters. Bytes 18 and 19 of each record are not read.
                for (uint32_t i = 0; i < blockSize / 20; ++i) {
                    const unsigned char* rec = block + static_cast<size_t>(i) * 20;
                    BMFontDef def;
                    def.charID = le32(rec);
                    def.rect.origin.x = le16(rec + 4);
                    def.rect.origin.y = le16(rec + 6);
                    def.rect.size.width = le16(rec + 8);
                    def.rect.size.height = le16(rec + 10);
                    // Offsets and advance are read as 16-bit values and reinterpreted as signed,
                    // so 0xFFFF becomes -1.
                    def.xOffset = static_cast<short>(le16(rec + 12));
                    def.yOffset = static_cast<short>(le16(rec + 14));
                    def.xAdvance = static_cast<short>(le16(rec + 16));
                    addFontDef(def);
                }
                break;
            case 5:
                // Kerning records are 10 bytes: two 32-bit character ids and a signed 16-bit
                // amount.
                for (uint32_t i = 0; i < blockSize / 10; ++i) {
                    const unsigned char* rec = block + static_cast<size_t>(i) * 10;
                    addKerning(le32(rec), le32(rec + 4), static_cast<short>(le16(rec + 8)));
                }
                break;
            default:
                break;
        }
        // Unknown block types reach here untouched and are skipped by their size.
        pos += blockSize;
    }
}

BMFontConfiguration* loadBMFontConfiguration(const std::string& file) {
    auto& cache = FontFNT::configurationCache();
    auto it = cache.find(file);
    if (it != cache.end()) {
        return it->second;
    }
    BMFontConfiguration* config = BMFontConfiguration::create(file);
    if (config != nullptr) {
        // The cache holds its own reference, keeping the autoreleased configuration alive; a file
        // that fails to parse is not cached and is read again on the next call.
        config->retain();
        cache.emplace(file, config);
    }
    return config;
}

}  // namespace ge
