// Util's way forward from save data that cannot be read: a new player.
#include "Util.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"

#include <string>

namespace {

// Kept files are named as the settings store names its damaged files.
constexpr const char* kAsideSuffix = ".unreadable";

// SQLite's files beside a database belong to it (a hot journal holds the undo of
// a write that stopped half-way): they go where it goes, so that the kept file
// opens as it would have in place. Left behind, a new database would drop them.
const std::vector<std::string>& companions() {
    static const std::vector<std::string> names = {"-journal", "-wal", "-shm"};
    return names;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The settings have forgotten the player: a new start, made or half-made.
bool playerForgotten() {
    return ge::UserDefault::getInstance()->getStringForKey("uuid", "").empty();
}

}  // namespace

std::string Util::nextKeptUserDataPath() {
    ge::FileUtils* files = ge::FileUtils::getInstance();
    const std::string path = userDataPath();
    return files->isFileExist(path) ? files->nextAsideName(path, kAsideSuffix, companions()) : "";
}

bool Util::startAsNewPlayer(std::string* kept, std::string* unwritableFolder) {
    kept->clear();
    unwritableFolder->clear();
    ge::FileUtils* files = ge::FileUtils::getInstance();
    const std::string path = userDataPath();
    const std::string folder = folderOf(path);
    // A new start that an earlier run could not finish (the folder refused to let
    // the old names go) is finished first: until it is, the database there is
    // still the kept file.
    if (!finishStartingAsNewPlayer()) {
        ge::log("util: a new player: the new start made before cannot be finished in %s; nothing changed",
                folder.c_str());
        *unwritableFolder = folder;
        return false;
    }
    // A file whose path or system keep SQLite from it may be whole, and a new
    // player's database could not be opened in its place either: it stays.
    if (isUserDataShut()) {
        ge::log("util: a new player: the user database %s cannot be opened where it is; it stays, and nothing changed",
                path.c_str());
        *unwritableFolder = folder;
        return false;
    }
    // Every file has its kept name before the settings forget the player, and
    // keeps its old one (where the file system allows two) until they have: a
    // stop in between leaves the old player as they were, and the same question
    // names the same kept file. A journal without its database (an older build's
    // stopped move) is kept too: the new database would drop it.
    const ge::FileUtils::KeptFile aside = files->keepAside(path, kAsideSuffix, companions());
    if (aside.failed) {
        ge::log("util: a new player: the user database %s or its journals could not be kept aside; nothing changed",
                path.c_str());
        *unwritableFolder = folder;
        return false;
    }
    // The old names go once the settings have forgotten the player, and the new
    // player's database is made beside them: a folder that refuses that now (names
    // a stopped new start gave, taken again, or no file to keep) would leave the
    // new start half-made.
    if (!files->isDirectoryWritable(folder)) {
        files->undoKeepingAside(aside);
        ge::log("util: a new player: %s cannot be written; nothing changed", folder.c_str());
        *unwritableFolder = folder;
        return false;
    }
    if (!aside.path.empty()) {
        *kept = aside.path;
        ge::log("util: a new player: the unreadable user database is kept as %s", kept->c_str());
    }

    // Written before the next start-up check: it finds no UUID, and so a first
    // start. Set only once written: refused, the old player stays as they were,
    // in this run and in the file.
    ge::UserDefault* settings = ge::UserDefault::getInstance();
    const bool forgotten = settings->setAndFlush({{"uuid", std::string()},
                                                  {"name", std::string()},
                                                  {"coin", 0},
                                                  {"upper_no", 1},
                                                  {"lower_no", 1},
                                                  {"stage", 1},
                                                  {"checkpoint_no", 0}});
    if (!forgotten) {
        // The database goes back to where the old player's settings expect it.
        const bool back = files->undoKeepingAside(aside);
        ge::log("util: a new player: the settings %s could not be written; the old player stays registered%s",
                settings->getFilePath().c_str(), back ? " and nothing changed" : "");
        if (back) kept->clear();
        *unwritableFolder = folderOf(settings->getFilePath());
        return false;
    }
    // Old names that stay (a folder that refuses it now) are removed by the next
    // start-up check, as after a stop here.
    files->finishKeepingAside(aside);
    // Nothing the old player's run held or was told carries over.
    beginRun();
    return true;
}

bool Util::finishStartingAsNewPlayer() {
    // Only a new start whose settings have forgotten the player leaves no UUID
    // beside files that still have their old names too.
    if (!playerForgotten()) return true;
    ge::FileUtils* files = ge::FileUtils::getInstance();
    const std::string path = userDataPath();
    const ge::FileUtils::KeptFile left = files->unfinishedKeepingAside(path, kAsideSuffix, companions());
    if (left.names.empty()) return true;
    ge::log("util: a new player: the move of %s aside stopped half-way; finishing it", path.c_str());
    // Where it cannot be, the old names that stay are logged, and the caller says what it does instead.
    if (!files->finishKeepingAside(left)) return false;
    ge::log("util: a new player: the move of %s aside is finished", path.c_str());
    return true;
}

bool Util::isNewStartUnfinished() {
    if (!playerForgotten()) return false;
    ge::FileUtils* files = ge::FileUtils::getInstance();
    return !files->unfinishedKeepingAside(userDataPath(), kAsideSuffix, companions()).names.empty();
}
