/*
 * Provides the platform file service on top of the host bundle, file manager, folders and
 * property-list parser. Relative names resolve through the main bundle and absolute ones through
 * the file system. Parsed PlistObject trees are walked into Value trees and back: toValue and
 * toObject recurse through the four add helpers, and each helper drops an element whose kind has
 * no counterpart. getInstance creates the shared instance lazily and leaves it null when init
 * fails.
 */
#include "platform/ios/FileUtilsApple.h"

#include "foundation/Log.h"
#include "platform/host/FileManager.h"
#include "platform/host/Folders.h"

#include <algorithm>
#include <new>

namespace ge {
namespace {

using host::PlistObject;

// The value for one property-list object; false when the kind has no value form.
bool toValue(const PlistObject& object, Value& out) {
    switch (object.kind) {
        case PlistObject::Kind::String:
            out = Value(object.text);
            return true;
        case PlistObject::Kind::Boolean:
            out = Value(object.boolean);
            return true;
        case PlistObject::Kind::Integer:
            // Going through uint32_t keeps only the low 32 bits, so 4294967301 (2^32 + 5) becomes
            // 5.
            out = Value(static_cast<int>(static_cast<std::uint32_t>(object.integer)));
            return true;
        case PlistObject::Kind::Real:
            out = Value(object.real);
            return true;
        case PlistObject::Kind::Dictionary: {
            ValueMap dict;
            // Entries that fail to convert are skipped. A repeated key keeps the last value,
            // because addValueToValueMap assigns through operator[].
            for (const auto& [key, item] : object.entries) addValueToValueMap(key, item, dict);
            out = Value(std::move(dict));
            return true;
        }
        case PlistObject::Kind::Array: {
            ValueVector array;
            for (const auto& item : object.items) addItemToValueVector(item, array);
            out = Value(std::move(array));
            return true;
        }
        // Returning false makes the parent helper leave the entry out instead of storing an empty
        // Value.
        case PlistObject::Kind::Date:
        case PlistObject::Kind::Data:
            return false;
    }
    // Reached only for a kind value outside the listed enumerators; it also gives every path a
    // return value.
    return false;
}

// Inverse of toValue. FLOAT is widened to a double real, and every type not listed falls to
// default, so its element is dropped by the calling helper.
bool toObject(const Value& value, PlistObject& out) {
    switch (value.getType()) {
        case Value::Type::FLOAT:
            out = PlistObject::makeReal(static_cast<double>(value.asFloat()));
            return true;
        case Value::Type::DOUBLE:
            out = PlistObject::makeReal(value.asDouble());
            return true;
        case Value::Type::BOOLEAN:
            out = PlistObject::makeBoolean(value.asBool());
            return true;
        case Value::Type::INTEGER:
            out = PlistObject::makeInteger(value.asInt());
            return true;
        case Value::Type::STRING:
            out = PlistObject::makeString(value.asString());
            return true;
        case Value::Type::MAP: {
            out = PlistObject::makeDictionary();
            // Sorted keys keep the written file the same for the same map.
            std::vector<const ValueMap::value_type*> entries;
            // Sorting pointers avoids copying each value, and the output does not depend on the
            // map's own iteration order.
            for (const auto& entry : value.asValueMap()) entries.push_back(&entry);
            std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
            for (const auto* entry : entries) addObjectToNSDictionary(entry->first, entry->second, out);
            return true;
        }
        case Value::Type::VECTOR:
            out = PlistObject::makeArray();
            for (const auto& item : value.asValueVector()) addObjectToNSArray(item, out);
            return true;
        default:
            return false;
    }
}

// An empty fullPath means the earlier lookup found nothing. Each failure logs once and returns
// false, and callers read root only on success.
bool readPropertyList(const std::string& filename, const std::string& fullPath, PlistObject::Kind rootKind,
                      PlistObject& root) {
    if (fullPath.empty()) {
        ge::log("FileUtils: property list %s: not found", filename.c_str());
        return false;
    }
    std::string error;
    if (!host::PropertyList::parseFile(fullPath, root, &error)) {
        ge::log("FileUtils: property list %s: %s", fullPath.c_str(), error.c_str());
        return false;
    }
    if (root.kind != rootKind) {
        ge::log("FileUtils: property list %s: the root is not %s", fullPath.c_str(),
                rootKind == PlistObject::Kind::Dictionary ? "a dictionary" : "an array");
        return false;
    }
    return true;
}

}  // namespace

// A nothrow allocation failure returns null without logging. A failed init deletes the object and
// leaves the pointer null, so a later call tries again.
FileUtils* FileUtils::getInstance() {
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = new (std::nothrow) FileUtilsApple();
        if (!s_sharedFileUtils) return nullptr;
        if (!s_sharedFileUtils->init()) {
            delete s_sharedFileUtils;
            s_sharedFileUtils = nullptr;
            ge::log("ERROR: Could not init FileUtilsApple");
        }
    }
    return s_sharedFileUtils;
}

FileUtilsApple::FileUtilsApple() : _bundle(host::Bundle::mainBundle()) {}

// A writable path set on the object wins. Otherwise the documents folder is given with a trailing
// slash so names can be appended directly.
std::string FileUtilsApple::getWritablePath() const {
    if (!_writablePath.empty()) return _writablePath;
    return host::Folders::documentsDirectory() + "/";
}

// Absolute paths are checked on disk. Relative ones split at the last slash into a bundle
// subdirectory and a name: "fonts/a.ttf" gives "fonts/" and "a.ttf", while "a.ttf" gives "" and
// "a.ttf".
bool FileUtilsApple::isFileExistInternal(const std::string& filePath) const {
    if (filePath.empty()) return false;
    if (filePath[0] == '/') return host::FileManager::exists(filePath);
    auto slash = filePath.find_last_of('/');
    std::string directory = slash == std::string::npos ? "" : filePath.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    return !_bundle.pathForResource(file, directory).empty();
}

// The directory is joined as is, so an absolute one needs its trailing slash: "/data/" and "a.png"
// give "/data/a.png", and a missing file gives "".
std::string FileUtilsApple::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const {
    if (!directory.empty() && directory[0] == '/') {
        std::string fullPath = directory + filename;
        return host::FileManager::exists(fullPath) ? fullPath : "";
    }
    return _bundle.pathForResource(filename, directory);
}

ValueMap FileUtilsApple::getValueMapFromFile(const std::string& filename) {
    PlistObject root;
    ValueMap dict;
    if (readPropertyList(filename, fullPathForFilename(filename), PlistObject::Kind::Dictionary, root)) {
        for (const auto& [key, object] : root.entries) addValueToValueMap(key, object, dict);
    }
    return dict;
}

// A null pointer or non-positive size returns an empty map without logging.
ValueMap FileUtilsApple::getValueMapFromData(const char* filedata, int filesize) {
    ValueMap dict;
    if (!filedata || filesize <= 0) return dict;
    PlistObject root;
    std::string error;
    if (!host::PropertyList::parse(filedata, static_cast<std::size_t>(filesize), root, &error)) {
        ge::log("FileUtils: property list data: %s", error.c_str());
    } else if (root.kind != PlistObject::Kind::Dictionary) {
        ge::log("FileUtils: property list data: the root is not a dictionary");
    } else {
        for (const auto& [key, object] : root.entries) addValueToValueMap(key, object, dict);
    }
    return dict;
}

ValueVector FileUtilsApple::getValueVectorFromFile(const std::string& filename) {
    PlistObject root;
    ValueVector array;
    if (readPropertyList(filename, fullPathForFilename(filename), PlistObject::Kind::Array, root)) {
        for (const auto& object : root.items) addItemToValueVector(object, array);
    }
    return array;
}

bool FileUtilsApple::writeToFile(const ValueMap& dict, const std::string& fullPath) {
    PlistObject root;
    // Wrapping the map in a Value takes the MAP case, which always succeeds, so the written root
    // is a dictionary even when every entry was dropped.
    toObject(Value(dict), root);
    return host::PropertyList::writeFile(fullPath, root);
}

// On a failed conversion the key is not inserted, and any value already under it is kept.
void addValueToValueMap(const std::string& key, const host::PlistObject& object, ValueMap& dict) {
    Value value;
    if (toValue(object, value)) dict[key] = std::move(value);
}

void addItemToValueVector(const host::PlistObject& object, ValueVector& array) {
    Value value;
    if (toValue(object, value)) array.push_back(std::move(value));
}

void addObjectToNSDictionary(const std::string& key, const Value& value, host::PlistObject& dict) {
    PlistObject object;
    if (toObject(value, object)) dict.entries.emplace_back(key, std::move(object));
}

void addObjectToNSArray(const Value& value, host::PlistObject& array) {
    PlistObject object;
    if (toObject(value, object)) array.items.push_back(std::move(object));
}

}  // namespace ge
