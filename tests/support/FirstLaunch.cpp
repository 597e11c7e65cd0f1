/*
 * Puts the game into its first-launch state for a test. open keeps its options for close, sets the
 * bundle to the project's Resources folder and deletes the settings and the user database. close
 * deletes them again and clears the bundle directory.
 */
#include "support/FirstLaunch.h"

#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>

namespace ge::test {

void FirstLaunch::open(const Options& options) {
    _options = options;
    if (options.english) {
        // These three override LANG, so they are cleared for LANG to take effect.
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "en_US.UTF-8", 1);
    }
    host::Folders::setBundleDirectory((sourceDir() / "Resources").string());
    wipeUserData(options.dropFileService);
    // This comes after the wipe, which may end the file service and its search paths.
    if (options.gameSearchPaths) useGameSearchPaths();
}

void FirstLaunch::close() {
    wipeUserData(_options.dropFileService);
    host::Folders::setBundleDirectory("");
    if (_options.english) unsetenv("LANG");
}

void FirstLaunch::wipeUserData(bool dropFileService) {
    forgetSettings();
    if (dropFileService) FileUtils::destroyInstance();
    std::filesystem::remove(host::Folders::configDirectory() + "/UserDefaults.plist");
    // The path is taken from the file service after any destroyInstance above, so a new instance
    // supplies it.
    std::filesystem::remove(userDatabasePath());
}

void FirstLaunch::forgetSettings() {
    UserDefault::destroyInstance();
    host::UserDefaults::resetStandard();
}

void FirstLaunch::useGameSearchPaths() {
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths({(sourceDir() / "Resources").string() + "/"});
    files->setSearchResolutionsOrder({"HD"});
}

std::string FirstLaunch::userDatabasePath() {
    return FileUtils::getInstance()->getWritablePath() + "app.db";
}

}  // namespace ge::test
