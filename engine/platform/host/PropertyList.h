#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ge::host {

// One object of a property list, as the platform's parser hands it out: the
// kinds of the XML property-list format, with integers and reals kept apart.
struct PlistObject {
    enum class Kind { String, Boolean, Integer, Real, Date, Data, Dictionary, Array };

    Kind kind = Kind::String;
    std::string text;  // String; Date and Data keep their element text as written
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0.0;
    std::vector<std::pair<std::string, PlistObject>> entries;  // Dictionary, in document order
    std::vector<PlistObject> items;                            // Array

    static PlistObject makeString(std::string value);
    static PlistObject makeBoolean(bool value);
    static PlistObject makeInteger(std::int64_t value);
    static PlistObject makeReal(double value);
    static PlistObject makeDictionary();
    static PlistObject makeArray();
};

// Reads and writes XML property lists ("<plist version="1.0">"). Other
// encodings (binary, old-style text) are refused as unreadable.
class PropertyList {
  public:
    // False with a reason in `error` when the bytes are not a well-formed XML
    // property list.
    static bool parse(const char* bytes, std::size_t size, PlistObject& root, std::string* error = nullptr);
    static bool parseFile(const std::string& path, PlistObject& root, std::string* error = nullptr);

    static std::string serialize(const PlistObject& root);
    // Written atomically: the old file stays whole when the write fails.
    static bool writeFile(const std::string& path, const PlistObject& root);
};

}  // namespace ge::host
