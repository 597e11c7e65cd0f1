#pragma once

#include "foundation/Rect.h"
#include "foundation/Ref.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

// A parsed bitmap-font description (.fnt), in its text form or its "BMF" block form.
class BMFontConfiguration : public Ref {
  public:
    // One character of the page image.
    struct BMFontDef {
        unsigned int charID = 0;
        Rect rect;  // on the page image, pixels
        short xOffset = 0;
        short yOffset = 0;
        short xAdvance = 0;
    };

    struct BMFontPadding {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    // Autoreleased, or null when the file yields no character.
    static BMFontConfiguration* create(const std::string& fntFile);

    bool initWithFNTfile(const std::string& fntFile);

    // Definitions in the order they were read (a repeated id keeps its first place).
    const std::vector<BMFontDef>& getFontDefs() const { return _fontDefs; }
    const BMFontDef* getFontDef(unsigned int charID) const;
    const std::set<unsigned int>& getCharacterSet() const { return _characterSet; }
    // Pair key (first << 16) | (second & 0xFFFF) to amount in pixels.
    const std::unordered_map<unsigned int, int>& getKerningDictionary() const { return _kerningDictionary; }
    int getCommonHeight() const { return _commonHeight; }
    const BMFontPadding& getPadding() const { return _padding; }
    const std::string& getAtlasName() const { return _atlasName; }

    std::string getDescription() const;

  private:
    bool parseDescription(const std::string& fntFile);
    void parseTextDescription(const unsigned char* data, size_t size, const std::string& fntFile);
    void parseBlockDescription(const unsigned char* data, size_t size, const std::string& fntFile);
    void parseInfoArguments(const std::string& line);
    void parseCommonArguments(const std::string& line);
    void parseImageFileName(const std::string& line, const std::string& fntFile);
    void parseCharacterDefinition(const std::string& line);
    void parseKerningEntry(const std::string& line);
    void addFontDef(const BMFontDef& def);
    void addKerning(unsigned int first, unsigned int second, int amount);

    std::vector<BMFontDef> _fontDefs;
    std::unordered_map<unsigned int, size_t> _fontDefIndex;
    int _commonHeight = 0;
    BMFontPadding _padding;
    std::string _atlasName;
    std::unordered_map<unsigned int, int> _kerningDictionary;
    std::set<unsigned int> _characterSet;
};

// The cached configuration of a .fnt file, parsed on first use; null when it cannot be parsed.
BMFontConfiguration* loadBMFontConfiguration(const std::string& file);

}  // namespace ge
