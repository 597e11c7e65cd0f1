/*
 * Keeps typed settings in a map in memory, loads them from a property-list file when constructed,
 * and writes the whole map back through writeLocked whenever synchronizeLocked finds _dirty set.
 * Getters convert between bool, int and string on the way out, and setters only mark the store
 * dirty. The state is _values, _dirty, the notice in _unreadable and the _memoryOnly flag, all
 * guarded by _mutex; one process-wide instance lives in gStandard behind its own mutex. A file
 * that cannot be read is moved aside and a fresh file naming it is written at once, unless it
 * cannot be moved; then _memoryOnly refuses every write.
 */
#include "platform/host/UserDefaults.h"

#include "foundation/Log.h"
#include "platform/host/FileManager.h"
#include "platform/host/Folders.h"
#include "platform/host/PropertyList.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace ge::host {
namespace {

// The store's own key in its file: where the file it could not read was kept,
// until the player has been told. Never among the values.
constexpr const char* kUnreadableFileKey = "ge.unreadableSettingsKeptAs";
constexpr const char* kAsideSuffix = ".unreadable";

// Guards only creating and resetting gStandard; calls on the returned store take that store's own
// _mutex.
std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;

// Text read as a flag: optional blanks, sign and zeros, then Y, y, T, t or a
// digit 1 to 9 mean true.
bool textAsBool(const std::string& text) {
    // Worked cases: " -007" skips the blank, sign and zeros and reaches '7', so true; "0" and ""
    // run out of text, so false; "no" stops at 'n', so false.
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
    // strtoll reads only the leading number: "12abc" gives 12, "abc" gives 0, and "5000000000" is
    // clamped to INT_MAX below.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    std::lock_guard<std::mutex> lock(gStandardMutex);
    // The first call builds and loads the store; later calls return the same object until
    // resetStandard.
    if (!gStandard) gStandard = std::make_unique<UserDefaults>(Folders::configDirectory() + "/UserDefaults.plist");
    return *gStandard;
}

void UserDefaults::resetStandard() {
    std::lock_guard<std::mutex> lock(gStandardMutex);
    // Destroying the store runs its destructor, which writes pending changes under the store's own
    // lock.
    gStandard.reset();
}

UserDefaults::UserDefaults(std::string path) : _path(std::move(path)) {
    // load runs before any other thread can reach the object, so it and keepUnreadableFile work
    // without taking _mutex.
    load();
}

UserDefaults::~UserDefaults() {
    std::lock_guard<std::mutex> lock(_mutex);
    // synchronizeLocked expects _mutex to be held by its caller.
    synchronizeLocked();
}

void UserDefaults::load() {
    // A write that a crash interrupted leaves its temporary file; the store itself
    // is the old file or the new one, whole.
    FileManager::removeInterruptedWrites(_path);
    // No file: the store starts empty, and nothing is written until a value changes.
    if (!FileManager::exists(_path)) return;
    PlistObject root;
    std::string error;
    if (!PropertyList::parseFile(_path, root, &error) || root.kind != PlistObject::Kind::Dictionary) {
        // An empty error at this point means the parse itself succeeded, so the root was of the
        // wrong kind.
        if (error.empty()) error = "the root is not a dictionary";
        keepUnreadableFile(error);
        return;
    }
    for (auto& [key, object] : root.entries) {
        if (key == kUnreadableFileKey) {
            // A notice that is not a non-empty string is dropped, and the next write leaves it
            // out.
            if (object.kind == PlistObject::Kind::String && !object.text.empty()) _unreadable = {object.text, true};
            continue;
        }
        switch (object.kind) {
            case PlistObject::Kind::Boolean:
                _values[key] = object.boolean;
                break;
            case PlistObject::Kind::Integer:
                // Only the low 32 bits are kept, so a stored 4294967296 reads back as 0.
                _values[key] = static_cast<int>(static_cast<std::uint32_t>(object.integer));
                break;
            case PlistObject::Kind::String:
                _values[key] = std::move(object.text);
                break;
            // Skipped entries are not in _values, so the next write leaves them out of the file.
            default:
                ge::log("UserDefaults: load %s: key \"%s\" has an unsupported type, skipped", _path.c_str(),
                        key.c_str());
                break;
        }
    }
}

void UserDefaults::keepUnreadableFile(const std::string& error) {
    // Linked, so that it stays at the path until the new file replaces it (a start
    // that stopped after linking it aside left it under both names, and the link
    // is taken again).
    std::string kept = FileManager::linkAside(_path, kAsideSuffix);
    // Without hard links the file is renamed; until the new file is written there
    // is none at the path, and a stop then loses the notice (never the file).
    if (kept.empty()) kept = FileManager::renameAside(_path, kAsideSuffix);
    // Neither linking nor renaming worked, so the damaged file stays at the path and _memoryOnly
    // blocks every later write over it.
    if (kept.empty()) {
        _unreadable = {_path, false};
        _memoryOnly = true;
        ge::log(
            "UserDefaults: load %s: %s; it cannot be kept aside, so it is left as it is and nothing is written "
            "over it: settings changes stay in memory",
            _path.c_str(), error.c_str());
        return;
    }
    _unreadable = {kept, true};
    ge::log("UserDefaults: load %s: %s; kept as %s", _path.c_str(), error.c_str(), kept.c_str());
    // The new file takes the damaged one's place now, and it carries the notice.
    _dirty = true;
    synchronizeLocked();
}

std::optional<bool> UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _values.find(key);
    if (found == _values.end()) return std::nullopt;
    const Value& value = found->second;
    if (auto* flag = std::get_if<bool>(&value)) return *flag;
    // An int reads as false only when it is 0; a string goes through textAsBool.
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
    // "1" and "0" read back through textAsBool and textAsInt as the same flag.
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
    // Erasing an absent key leaves the store clean, so no write follows.
    if (_values.erase(key) > 0) _dirty = true;
}

void UserDefaults::set(const std::string& key, Value value) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _values.find(key);
    // Variant equality compares the type too, so setting int 1 over bool true still marks the
    // store dirty.
    if (found != _values.end() && found->second == value) return;
    _values[key] = std::move(value);
    _dirty = true;
}

UserDefaults::UnreadableFile UserDefaults::takeUnreadableFile() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Later calls on this store answer empty, but _unreadable still holds the notice, so the file
    // keeps it for the next store.
    if (_unreadableTaken) return UnreadableFile();
    _unreadableTaken = true;
    return _unreadable;
}

void UserDefaults::acknowledgeUnreadableFile() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_unreadable.file.empty()) return;
    _unreadable = UnreadableFile();
    // In memory-only mode the notice is cleared here only; the file at the path is never touched.
    if (_memoryOnly) return;
    _dirty = true;
    synchronizeLocked();
}

bool UserDefaults::isMemoryOnly() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _memoryOnly;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(_mutex);
    return synchronizeLocked();
}

bool UserDefaults::setAndSynchronize(const std::map<std::string, Value>& values) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_memoryOnly) {
        ge::log("UserDefaults: write %s refused: the unreadable file there could not be kept aside; nothing set",
                _path.c_str());
        return false;
    }
    // The write goes from a copy, so a failed write leaves _values unchanged; a successful one
    // also writes any earlier pending changes, which is why _dirty is cleared.
    std::map<std::string, Value> staged = _values;
    for (const auto& [key, value] : values) staged[key] = value;
    if (!writeLocked(staged)) {
        ge::log("UserDefaults: write %s failed; nothing set", _path.c_str());
        return false;
    }
    _values = std::move(staged);
    _dirty = false;
    return true;
}

bool UserDefaults::synchronizeLocked() {
    if (!_dirty) return true;
    if (_memoryOnly) {
        ge::log(
            "UserDefaults: synchronize %s refused: the unreadable file there could not be kept aside; "
            "changes kept in memory",
            _path.c_str());
        return false;
    }
    if (!writeLocked(_values)) {
        // errno is saved around the log call so that synchronize's caller still reads the cause of
        // the write failure.
        const int error = errno;
        ge::log("UserDefaults: synchronize %s failed; changes kept in memory", _path.c_str());
        errno = error;
        return false;
    }
    _dirty = false;
    return true;
}

bool UserDefaults::writeLocked(const std::map<std::string, Value>& values) {
    PlistObject root = PlistObject::makeDictionary();
    // The notice is rebuilt from _unreadable on every write, so clearing _unreadable drops it from
    // the next file.
    if (_unreadable.kept) root.entries.emplace_back(kUnreadableFileKey, PlistObject::makeString(_unreadable.file));
    for (const auto& [key, value] : values) {
        if (auto* flag = std::get_if<bool>(&value)) {
            root.entries.emplace_back(key, PlistObject::makeBoolean(*flag));
        } else if (auto* number = std::get_if<int>(&value)) {
            root.entries.emplace_back(key, PlistObject::makeInteger(*number));
        } else {
            root.entries.emplace_back(key, PlistObject::makeString(std::get<std::string>(value)));
        }
    }
    return PropertyList::writeFile(_path, root);
}

}  // namespace ge::host
