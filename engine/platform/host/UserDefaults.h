#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace ge::host {

// A persistent store of typed settings (booleans, 32-bit integers, strings)
// under text keys, kept in memory and written to one property-list file when
// synchronised. The write is atomic: a crash leaves the old or the new file,
// never a torn one. Reading a missing key answers nothing; reading a key stored
// with another type converts the value. Thread-safe.
class UserDefaults {
  public:
    // The application's store, $XDG_CONFIG_HOME/velloria/UserDefaults.plist,
    // loaded on first use.
    static UserDefaults& standard();
    // Writes pending changes and forgets the application's store, so that the
    // next standard() reads the file again (as a new process would).
    static void resetStandard();

    // Loads the file at the path when there is one. A file that cannot be read is
    // kept aside as "<path>.unreadable" (or, when a file of that name is kept
    // already, "<path>.unreadable-2", "-3" and so on) and the store starts empty.
    // The kept file is linked under its new name before a new file takes its place,
    // and that new file is written at once and names it (see unreadableFile), so
    // that a stop at any moment loses neither the damaged file nor the notice that
    // it was kept. A damaged file that cannot be kept aside is never written over:
    // the store then lives in memory only. Temporary files of writes that a crash
    // interrupted are removed first.
    explicit UserDefaults(std::string path);
    // Writes pending changes.
    ~UserDefaults();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::optional<bool> boolForKey(const std::string& key) const;
    std::optional<int> integerForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);
    void removeObject(const std::string& key);

    using Value = std::variant<bool, int, std::string>;
    // Sets the values and writes the store to its file, all or nothing: they are
    // set in memory only once the file holds them. False when the write failed
    // (or writes are refused, see isMemoryOnly): then no value changed, in memory
    // or on disk, and none is written later.
    bool setAndSynchronize(const std::map<std::string, Value>& values);

    // Writes the store to its file when it changed since the last write; false
    // when that write failed (the changes stay pending), errno saying why.
    bool synchronize();

    const std::string& path() const { return _path; }

    // A settings file that could not be read: where it is now, and whether it was
    // kept aside (false: it could not be moved, and lies at path() still).
    struct UnreadableFile {
        std::string file;
        bool kept = false;
    };
    // The file that this store, or an earlier one on the same path, could not read:
    // answered once by each store (each start), so that one screen tells it, and by
    // every store until acknowledgeUnreadableFile, for the notice is kept in the
    // store's own file: a start that ends before the player is told leaves it to
    // the next. An empty file when there is nothing to tell.
    UnreadableFile takeUnreadableFile();
    // The player has been told: the notice leaves the store (and its file, with the
    // next write, which is made at once).
    void acknowledgeUnreadableFile();
    // Writes are refused: a damaged file at the path could not be kept aside.
    bool isMemoryOnly() const;

  private:
    void load();
    void keepUnreadableFile(const std::string& error);
    void set(const std::string& key, Value value);
    bool synchronizeLocked();
    // Writes these values (and the store's own notice) to the file.
    bool writeLocked(const std::map<std::string, Value>& values);

    mutable std::mutex _mutex;
    std::string _path;
    std::map<std::string, Value> _values;
    bool _dirty = false;
    UnreadableFile _unreadable;
    bool _unreadableTaken = false;
    bool _memoryOnly = false;
};

}  // namespace ge::host
