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

    // Loads the file at the path when there is one. A file that cannot be read
    // is moved aside to "<path>.unreadable" (or, when a file of that name is kept
    // already, "<path>.unreadable-2", "-3" and so on) so that no later write
    // destroys it, and the store starts empty. Temporary files of writes that a
    // crash interrupted are removed first.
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

    // Writes the store to its file when it changed since the last write; false
    // when that write failed (the changes stay pending).
    bool synchronize();

    const std::string& path() const { return _path; }

    // Where the file this store could not read was kept (see the constructor; its
    // own path when it could not be moved); "" when the file was read or there was
    // none. Answered once, so that the loss is reported once: later calls give "".
    std::string takeUnreadableFile();

  private:
    using Value = std::variant<bool, int, std::string>;

    void load();
    void set(const std::string& key, Value value);
    bool synchronizeLocked();

    mutable std::mutex _mutex;
    std::string _path;
    std::map<std::string, Value> _values;
    bool _dirty = false;
    std::string _unreadableFile;
};

}  // namespace ge::host
