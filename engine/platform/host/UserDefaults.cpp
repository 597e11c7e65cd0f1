#include "platform/host/UserDefaults.h"

#include "foundation/Log.h"
#include "platform/host/FileManager.h"
#include "platform/host/Folders.h"
#include "platform/host/PropertyList.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

namespace ge::host {
namespace {

std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;

// Text read as a flag: optional blanks, sign and zeros, then Y, y, T, t or a
// digit 1 to 9 mean true.
bool textAsBool(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Text read as a number: leading decimal digits, clamped to the 32-bit range.
int textAsInt(const std::string& text) {
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    std::lock_guard<std::mutex> lock(gStandardMutex);
    if (!gStandard) gStandard = std::make_unique<UserDefaults>(Folders::configDirectory() + "/UserDefaults.plist");
    return *gStandard;
}

void UserDefaults::resetStandard() {
    std::lock_guard<std::mutex> lock(gStandardMutex);
    gStandard.reset();
}

UserDefaults::UserDefaults(std::string path) : _path(std::move(path)) {
    load();
}

UserDefaults::~UserDefaults() {
    std::lock_guard<std::mutex> lock(_mutex);
    synchronizeLocked();
}

void UserDefaults::load() {
    // A write that a crash interrupted leaves its temporary file; the store itself
    // is the old file or the new one, whole.
    FileManager::removeInterruptedWrites(_path);
    if (!FileManager::exists(_path)) return;
    PlistObject root;
    std::string error;
    if (!PropertyList::parseFile(_path, root, &error) || root.kind != PlistObject::Kind::Dictionary) {
        if (error.empty()) error = "the root is not a dictionary";
        // A file kept aside at an earlier start stays as it is.
        std::string aside = _path + ".unreadable";
        for (int copy = 2; FileManager::exists(aside) && copy < 1000; ++copy) {
            aside = _path + ".unreadable-" + std::to_string(copy);
        }
        bool moved = !FileManager::exists(aside) && FileManager::renamePath(_path, aside);
        _unreadableFile = moved ? aside : _path;
        ge::log("UserDefaults: load %s: %s; %s", _path.c_str(), error.c_str(),
                moved ? ("kept as " + aside).c_str() : "could not move it aside");
        return;
    }
    for (auto& [key, object] : root.entries) {
        switch (object.kind) {
            case PlistObject::Kind::Boolean:
                _values[key] = object.boolean;
                break;
            case PlistObject::Kind::Integer:
                _values[key] = static_cast<int>(static_cast<std::uint32_t>(object.integer));
                break;
            case PlistObject::Kind::String:
                _values[key] = std::move(object.text);
                break;
            default:
                ge::log("UserDefaults: load %s: key \"%s\" has an unsupported type, skipped", _path.c_str(),
                        key.c_str());
                break;
        }
    }
}

std::optional<bool> UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _values.find(key);
    if (found == _values.end()) return std::nullopt;
    const Value& value = found->second;
    if (auto* flag = std::get_if<bool>(&value)) return *flag;
    if (auto* number = std::get_if<int>(&value)) return *number != 0;
    return textAsBool(std::get<std::string>(value));
}

std::optional<int> UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _values.find(key);
    if (found == _values.end()) return std::nullopt;
    const Value& value = found->second;
    if (auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
    if (auto* number = std::get_if<int>(&value)) return *number;
    return textAsInt(std::get<std::string>(value));
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _values.find(key);
    if (found == _values.end()) return std::nullopt;
    const Value& value = found->second;
    if (auto* flag = std::get_if<bool>(&value)) return std::string(*flag ? "1" : "0");
    if (auto* number = std::get_if<int>(&value)) return std::to_string(*number);
    return std::get<std::string>(value);
}

void UserDefaults::setBool(const std::string& key, bool value) {
    set(key, value);
}

void UserDefaults::setInteger(const std::string& key, int value) {
    set(key, value);
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
    set(key, value);
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_values.erase(key) > 0) _dirty = true;
}

void UserDefaults::set(const std::string& key, Value value) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _values.find(key);
    if (found != _values.end() && found->second == value) return;
    _values[key] = std::move(value);
    _dirty = true;
}

std::string UserDefaults::takeUnreadableFile() {
    std::lock_guard<std::mutex> lock(_mutex);
    std::string file;
    file.swap(_unreadableFile);
    return file;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(_mutex);
    return synchronizeLocked();
}

bool UserDefaults::synchronizeLocked() {
    if (!_dirty) return true;
    PlistObject root = PlistObject::makeDictionary();
    for (const auto& [key, value] : _values) {
        if (auto* flag = std::get_if<bool>(&value)) {
            root.entries.emplace_back(key, PlistObject::makeBoolean(*flag));
        } else if (auto* number = std::get_if<int>(&value)) {
            root.entries.emplace_back(key, PlistObject::makeInteger(*number));
        } else {
            root.entries.emplace_back(key, PlistObject::makeString(std::get<std::string>(value)));
        }
    }
    if (!PropertyList::writeFile(_path, root)) {
        ge::log("UserDefaults: synchronize %s failed; changes kept in memory", _path.c_str());
        return false;
    }
    _dirty = false;
    return true;
}

}  // namespace ge::host
