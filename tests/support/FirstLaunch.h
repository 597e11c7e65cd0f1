#pragma once

#include <string>

namespace ge::test {

// The game as its first launch finds it: the project's Resources folder as the
// bundle, no settings (in memory or on disk) and no user database. A game test
// fixture opens it in SetUp, before anything reads the settings, and closes it in
// TearDown, which wipes again and puts the bundle (and the locale) back.
class FirstLaunch {
  public:
    struct Options {
        // LANG en_US.UTF-8, with nothing set that would override it; unset on close.
        bool english = true;
        // The wipes also end the file service, and with it the search paths set so far.
        bool dropFileService = true;
        // After the first wipe, the game's search paths (useGameSearchPaths).
        bool gameSearchPaths = false;
    };

    void open(const Options& options);
    void open() { open(Options()); }
    void close();

    // No settings and no user database; with dropFileService the file service goes too.
    static void wipeUserData(bool dropFileService);
    // Forgets the settings held in memory, so that reads come from what was flushed.
    static void forgetSettings();
    // The file service looking in the project's Resources folder, "HD" first, as the
    // game sets it up at start.
    static void useGameSearchPaths();
    // Where the game keeps its user database.
    static std::string userDatabasePath();

  private:
    Options _options;
};

}  // namespace ge::test
