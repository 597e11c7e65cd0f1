#include "platform/host/Folders.h"

#include "foundation/Log.h"
#include "platform/host/FileManager.h"

#include <cstdlib>
#include <mutex>

namespace ge::host {
namespace {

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
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/";
    folder += Folders::kApplicationName;
    if (!FileManager::isDirectory(folder) && !FileManager::makeDirectories(folder)) {
        ge::log("Folders: cannot create %s", folder.c_str());
    }
    return folder;
}

}  // namespace

std::string Folders::bundleDirectory() {
    {
        std::lock_guard<std::mutex> lock(gBundleMutex);
        if (!gBundleOverride.empty()) return gBundleOverride;
    }
    const char* fromEnvironment = std::getenv("GE_RESOURCE_DIR");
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
