// Util's way forward from save data that cannot be read: a new player.
#include "Util.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"

namespace {

// Kept files are named as the settings store names its damaged files.
constexpr const char* kAsideSuffix = ".unreadable";
// SQLite's files beside a database belong to it (a hot journal holds the undo of
// a write that stopped half-way): they go where it goes, so that the kept file
// opens as it would have in place. Left behind, a new database would drop them.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};

}  // namespace

std::string Util::nextKeptUserDataPath() {
    ge::FileUtils* files = ge::FileUtils::getInstance();
    const std::string path = userDataPath();
    return files->isFileExist(path) ? files->nextAsideName(path, kAsideSuffix) : "";
}

bool Util::startAsNewPlayer(std::string* kept) {
    kept->clear();
    ge::FileUtils* files = ge::FileUtils::getInstance();
    const std::string path = userDataPath();
    if (files->isFileExist(path)) {
        *kept = files->moveAside(path, kAsideSuffix);
        if (kept->empty()) {
            ge::log("util: a new player: the user database %s could not be moved aside; nothing changed", path.c_str());
            return false;
        }
        for (const char* companion : kCompanions) {
            if (!files->isFileExist(path + companion)) continue;
            if (!files->renameFile("", path + companion, *kept + companion)) {
                ge::log("util: a new player: %s%s could not be moved beside the kept database", path.c_str(),
                        companion);
            }
        }
        ge::log("util: a new player: the unreadable user database is kept as %s", kept->c_str());
    }
    // Written before the next start-up check: it finds no UUID, and so a first start.
    ge::UserDefault* settings = ge::UserDefault::getInstance();
    const std::string uuid = settings->getStringForKey("uuid", "");
    settings->setStringForKey("uuid", "");
    settings->setStringForKey("name", "");
    settings->setIntegerForKey("coin", 0);
    settings->setIntegerForKey("upper_no", 1);
    settings->setIntegerForKey("lower_no", 1);
    settings->setIntegerForKey("stage", 1);
    settings->setIntegerForKey("checkpoint_no", 0);
    if (!settings->flush()) {
        ge::log("util: a new player: the settings could not be written; the old player stays registered");
        // As the file still has it: this run registers no one either.
        settings->setStringForKey("uuid", uuid);
        return false;
    }
    // Nothing the old player's run held or was told carries over.
    beginRun();
    return true;
}
