#pragma once

#include <string>

namespace ge::host {

// The well-known folders of the application, the stand-ins for the bundle and
// the user's document and cache directories. All paths come without a trailing
// "/"; the writable ones are created on first use.
class Folders {
  public:
    // The folder name used below the XDG data, cache and config directories.
    static constexpr const char* kApplicationName = "velloria";

    // The read-only resources: set by setBundleDirectory, else the environment
    // variable GE_RESOURCE_DIR (installs and test runs), else "Resources" beside
    // the executable.
    static std::string bundleDirectory();
    // An empty path returns to the default lookup.
    static void setBundleDirectory(const std::string& path);

    // $XDG_DATA_HOME/velloria (default ~/.local/share/velloria): the writable documents.
    static std::string documentsDirectory();
    // $XDG_CACHE_HOME/velloria (default ~/.cache/velloria).
    static std::string cachesDirectory();
    // $XDG_CONFIG_HOME/velloria (default ~/.config/velloria): where the user defaults live.
    static std::string configDirectory();

    // The user's pictures folder (not the application's, and not created here):
    // XDG_PICTURES_DIR from the environment, else from the user-dirs.dirs file in
    // the XDG config home, else ~/Pictures.
    static std::string userPicturesDirectory();
};

}  // namespace ge::host
