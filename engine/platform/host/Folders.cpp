/*
 * Resolves the application's well-known folders from environment variables and XDG defaults,
 * falling back to /tmp when HOME is not absolute. The data, cache and config folders are an XDG
 * base directory with the application name appended, and each call creates every missing level.
 * The bundle folder prefers a mutex-guarded override, then the environment, then the executable's
 * folder. The pictures folder comes from the environment or the user-dirs.dirs file and is never
 * created.
 */
#include "platform/host/Folders.h"

#include "foundation/Log.h"
#include "platform/host/FileManager.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace ge::host {
namespace {

// Guards gBundleOverride, since setBundleDirectory may run while bundleDirectory reads on another
// thread.
std::mutex gBundleMutex;
std::string gBundleOverride;

// The XDG base directory rules: the variable when it holds an absolute path,
// else $HOME followed by the fallback.
std::string xdgDirectory(const char* variable, const char* homeFallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    std::string base = (home && home[0] == '/') ? home : "/tmp";
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + homeFallback;
}

std::string applicationFolder(const char* variable, const char* homeFallback) {
    std::string folder = xdgDirectory(variable, homeFallback);
    // A variable's value is returned untouched by xdgDirectory, so one trailing slash is dropped
    // here: XDG_CACHE_HOME="/var/c/" gives "/var/c/velloria".
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/";
    folder += Folders::kApplicationName;
    // A failure is only logged; the path is returned anyway and may not exist.
    if (!FileManager::isDirectory(folder) && !FileManager::makeDirectories(folder)) {
        ge::log("Folders: cannot create %s", folder.c_str());
    }
    return folder;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    std::string base = (home && home[0] == '/') ? home : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

// XDG_PICTURES_DIR="$HOME/Pictures" in the user-dirs.dirs file: a quoted value
// that is either absolute or starts with $HOME. Empty when the file has none.
std::string picturesFromUserDirs() {
    std::ifstream file(xdgDirectory("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    std::string found;
    // Reading continues past a match, so the last valid line in the file wins.
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        size_t end = line.find('"', key.size());
        if (end == std::string::npos) continue;
        std::string value = line.substr(key.size(), end - key.size());
        // Only "$HOME" alone or followed by "/" expands: "$HOME/Pics" with HOME="/home/u/" gives
        // "/home/u/Pics", while "$HOMEX" stays relative and is then ignored.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            value = homeDirectory() + value.substr(5);
        }
        if (!value.empty() && value[0] == '/') found = value;
    }
    return found;
}

}  // namespace

std::string Folders::userPicturesDirectory() {
    std::string folder;
    const char* value = std::getenv("XDG_PICTURES_DIR");
    if (value && value[0] == '/') folder = value;
    if (folder.empty()) folder = picturesFromUserDirs();
    if (folder.empty()) folder = homeDirectory() + "/Pictures";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string Folders::bundleDirectory() {
    {
        std::lock_guard<std::mutex> lock(gBundleMutex);
        if (!gBundleOverride.empty()) return gBundleOverride;
    }
    const char* fromEnvironment = std::getenv("GE_RESOURCE_DIR");
    // Any non-empty value is taken as given, even a relative path.
    if (fromEnvironment && fromEnvironment[0]) return fromEnvironment;
    return FileManager::executableDirectory() + "/Resources";
}

void Folders::setBundleDirectory(const std::string& path) {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    gBundleOverride = path;
}

std::string Folders::documentsDirectory() {
    return applicationFolder("XDG_DATA_HOME", ".local/share");
}

std::string Folders::cachesDirectory() {
    return applicationFolder("XDG_CACHE_HOME", ".cache");
}

std::string Folders::configDirectory() {
    return applicationFolder("XDG_CONFIG_HOME", ".config");
}

}  // namespace ge::host
