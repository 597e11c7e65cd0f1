#pragma once

#include <map>
#include <string>
#include <variant>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace ge {

// The persistent settings store: booleans, integers and strings under text keys,
// kept in the platform's user-defaults store. Keys still held by the legacy file
// "UserDefault.xml" in the caches folder move into the store when first read,
// and leave that file when first written. Main thread only.
class UserDefault {
  public:
    static UserDefault* getInstance();
    static void destroyInstance();

    bool getBoolForKey(const char* key, bool defaultValue);
    void setBoolForKey(const char* key, bool value);
    int getIntegerForKey(const char* key, int defaultValue);
    void setIntegerForKey(const char* key, int value);
    std::string getStringForKey(const char* key);
    std::string getStringForKey(const char* key, const std::string& defaultValue);
    void setStringForKey(const char* key, const std::string& value);

    // Writes the store to disk; until then new values may be lost in a crash.
    // False when the write failed (a full disk, an unwritable folder, no descriptor
    // left: errno says which): the values stay in memory and go to disk with the
    // next flush that succeeds.
    bool flush();

    using Setting = std::variant<bool, int, std::string>;
    // Sets several keys as one change: the store is written with them before any
    // of them is set. False when that write failed (as flush): then none of them
    // changed, in memory or on disk, and no later flush writes them.
    bool setAndFlush(const std::map<std::string, Setting>& settings);

    // The settings file could not be read at a start, so the store began empty:
    // where the damaged file is, and whether it was kept aside (false: it could not
    // be moved and lies where the settings file belongs, so nothing is written over
    // it and settings changes are not saved). Answered once a start, and at every
    // start until acknowledgeUnreadableFile; an empty file when there is none.
    struct UnreadableFile {
        std::string file;
        bool kept = false;
    };
    UnreadableFile takeUnreadableFile();
    // The player has been told of the unreadable file: it is not named again.
    void acknowledgeUnreadableFile();
    // Settings changes are not saved (see unreadableFile): flush fails by design.
    bool isMemoryOnly();
    // The full path of the file the store is kept in.
    std::string getFilePath();

    static bool isXMLFileExist();

  private:
    UserDefault() = default;

    static void initXMLFilePath();
    // The legacy element for the key, or null. *doc receives the parsed document
    // (or null); deleteNode releases it.
    static tinyxml2::XMLElement* getXMLNodeForKey(const char* key, tinyxml2::XMLDocument** doc);
    // Removes the element (when there is one), saves the file and releases the document.
    static void deleteNode(tinyxml2::XMLDocument* doc, tinyxml2::XMLElement* node);
    // The legacy text for the key when there is one; the element is removed from the
    // file only after `store` has put the value safely on disk.
    // Removes the key from the legacy file after a write.
    static void dropLegacyValue(const char* key);
    template <typename Store>
    static bool migrateLegacyValue(const char* key, Store store);

    static UserDefault* s_userDefault;
    static std::string s_filePath;
    static bool s_isFilePathInitialized;
};

}  // namespace ge
