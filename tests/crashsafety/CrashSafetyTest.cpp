// The game's steps that change the wallet, stopped by a crash at every write.
//
// A forked child runs one step with a stop armed at its N-th write: SQLite's
// writes, truncations, syncs and file creations and deletions (through a VFS laid
// over the default one), the settings store's rename of its new file into place
// and its link of a damaged file to the name it is kept under, and the links,
// renames and removals that keep unreadable save data aside. At that write the
// child ends at once with _exit, as a crash would, before the write happens. The
// parent then opens the user database and the settings as the next start of the
// game would and finds either the whole step or none of it. N runs from 1 until
// the child finishes the step without reaching N.
//
// This program holds only these tests: it forks, so it must have a single thread,
// and its own rename(), link() and unlink() count the file writes of the whole
// process.
#include "StageLayer.h"
#include "Util.h"
#include "game/GameDataFixture.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"
#include "support/DamagedFiles.h"
#include "support/VirtualDisplay.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Exit statuses of the child.
constexpr int kStopped = 86;
constexpr int kFinished = 87;

// The write at which the child stops (0: never) and the writes seen so far.
int gStopAt = 0;
int gWrites = 0;
// While set, link() answers as on a file system without hard links (FAT, exFAT).
bool gNoHardLinks = false;

void reachWrite() {
    if (gStopAt > 0 && ++gWrites >= gStopAt) _exit(kStopped);
}

}  // namespace

// The settings store puts a new file in place with rename(); every other caller
// passes straight through.
extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    reachWrite();
    return next(from, to);
}

extern "C" int link(const char* from, const char* to) {
    using Link = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    reachWrite();
    if (gNoHardLinks) {
        errno = EPERM;
        return -1;
    }
    return next(from, to);
}

extern "C" int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    static const auto next = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    reachWrite();
    return next(path);
}

namespace {

// A VFS over the default one that counts each write before passing it on.
struct StopFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_vfs* gRealVfs = nullptr;

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<StopFile*>(file)->real;
}

int fileClose(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}
int fileRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), out, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    reachWrite();
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    reachWrite();
    return real(f)->pMethods->xTruncate(real(f), size);
}
// A stop point, but not made: what a stopped process wrote stays in the page
// cache, so the test models the crash without waiting for the disk.
int fileSync(sqlite3_file*, int) {
    reachWrite();
    return SQLITE_OK;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int fileLock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int fileUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int fileCheckLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int fileDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// Version 1: no shared memory or memory mapping, which the game's rollback
// journal does not use.
const sqlite3_io_methods* stopFileMethods() {
    static const sqlite3_io_methods methods = [] {
        sqlite3_io_methods m{};
        m.iVersion = 1;
        m.xClose = fileClose;
        m.xRead = fileRead;
        m.xWrite = fileWrite;
        m.xTruncate = fileTruncate;
        m.xSync = fileSync;
        m.xFileSize = fileSize;
        m.xLock = fileLock;
        m.xUnlock = fileUnlock;
        m.xCheckReservedLock = fileCheckLock;
        m.xFileControl = fileControl;
        m.xSectorSize = fileSectorSize;
        m.xDeviceCharacteristics = fileDeviceCharacteristics;
        return m;
    }();
    return &methods;
}

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* stop = reinterpret_cast<StopFile*>(file);
    stop->real = reinterpret_cast<sqlite3_file*>(stop + 1);
    if (flags & SQLITE_OPEN_CREATE) reachWrite();
    int result = gRealVfs->xOpen(gRealVfs, name, stop->real, flags, outFlags);
    stop->base.pMethods = stop->real->pMethods ? stopFileMethods() : nullptr;
    return result;
}
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    reachWrite();
    return gRealVfs->xDelete(gRealVfs, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return gRealVfs->xAccess(gRealVfs, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return gRealVfs->xFullPathname(gRealVfs, name, size, out);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out) {
    return gRealVfs->xRandomness(gRealVfs, size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds) {
    return gRealVfs->xSleep(gRealVfs, microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* out) {
    return gRealVfs->xCurrentTime(gRealVfs, out);
}
int vfsLastError(sqlite3_vfs*, int size, char* out) {
    return gRealVfs->xGetLastError(gRealVfs, size, out);
}

// Makes the counting VFS the default for every connection opened from now on
// (in the test process too, where nothing stops and syncs are skipped as well).
void installStopVfs() {
    static sqlite3_vfs vfs;
    if (gRealVfs) return;
    gRealVfs = sqlite3_vfs_find(nullptr);
    vfs = sqlite3_vfs{};
    vfs.iVersion = 1;
    vfs.szOsFile = static_cast<int>(sizeof(StopFile)) + gRealVfs->szOsFile;
    vfs.mxPathname = gRealVfs->mxPathname;
    vfs.zName = "stop-at-write";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsLastError;
    sqlite3_vfs_register(&vfs, 1);
}

// Runs the step in a child that stops at its stopAt-th write. True when the child
// stopped there, false when it finished the step first.
bool runStoppedAt(const std::function<void()>& step, int stopAt) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        gWrites = 0;
        gStopAt = stopAt;
        step();
        _exit(kFinished);
    }
    int status = 0;
    EXPECT_GT(child, 0);
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_TRUE(code == kStopped || code == kFinished) << "exit code " << code;
    return code == kStopped;
}

}  // namespace

namespace game::test {
namespace {

// What the game finds on its next start: the step done or not done.
enum class Found { None, Whole, Neither };

class CrashSafetyTest : public GameDataFixture {
  protected:
    void SetUp() override {
        installStopVfs();
        GameDataFixture::SetUp();
    }

    struct Step {
        const char* name;
        std::function<void()> prepare;  // in the test process, before the child
        std::function<void()> run;      // in the child
        std::function<bool()> isNone;   // as the next start sees it
        std::function<bool()> isWhole;
    };

    // The next start: settings and databases read afresh from the files.
    static void restart() {
        ge::UserDefault::destroyInstance();
        ge::host::UserDefaults::resetStandard();
        ge::FileUtils::destroyInstance();
    }

    static std::string integrity() {
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(userDbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW) {
                result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return result;
    }

    static std::vector<std::string> settingsLeftovers() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(ge::host::Folders::configDirectory())) {
            const std::string name = entry.path().filename().string();
            if (name != "UserDefaults.plist") found.push_back(name);
        }
        return found;
    }

    static int rows(const std::string& table) { return queryInt("SELECT count(*) FROM " + table); }

    // Stops the step at each of its writes in turn; the number of writes it has.
    int stopAtEveryWrite(const Step& step) {
        int writes = 0;
        for (int stopAt = 1; stopAt <= 200; ++stopAt) {
            SCOPED_TRACE(std::string(step.name) + ", stopped at write " + std::to_string(stopAt));
            wipe();
            Util::initUserData();
            step.prepare();
            const bool stopped = runStoppedAt(step.run, stopAt);
            if (HasFailure()) return writes;

            // As the files are (the journal rolled back), and once the game has
            // started on them (which completes registrations older builds left
            // half-way, and must leave these as they are).
            restart();
            EXPECT_EQ(integrity(), "ok");
            const bool none = step.isNone(), whole = step.isWhole();
            EXPECT_TRUE(none || whole) << "half of the step is left";
            Util::initUserData();
            EXPECT_EQ(step.isNone(), none);
            EXPECT_EQ(step.isWhole(), whole);
            if (stopAt == 1) {
                EXPECT_TRUE(none) << "the step was done before its first write";
            }
            if (!stopped) {
                EXPECT_TRUE(whole) << "the step finished without being done";
                std::printf("%s: stopped at each of its %d writes\n", step.name, writes);
                return writes;
            }
            // An interrupted settings write leaves nothing behind once they are read.
            EXPECT_EQ(settingsLeftovers(), std::vector<std::string>{});
            ++writes;
            if (HasFailure()) return writes;
        }
        ADD_FAILURE() << step.name << " did not finish within 200 writes";
        return writes;
    }

    static ge::UserDefault* store() { return ge::UserDefault::getInstance(); }

    // A file's bytes, or "<none>" when there is no file.
    static std::string bytes(const std::string& path) {
        return std::filesystem::is_regular_file(path) ? ge::test::readWholeFile(path) : std::string("<none>");
    }

    // The UUID the settings file holds, as the next start reads it.
    static std::string settingsUuid() {
        return ge::host::UserDefaults(ge::host::Folders::configDirectory() + "/UserDefaults.plist")
            .stringForKey("uuid")
            .value_or("");
    }

    // The names of the user database's kept files, in order.
    static std::vector<std::string> keptUserData() {
        std::vector<std::string> found;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(userDbPath()).parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".unreadable") != std::string::npos) found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    static void removeKeptUserData() {
        for (const std::string& name : keptUserData()) {
            std::filesystem::remove(std::filesystem::path(userDbPath()).parent_path() / name);
        }
    }

    // The player confirms a new start.
    static void startOver() {
        std::string keptAs, unwritable;
        Util::startAsNewPlayer(&keptAs, &unwritable);
    }
};

TEST_F(CrashSafetyTest, RegistrationIsWholeOrNotThere) {
    const Step step{
        "registration",
        [] {},
        [] { Util::registUser(7, "00000000-0000-0000-0000-000000000007", "runner"); },
        [] {
            return Util::getUno() == 0 && rows("user_status") == 0 && rows("user_chara") == 0 &&
                   rows("user_stage") == 0 && store()->getIntegerForKey("coin", -1) == -1;
        },
        [] {
            return Util::getUno() == 7 && Util::getCoin() == 100 && Util::hasChara(1, 1) && Util::hasChara(1, 0) &&
                   Util::isStageOpen(1) && rows("user_chara") == 2 && rows("user_stage") == 1;
        },
    };
    EXPECT_GT(stopAtEveryWrite(step), 3);

    // Not registered after a stop: the game registers again, and that one holds.
    wipe();
    Util::initUserData();
    runStoppedAt(step.run, 3);
    restart();
    Util::initUserData();
    ASSERT_EQ(Util::getUno(), 0);
    step.run();
    EXPECT_TRUE(step.isWhole());
}

// The settings hold the play copy of the wallet: after the stop it is the old or
// the new count, and the database's wallet is the one the next play starts from.
TEST_F(CrashSafetyTest, PurchasesAreWholeOrNotThere) {
    auto registered = [] {
        Util::registUser(7, "u", "runner");
        Util::setCoin(1000);
    };
    auto walletIs = [](int coins) {
        const int copy = store()->getIntegerForKey("coin", -1);
        return Util::getCoin() == coins && (copy == 1000 || copy == coins);
    };
    const Step steps[] = {
        {"stage purchase", registered, [] { Util::buyStage(4, 500); },
         [=] { return walletIs(1000) && !Util::isStageOpen(4); },
         [=] { return walletIs(500) && Util::isStageOpen(4); }},
        {"character purchase (and gacha draw)", registered, [] { Util::buyChara(6, 1, 300); },
         [=] { return walletIs(1000) && !Util::hasChara(6, 1); },
         [=] { return walletIs(700) && Util::hasChara(6, 1) && rows("user_chara") == 3; }},
    };
    for (const auto& step : steps) EXPECT_GT(stopAtEveryWrite(step), 3) << step.name;
}

TEST_F(CrashSafetyTest, AStageClearIsWholeOrNotThere) {
    const Step step{
        "stage clear",
        [] {
            Util::registUser(7, "u", "runner");
            Util::setCoin(100);
            Util::addStage(2);
            Util::setHighScore(2, 30);
            Util::setPlayCoin(130);
        },
        [] { Util::recordStageResult(2, 80, Util::getPlayCoin(), 3); },
        [] { return Util::getCoin() == 100 && Util::getHighScore(2) == 30 && !Util::isStageOpen(3); },
        [] {
            return Util::getCoin() == 130 && Util::getHighScore(2) == 80 && rows("user_score") == 1 &&
                   Util::isStageOpen(3);
        },
    };
    EXPECT_GT(stopAtEveryWrite(step), 3);
}

TEST_F(CrashSafetyTest, AGiftCreditIsWholeOrNotThere) {
    const Step step{
        "gift credit",
        [] {
            Util::registUser(7, "u", "runner");
            Util::setCoin(100);
        },
        [] { Util::creditGift(41, 250); },
        [] { return Util::getCoin() == 100 && !Util::isGiftCredited(41); },
        [] { return Util::getCoin() == 350 && Util::isGiftCredited(41) && rows("user_gift") == 1; },
    };
    EXPECT_GT(stopAtEveryWrite(step), 3);

    // Credited once, whatever the stop: the server sending the gift again adds nothing.
    for (int stopAt = 1; stopAt <= 3; ++stopAt) {
        wipe();
        Util::initUserData();
        step.prepare();
        runStoppedAt(step.run, stopAt);
        restart();
        Util::creditGift(41, 250);
        Util::creditGift(41, 250);
        EXPECT_EQ(Util::getCoin(), 350) << "stopped at write " << stopAt;
    }
}

// The stage pays today's login bonus when its countdown finds it waiting. After a
// stop the next start finds it paid and taken, or waiting and unpaid: never paid
// twice, never lost.
TEST_F(CrashSafetyTest, ALoginBonusIsPaidOnce) {
    auto today = [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::snprintf(text, sizeof text, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        return std::string(text);
    };
    auto walletIs = [](int coins) {
        const int copy = store()->getIntegerForKey("coin", -1);
        return Util::getCoin() == coins && (copy == 1000 || copy == coins);
    };
    // The countdown's step: the second consecutive day pays 50.
    auto pay = [] {
        if (Util::hasLoginBonus()) StageLayer::payLoginBonus(Util::getLoginCount());
    };
    const Step step{
        "login bonus",
        [&] {
            Util::registUser(7, "u", "runner");
            Util::setCoin(1000);
            execUserDb("INSERT INTO user_login_history (last_date,count,isBonus) VALUES('" + today() + "',2,0)");
        },
        pay,
        [=] { return walletIs(1000) && Util::hasLoginBonus(); },
        [=] { return walletIs(1050) && !Util::hasLoginBonus(); },
    };
    EXPECT_GT(stopAtEveryWrite(step), 3);

    // Whatever the stop, the stage of the next start leaves the wallet paid once.
    for (int stopAt = 1; stopAt <= 12; ++stopAt) {
        wipe();
        Util::initUserData();
        step.prepare();
        runStoppedAt(step.run, stopAt);
        restart();
        pay();
        pay();
        EXPECT_EQ(Util::getCoin(), 1050) << "stopped at write " << stopAt;
    }
}

// A start that finds the settings file damaged keeps it aside and, until a title
// has told the player, keeps the notice. Stopped at any of its writes before the
// title, the next start still finds the damaged file kept once, whole, and tells.
TEST_F(CrashSafetyTest, ASettingsResetIsToldAfterAStopAtAnyWrite) {
    const std::string settingsFile = ge::host::Folders::configDirectory() + "/UserDefaults.plist";
    auto keptFiles = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(ge::host::Folders::configDirectory())) {
            if (entry.path().filename().string().rfind("UserDefaults.plist.unreadable", 0) == 0) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    };
    // The settings writes of the launch up to its title: the screen's kind, then
    // the start-up check's first-start flag and language.
    auto launch = [] {
        restart();
        store()->setStringForKey("retina", "retina");
        store()->flush();
        store()->setBoolForKey("init", true);
        store()->flush();
        store()->setIntegerForKey("lang", Util::kLangEnglish);
        store()->flush();
    };
    int writes = 0;
    for (int stopAt = 1; stopAt <= 200; ++stopAt) {
        SCOPED_TRACE("stopped at write " + std::to_string(stopAt));
        wipe();
        for (const std::string& kept : keptFiles()) std::filesystem::remove(kept);
        {
            std::ofstream out(settingsFile, std::ios::binary | std::ios::trunc);
            out << ge::test::randomBytes();
        }
        const bool stopped = runStoppedAt(launch, stopAt);
        if (HasFailure()) return;

        restart();
        const ge::UserDefault::UnreadableFile told = store()->takeUnreadableFile();
        EXPECT_TRUE(told.kept);
        EXPECT_EQ(keptFiles(), std::vector<std::string>{settingsFile + ".unreadable"});
        EXPECT_EQ(told.file, settingsFile + ".unreadable");
        EXPECT_EQ(ge::test::readWholeFile(told.file), ge::test::randomBytes());
        // Told: the start after this one says nothing.
        store()->acknowledgeUnreadableFile();
        restart();
        EXPECT_EQ(store()->takeUnreadableFile().file, "");
        if (HasFailure() || !stopped) break;
        ++writes;
    }
    std::printf("settings reset: stopped at each of its %d writes\n", writes);
    EXPECT_GT(writes, 3);
}

// The player confirms a new start while the save data cannot be read: the user
// database and its journal are kept aside and the settings forget the player.
// Stopped at any of its writes, the next start finds the old player with both
// files in place, or the new start with both kept side by side, and never a
// journal apart from its database, which a new database would drop. A new start
// confirmed again after a stop keeps them under the same name, once.
TEST_F(CrashSafetyTest, ANewStartKeepsTheJournalWithTheDatabaseAfterAStopAtAnyWrite) {
    const std::string db = userDbPath();
    const std::string kept = db + ".unreadable";
    const std::string damaged = ge::test::randomBytes(), undo = "the undo of a write that stopped";
    const std::vector<std::string> keptSideBySide = {"app.db.unreadable", "app.db.unreadable-journal"};
    int writes = 0;
    for (int stopAt = 1; stopAt <= 200; ++stopAt) {
        SCOPED_TRACE("stopped at write " + std::to_string(stopAt));
        wipe();
        removeKeptUserData();
        std::filesystem::remove(db + "-journal");
        store()->setStringForKey("uuid", "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D");
        ASSERT_TRUE(store()->flush());
        {
            std::ofstream(db, std::ios::binary) << damaged;
            std::ofstream(db + "-journal", std::ios::binary) << undo;
        }
        const bool stopped = runStoppedAt(startOver, stopAt);
        if (HasFailure()) return;

        // The next start, and its start-up check.
        restart();
        Util::initUserData();
        const bool old = settingsUuid() == "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";
        if (old) {
            EXPECT_TRUE(bytes(db) == damaged) << "the database is not in its place";
            EXPECT_EQ(bytes(db + "-journal"), undo);
            // The player confirms again, and is told the same kept name.
            EXPECT_EQ(Util::nextKeptUserDataPath(), kept);
            startOver();
            restart();
            Util::initUserData();
        }
        EXPECT_EQ(settingsUuid(), "");
        EXPECT_TRUE(bytes(kept) == damaged) << "the database is not kept as " << kept;
        EXPECT_EQ(bytes(kept + "-journal"), undo);
        EXPECT_EQ(keptUserData(), keptSideBySide);
        EXPECT_TRUE(Util::isUserDataReadable()) << "no new player's database";
        EXPECT_FALSE(std::filesystem::exists(db + "-journal"));
        if (stopAt == 1) EXPECT_TRUE(old) << "the new start was made before its first write";
        if (HasFailure() || !stopped) break;
        ++writes;
    }
    removeKeptUserData();
    std::printf("new start: stopped at each of its %d writes\n", writes);
    EXPECT_GT(writes, 3);
}

// The same new start where link() is refused (the file system has no hard
// links, and every file is renamed instead), and with a journal that an older
// build left without its database: stopped at any write, the next start finds
// the old player with every file under one of its names, or the new start with
// each file kept (the journal without a database under a name of its own), and
// a new start confirmed again completes it. No journal is ever dropped.
TEST_F(CrashSafetyTest, ANewStartKeepsEveryJournalWithOrWithoutHardLinksAfterAStopAtAnyWrite) {
    const std::string db = userDbPath();
    const std::string damaged = ge::test::randomBytes(), undo = "the undo of a write that stopped";
    const std::string uuid = "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";
    const std::filesystem::path folder = std::filesystem::path(db).parent_path();
    const struct {
        const char* name;
        bool database;  // the journal's database is there
        bool noHardLinks;
        std::vector<std::string> kept;
    } cases[] = {
        {"a database and its journal, without hard links",
         true,
         true,
         {"app.db.unreadable", "app.db.unreadable-journal"}},
        {"a journal without its database", false, false, {"app.db-journal.unreadable"}},
        {"a journal without its database, without hard links", false, true, {"app.db-journal.unreadable"}},
    };
    for (const auto& c : cases) {
        const std::string journalKept = folder / c.kept.back();
        int writes = 0;
        for (int stopAt = 1; stopAt <= 200; ++stopAt) {
            SCOPED_TRACE(std::string(c.name) + ", stopped at write " + std::to_string(stopAt));
            wipe();
            removeKeptUserData();
            std::filesystem::remove(db + "-journal");
            store()->setStringForKey("uuid", uuid);
            ASSERT_TRUE(store()->flush());
            {
                if (c.database) std::ofstream(db, std::ios::binary) << damaged;
                std::ofstream(db + "-journal", std::ios::binary) << undo;
            }
            gNoHardLinks = c.noHardLinks;
            const bool stopped = runStoppedAt(startOver, stopAt);
            if (HasFailure()) break;

            // The next start, and its start-up check.
            restart();
            Util::initUserData();
            if (settingsUuid() == uuid) {
                if (c.database) {
                    // Renamed aside before the stop: the old player finds it kept.
                    EXPECT_TRUE(bytes(db) == damaged || bytes(folder / c.kept.front()) == damaged)
                        << "the database is lost";
                }
                EXPECT_TRUE(bytes(db + "-journal") == undo || bytes(journalKept) == undo) << "the journal is lost";
                startOver();
                restart();
                Util::initUserData();
            }
            gNoHardLinks = false;
            EXPECT_EQ(settingsUuid(), "");
            if (c.database) EXPECT_TRUE(bytes(folder / c.kept.front()) == damaged) << "the database is not kept";
            EXPECT_EQ(bytes(journalKept), undo);
            EXPECT_EQ(keptUserData(), c.kept);
            EXPECT_TRUE(Util::isUserDataReadable()) << "no new player's database";
            EXPECT_FALSE(std::filesystem::exists(db + "-journal"));
            if (HasFailure() || !stopped) break;
            ++writes;
        }
        gNoHardLinks = false;
        removeKeptUserData();
        std::printf("new start, %s: stopped at each of its %d writes\n", c.name, writes);
        EXPECT_GT(writes, 1) << c.name;
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace game::test
