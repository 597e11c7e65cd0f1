#include "Util.h"

#include "GameServer.h"
#include "PlatformBridge.h"
#include "app/Director.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

// Stage file number of each stage index (index 0 is never selected).
const int kStageFileNumbers[] = {1, 1, 2, 3, 8, 6, 5, 7, 4, 9, 10};
constexpr int kStageCount = 10;
// The wallet of a newly registered player.
constexpr int kStartingCoins = 100;

// The gift numbers the wallet has been credited with, one row each.
const char* const kCreateGiftTable =
    "CREATE TABLE IF NOT EXISTS user_gift(no integer not null primary key,gift_no integer not null unique,"
    "coin integer)";

// One connection, closed on every path.
class Connection {
  public:
    Connection() = default;
    ~Connection() { sqlite3_close(_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3** out() { return &_db; }
    sqlite3* get() const { return _db; }

  private:
    sqlite3* _db = nullptr;
};

// One prepared statement, reset and finalized on every path. Values reach SQLite
// only through bound parameters.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &_stmt, nullptr) != SQLITE_OK) {
            ge::log("sql prepare error => %s", sqlite3_errmsg(db));
            sqlite3_finalize(_stmt);
            _stmt = nullptr;
        }
    }
    ~Statement() {
        if (_stmt) {
            sqlite3_reset(_stmt);
            sqlite3_finalize(_stmt);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return _stmt != nullptr; }
    sqlite3_stmt* handle() const { return _stmt; }
    void bind(int index, int value) { sqlite3_bind_int(_stmt, index, value); }
    void bind(int index, const std::string& value) {
        sqlite3_bind_text(_stmt, index, value.c_str(), -1, SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(_stmt); }
    bool nextRow() { return step() == SQLITE_ROW; }
    int columnInt(int column) { return sqlite3_column_int(_stmt, column); }
    std::string columnText(int column) {
        const unsigned char* text = sqlite3_column_text(_stmt, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    // Runs a write once; a result other than a row or done is logged.
    bool execute() {
        int result = step();
        if (result != SQLITE_ROW && result != SQLITE_DONE) {
            ge::log("sql error => %d", result);
            return false;
        }
        return true;
    }

  private:
    sqlite3_stmt* _stmt = nullptr;
};

// What the save data refused this run (a full disk, a read-only folder): the
// game keeps it in memory, so that the player keeps it until the program ends,
// and every write transaction that follows writes it too, first.
struct Unsaved {
    std::optional<int> wallet;
    std::set<int> stages;
    std::map<int, int> highScores;  // stage index -> score
};
Unsaved gUnsaved;

// Writes what the save data refused before; false when it refuses again.
bool writeUnsaved(sqlite3* db);

// A write transaction on one connection: begun at once (taking the write lock),
// rolled back unless committed. The rows of one step of the game are written
// inside one, so that a crash or a failed write leaves all of them or none.
// What the save data refused before goes in with it.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : _db(db) { _active = run("BEGIN IMMEDIATE") && writeUnsaved(db); }
    ~Transaction() {
        if (_active) run("ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool active() const { return _active; }
    bool commit() {
        if (!_active || !run("COMMIT")) return false;
        _active = false;
        gUnsaved = Unsaved();
        return true;
    }

  private:
    bool run(const char* sql) {
        char* error = nullptr;
        int result = sqlite3_exec(_db, sql, nullptr, nullptr, &error);
        if (result != SQLITE_OK) ge::log("sql error => %d (%s: %s)", result, sql, error ? error : "");
        sqlite3_free(error);
        return result == SQLITE_OK;
    }

    sqlite3* _db;
    bool _active = false;
};

ge::UserDefault* settings() {
    return ge::UserDefault::getInstance();
}

// The settings key of the installation's UUID, which the game server knows it by.
constexpr const char* kUuidKey = "uuid";
// The user tables; a user database without all of them holds no player.
const char* const kUserTables[] = {"user_status", "user_stage", "user_score", "user_chara", "user_login_history"};

// Why a write of the save data failed, as the player is told.
enum class WriteFailure {
    // A full disk, a folder that cannot be written, or any other cause than the
    // next (kTextWriteFailed).
    Refused,
    // No descriptor was left to open a file with: the game has as many open as
    // its limit of open files allows (EMFILE), or the system as many as it
    // allows (ENFILE). A higher limit is the way, not disk space
    // (kTextWriteFailedNoDescriptor).
    NoDescriptor,
};

WriteFailure failureOfSystemError(int error) {
    return error == EMFILE || error == ENFILE ? WriteFailure::NoDescriptor : WriteFailure::Refused;
}

// Why a write on `db` failed (the connection it was made on, or one that did
// not open): SQLite keeps on a connection the system error it met last where a
// file could not be opened (the database, its journal: SQLITE_CANTOPEN) or
// read or written (SQLITE_IOERR), through the rollback that follows, as the
// start-up check reads it for a database that does not open (whyNotOpened).
// A full disk (SQLITE_FULL) records none.
WriteFailure failureOn(sqlite3* db) {
    return failureOfSystemError(db ? sqlite3_system_errno(db) : 0);
}

// Runs a write on a connection of its own, closed before this returns (what
// follows then has its descriptors); nothing when it succeeded, else why not.
std::optional<WriteFailure> writeOnItsOwn(const std::function<bool(sqlite3*)>& write) {
    Connection db;
    if (Util::openUserDb(db.out()) == SQLITE_OK && write(db.get())) return std::nullopt;
    return failureOn(db.get());
}

// What the player has been told about the save data this run.
struct SaveNotices {
    // The alert about a failed write has been shown or is on its way.
    bool writeFailure = false;
    // Why the write that brought that alert failed, which it tells.
    WriteFailure why = WriteFailure::Refused;
    // The title has said that the save data cannot be read (which covers writes too).
    bool unreadable = false;
};
SaveNotices gNotices;

void showWriteFailure() {
    if (gNotices.unreadable) return;
    const int textNo =
        gNotices.why == WriteFailure::NoDescriptor ? Util::kTextWriteFailedNoDescriptor : Util::kTextWriteFailed;
    showPlayerAlert(Util::getText(Util::kTextSaveData), Util::getText(textNo));
}

// A write of the save data failed: logged each time, with why; the player is
// told once a run, why the first one failed. The alert comes at the next frame,
// on the screen shown then: the screen whose work failed to be saved may be
// about to leave.
void writeFailed(const std::string& what, WriteFailure why) {
    ge::log("util: %s could not be saved%s", what.c_str(),
            why == WriteFailure::NoDescriptor ? ": no file descriptor was left to open a file with" : "");
    if (gNotices.writeFailure) return;
    gNotices.writeFailure = true;
    gNotices.why = why;
    if (ge::Director* director = ge::Director::getInstanceIfExists()) {
        director->getScheduler()->performFunctionInMainThread(showWriteFailure);
    } else {
        showWriteFailure();
    }
}

void flushSettings(const char* key) {
    if (settings()->flush()) return;
    const int error = errno;
    // A damaged settings file that could not be kept aside is never written over;
    // the title has told the player that settings changes are not saved.
    if (settings()->isMemoryOnly()) {
        ge::log("util: the setting \"%s\" is kept in memory only", key);
        return;
    }
    writeFailed(std::string("the setting \"") + key + "\"", failureOfSystemError(error));
}

void storeInt(const char* key, int value) {
    settings()->setIntegerForKey(key, value);
    flushSettings(key);
}

void storeBool(const char* key, bool value) {
    settings()->setBoolForKey(key, value);
    flushSettings(key);
}

void storeString(const char* key, const std::string& value) {
    settings()->setStringForKey(key, value);
    flushSettings(key);
}

std::string userDbPath() {
    return Util::userDataPath();
}

// Opens the user database only when it exists: nothing is created. SQLite gives
// the thread's last system error with a failure, also with one of its own (a
// path it finds too long), which an older call's would then stand for: none
// stands before.
int openExistingUserDb(sqlite3** db, int flags) {
    errno = 0;
    return sqlite3_open_v2(userDbPath().c_str(), db, flags, nullptr);
}

// Why the user database did not open. SQLite reads nothing of a file to open it,
// so what the file holds is never the reason.
enum class NotOpened {
    Missing,  // no file is there (or something that is not a file)
    Refused,  // the permissions of the file or of a folder above it
    // The file is there, but its path or the system keep SQLite from it: a path
    // longer than SQLite takes (about 500 bytes, far below the system's limit),
    // no descriptor left. It may be whole.
    Shut,
};

// Tells why an open of the user database failed (db as the open left it, maybe
// null), and logs it with SQLite's reason.
NotOpened whyNotOpened(sqlite3* db, int result) {
    const std::string path = userDbPath();
    const int error = db ? sqlite3_system_errno(db) : 0;
    std::error_code looked;
    const std::filesystem::file_type type = std::filesystem::status(path, looked).type();
    if (type == std::filesystem::file_type::not_found) {
        ge::log("util: there is no user database %s", path.c_str());
        return NotOpened::Missing;
    }
    if (!looked && type != std::filesystem::file_type::regular) {
        ge::log("util: the user database %s is not a file", path.c_str());
        return NotOpened::Missing;
    }
    const char* reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    const int refusal = error ? error : looked.value();
    if (refusal == EACCES || refusal == EPERM) {
        ge::log("util: the user database %s may not be opened: %s (%s)", path.c_str(), reason, std::strerror(refusal));
        return NotOpened::Refused;
    }
    // SQLite refuses a path near its limit by itself, before the system sees it
    // (the limit holds the journal's name, 8 bytes longer).
    std::string system = refusal ? std::strerror(refusal) : "no system error";
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!refusal && vfs && path.size() + 8 > static_cast<size_t>(vfs->mxPathname)) {
        system = "its path of " + std::to_string(path.size()) + " bytes is longer than SQLite takes (" +
                 std::to_string(vfs->mxPathname) + " with its journal's)";
    }
    ge::log("util: the user database %s is there but could not be opened: %s (%s)", path.c_str(), reason,
            system.c_str());
    return NotOpened::Shut;
}

bool tableExists(sqlite3* db, const char* table) {
    Statement query(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
    if (!query.ok()) return false;
    query.bind(1, std::string(table));
    return query.nextRow() && query.columnInt(0) > 0;
}

const char* textTable(int lang) {
    switch (lang) {
        case Util::kLangJapanese:
            return "stringval_ja";
        case Util::kLangTraditionalChinese:
            return "stringval_han";
        case Util::kLangSimplifiedChinese:
            return "stringval_kan";
        case Util::kLangKorean:
            return "stringval_kr";
        case Util::kLangThai:
            return "stringval_th";
        default:
            return "stringval";
    }
}

const char* nameTable(int lang) {
    switch (lang) {
        case Util::kLangJapanese:
            return "charaname_ja";
        case Util::kLangTraditionalChinese:
            return "charaname_han";
        case Util::kLangSimplifiedChinese:
            return "charaname_kan";
        case Util::kLangKorean:
            return "charaname_kr";
        case Util::kLangThai:
            return "charaname_th";
        default:
            return "charaname";
    }
}

// The texts of the master database at `master`, by table (one a language),
// each table read whole with its first text and kept for the run: the
// save-data alerts come when the system may have no descriptor left for
// another open of the master database.
struct KeptTexts {
    std::string master;
    std::map<std::string, std::map<int, std::string>> tables;
};

KeptTexts& keptTexts() {
    static KeptTexts kept;
    return kept;
}

// The texts of a language, "/" turned into line feeds: kept, or read now;
// null when the master database cannot be read.
const std::map<int, std::string>* textsOf(int lang) {
    KeptTexts& kept = keptTexts();
    const std::string master = ge::FileUtils::getInstance()->fullPathForFilename("data.db");
    if (master != kept.master) {
        kept.master = master;
        kept.tables.clear();
    }
    const std::string table = textTable(lang);
    auto found = kept.tables.find(table);
    if (found != kept.tables.end()) return &found->second;
    std::map<int, std::string> texts;
    {
        Connection db;
        if (Util::openDataDb(db.out()) != SQLITE_OK) return nullptr;
        Statement query(db.get(), "SELECT no, text FROM " + table);
        if (!query.ok()) return nullptr;
        int result = SQLITE_ROW;
        while ((result = query.step()) == SQLITE_ROW) {
            const int no = query.columnInt(0);
            if (no == 0) continue;
            std::string text = query.columnText(1);
            Util::replaceAll(text, "/", "\n");
            texts[no] = std::move(text);
        }
        if (result != SQLITE_DONE || texts.empty()) return nullptr;
    }
    return &kept.tables.emplace(table, std::move(texts)).first->second;
}

ge::LanguageType deviceLanguage() {
    ge::Application* application = ge::Application::getInstance();
    return application ? application->getCurrentLanguage() : ge::LanguageType::ENGLISH;
}

// The row-key test every query uses: a row with `no` 0 counts as none.
struct UserStatus {
    bool found = false;
    int uno = 0;
    std::string uuid;
    int coin = 0;
    // No wallet update has happened since the user row was written.
    bool coinIsNull = false;
};

// The last user row whose `no` is not 0.
UserStatus readUserStatus(sqlite3* db) {
    UserStatus status;
    Statement query(db, "SELECT * FROM user_status");
    if (!query.ok()) return status;
    while (query.nextRow()) {
        if (query.columnInt(0) == 0) continue;
        status.found = true;
        status.uno = query.columnInt(1);
        status.uuid = query.columnText(2);
        status.coin = query.columnInt(4);
        status.coinIsNull = sqlite3_column_type(query.handle(), 4) == SQLITE_NULL;
    }
    return status;
}

UserStatus lastUserStatus() {
    Connection db;
    if (Util::openUserDb(db.out()) != SQLITE_OK) return UserStatus();
    return readUserStatus(db.get());
}

// Row helpers on an open connection, for the operations that write several rows
// in one transaction.

// The wallet of the last user row (as this run holds it, when the save data
// refused it); false when there is no user row.
bool readWallet(sqlite3* db, int* coins) {
    UserStatus status = readUserStatus(db);
    if (status.found) *coins = gUnsaved.wallet.value_or(status.coin);
    return status.found;
}

bool writeWallet(sqlite3* db, int coins) {
    Statement update(db, "UPDATE user_status SET coin=?");
    if (!update.ok()) return false;
    update.bind(1, coins);
    return update.execute();
}

// True when the query, with up to two integer parameters, yields a row whose `no` is not 0.
bool rowExists(sqlite3* db, const char* sql, int first, int second = 0) {
    Statement query(db, sql);
    if (!query.ok()) return false;
    query.bind(1, first);
    if (sqlite3_bind_parameter_count(query.handle()) > 1) query.bind(2, second);
    bool found = false;
    while (query.nextRow()) {
        if (query.columnInt(0) != 0) found = true;
    }
    return found;
}

bool charaExists(sqlite3* db, int fileNo, int isUpper) {
    return rowExists(db, "SELECT * FROM user_chara WHERE file_no=? AND is_upper=?", fileNo, isUpper);
}

bool insertChara(sqlite3* db, int fileNo, int isUpper) {
    if (charaExists(db, fileNo, isUpper)) return true;
    Statement insert(db, "INSERT INTO user_chara (file_no,is_upper) VALUES(?,?)");
    if (!insert.ok()) return false;
    insert.bind(1, fileNo);
    insert.bind(2, isUpper);
    return insert.execute();
}

bool stageExists(sqlite3* db, int stageIndex) {
    return rowExists(db, "SELECT * FROM user_stage WHERE stage_no=?", stageIndex);
}

bool insertStage(sqlite3* db, int stageIndex) {
    Statement insert(db, "INSERT INTO user_stage (stage_no) VALUES(?)");
    if (!insert.ok()) return false;
    insert.bind(1, stageIndex);
    if (!insert.execute()) return false;
    ge::log("insert stage->%d", stageIndex);
    return true;
}

// One row per stage: the old best goes and the new one comes in its place.
bool replaceHighScore(sqlite3* db, int stageIndex, int score) {
    Statement remove(db, "DELETE FROM user_score WHERE stage_no=?");
    if (!remove.ok()) return false;
    remove.bind(1, stageIndex);
    if (!remove.execute()) return false;
    Statement insert(db, "INSERT INTO user_score (stage_no,high_length) VALUES(?,?)");
    if (!insert.ok()) return false;
    insert.bind(1, stageIndex);
    insert.bind(2, score);
    if (!insert.execute()) return false;
    ge::log("insert stage->%d,score=>%d", stageIndex, score);
    return true;
}

bool writeUnsaved(sqlite3* db) {
    if (gUnsaved.wallet && !writeWallet(db, *gUnsaved.wallet)) return false;
    for (int stageIndex : gUnsaved.stages) {
        if (!stageExists(db, stageIndex) && !insertStage(db, stageIndex)) return false;
    }
    for (const auto& [stageIndex, score] : gUnsaved.highScores) {
        Statement query(db, "SELECT high_length FROM user_score WHERE stage_no=?");
        if (!query.ok()) return false;
        query.bind(1, stageIndex);
        const int stored = query.nextRow() ? query.columnInt(0) : 0;
        if (stored < score && !replaceHighScore(db, stageIndex, score)) return false;
    }
    return true;
}

// The play copy follows every committed wallet change.
void mirrorWallet(int coins) {
    ge::log("coin => %d", coins);
    storeInt("coin", coins);
}

// A registration that an older build wrote in several steps may have stopped
// half-way: a user row without its starting rows. The missing ones (character 1
// on both sides, the starting coins, the first stage) are added in one
// transaction; a complete save is left as it is. Returns the repaired wallet, or
// -1 when the wallet was not touched.
int repairRegistration(sqlite3* db) {
    UserStatus status = readUserStatus(db);
    if (!status.found || status.uno == 0) return -1;
    bool upper = charaExists(db, 1, 1), lower = charaExists(db, 1, 0), stage = stageExists(db, 1);
    if (upper && lower && stage && !status.coinIsNull) return -1;
    ge::log("util: user %d was registered half-way; adding the missing starting rows", status.uno);
    Transaction transaction(db);
    if (!transaction.active()) {
        writeFailed("the repaired registration of user " + std::to_string(status.uno), failureOn(db));
        return -1;
    }
    bool written = (upper || insertChara(db, 1, 1)) && (lower || insertChara(db, 1, 0)) &&
                   (stage || insertStage(db, 1)) && (!status.coinIsNull || writeWallet(db, kStartingCoins));
    if (!written || !transaction.commit()) {
        writeFailed("the repaired registration of user " + std::to_string(status.uno), failureOn(db));
        return -1;
    }
    return status.coinIsNull ? kStartingCoins : -1;
}

// Pays price coins and records what they bought, in one transaction. False, with
// nothing changed, without a user row or with too few coins.
bool spendCoins(int price, const char* what, const std::function<bool(sqlite3*)>& record) {
    if (price < 0) return false;
    Connection db;
    if (Util::openUserDb(db.out()) != SQLITE_OK) {
        writeFailed(std::string("the purchase of ") + what, failureOn(db.get()));
        return false;
    }
    Transaction transaction(db.get());
    if (!transaction.active()) {
        writeFailed(std::string("the purchase of ") + what, failureOn(db.get()));
        return false;
    }
    int coins = 0;
    if (!readWallet(db.get(), &coins)) return false;
    if (coins < price) {
        ge::log("util: %d coins are not enough for %s (%d)", coins, what, price);
        return false;
    }
    if (!writeWallet(db.get(), coins - price) || !record(db.get()) || !transaction.commit()) {
        ge::log("util: %s not bought: the user database refused the change", what);
        writeFailed(std::string("the purchase of ") + what, failureOn(db.get()));
        return false;
    }
    mirrorWallet(coins - price);
    return true;
}

std::string localDate(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string today() {
    std::string date = localDate(std::time(nullptr));
    ge::log("now local date => %s", date.c_str());
    return date;
}

// Whether the login bonus of `date` is waiting (a history row of that date not
// yet taken), logging each row when `trace`; nothing when the history cannot be
// read.
std::optional<bool> loginBonusWaiting(sqlite3* db, const std::string& date, bool trace) {
    Statement query(db, "SELECT * FROM user_login_history WHERE last_date=?");
    if (!query.ok()) return std::nullopt;
    query.bind(1, date);
    bool due = false;
    while (query.nextRow()) {
        if (trace) {
            ge::log("last date => %s  count => %d  isBonus => %d", query.columnText(1).c_str(), query.columnInt(2),
                    query.columnInt(3));
        }
        if (query.columnInt(0) != 0 && query.columnInt(3) == 0) due = true;
    }
    return due;
}

// What the start-up finds of the user tables in an existing user database.
enum class UserTables { Present, Absent, NotOpened };

UserTables findUserTables() {
    Connection db;
    const int result = openExistingUserDb(db.out(), SQLITE_OPEN_READONLY);
    if (result != SQLITE_OK) {
        return whyNotOpened(db.get(), result) == NotOpened::Missing ? UserTables::Absent : UserTables::NotOpened;
    }
    for (const char* table : kUserTables) {
        if (!tableExists(db.get(), table)) return UserTables::Absent;
    }
    return UserTables::Present;
}

// Settings that lost the UUID (a damaged file, reset) get it back from the user
// row that the registration wrote beside it. Without it the game server would not
// know the player's gifts.
void restoreUuid() {
    if (!settings()->getStringForKey(kUuidKey, "").empty()) return;
    if (!ge::FileUtils::getInstance()->isFileExist(userDbPath())) return;
    Connection db;
    if (openExistingUserDb(db.out(), SQLITE_OPEN_READONLY) != SQLITE_OK || !tableExists(db.get(), "user_status")) {
        return;
    }
    const UserStatus status = readUserStatus(db.get());
    if (status.uuid.empty()) return;
    ge::log("util: the settings hold no UUID; user %d's is restored from the user database", status.uno);
    storeString(kUuidKey, status.uuid);
}

}  // namespace

int Util::openUserDb(sqlite3** db) {
    // A failure keeps the thread's last system error, also one of SQLite's own
    // (openExistingUserDb): none stands before, for a write that fails so is
    // told apart by it (failureOn).
    errno = 0;
    return sqlite3_open_v2(userDbPath().c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
}

int Util::openDataDb(sqlite3** db) {
    std::string path = ge::FileUtils::getInstance()->fullPathForFilename("data.db");
    int result = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READONLY, nullptr);
    if (result != SQLITE_OK) ge::log("util: open master database %s failed: %d", path.c_str(), result);
    return result;
}

void Util::initUserData() {
    if (!settings()->getBoolForKey("init", false)) storeBool("init", true);
    // Before anything reads the user database: it may still be the kept file too.
    const bool moved = finishStartingAsNewPlayer();
    if (moved) restoreUuid();

    // Settings holding a UUID belong to a registered installation (or one whose
    // registration was sent). A user database without the user tables (missing,
    // empty, or holding others) is then not made afresh: that would be a new
    // player, whose registration replaces the UUID for good. It stays as it is and
    // reads as unreadable save data.
    const UserTables tables =
        moved && !settings()->getStringForKey(kUuidKey, "").empty() ? findUserTables() : UserTables::Present;
    const bool keep = !moved || tables != UserTables::Present;
    if (tables == UserTables::Absent) {
        ge::log("util: the settings hold a UUID, but the user database holds no user tables; none are made");
    } else if (tables == UserTables::NotOpened) {
        ge::log("util: the settings hold a UUID, and the user database could not be opened; no user tables are made");
    }

    int repairedWallet = -1;
    if (!keep) {
        Connection db;
        if (openUserDb(db.out()) == SQLITE_OK) {
            static const struct {
                const char* table;
                const char* sql;
            } tables[] = {
                {"user_status",
                 "CREATE TABLE IF NOT EXISTS user_status(no integer not null primary key,uno integer, uuid text, "
                 "name text, coin integer)"},
                {"user_stage",
                 "CREATE TABLE IF NOT EXISTS user_stage(no integer not null primary key,stage_no integer)"},
                {"user_score",
                 "CREATE TABLE IF NOT EXISTS user_score(no integer not null primary key,stage_no integer, high_length "
                 "integer)"},
                {"user_chara",
                 "CREATE TABLE IF NOT EXISTS user_chara(no integer not null primary key,file_no integer,is_upper "
                 "integer)"},
                {"user_login_history",
                 "CREATE TABLE IF NOT EXISTS user_login_history(no integer not null primary key,last_date text,count "
                 "integer, isBonus integer)"},
                {"user_gift", kCreateGiftTable},
            };
            for (const auto& table : tables) {
                char* error = nullptr;
                int result = sqlite3_exec(db.get(), table.sql, nullptr, nullptr, &error);
                if (result == SQLITE_OK) {
                    ge::log("create %s table succeed", table.table);
                } else {
                    ge::log("create %s table %d => %s", table.table, result, error ? error : "");
                }
                sqlite3_free(error);
            }
            repairedWallet = repairRegistration(db.get());
        } else {
            ge::log("util: open user database failed");
        }
    }
    if (repairedWallet >= 0) mirrorWallet(repairedWallet);
    // Read only now that the tables exist: a first start has none before this.
    if (!keep && getUno() != 0) setAnalyticsUserId(getUserIdText());

    if (getLang() != 0) return;
    int lang = kLangEnglish;
    switch (deviceLanguage()) {
        case ge::LanguageType::JAPANESE:
            lang = kLangJapanese;
            break;
        case ge::LanguageType::KOREAN:
            lang = kLangKorean;
            break;
        case ge::LanguageType::CHINESE:
            lang = isTraditionalChineseDevice() ? kLangTraditionalChinese : kLangSimplifiedChinese;
            break;
        default:
            lang = getThaiOrEnglishLang();
            break;
    }
    setLang(lang);
}

void Util::beginRun() {
    gNotices = SaveNotices();
    gUnsaved = Unsaved();
    textsOf(getLang());
}

void Util::tellSaveDataUnreadable(ge::Node* screen, SaveData why) {
    gNotices.unreadable = true;
    if (why == SaveData::NewStartUnfinished) {
        const std::string path = userDataPath();
        showPlayerAlert(getText(kTextSaveData), {getText(kTextNewPlayerFailed), path.substr(0, path.rfind('/') + 1)},
                        "OK", screen);
        return;
    }
    const int textNo = why == SaveData::Refused ? kTextSaveDataRefused
                       : why == SaveData::Shut  ? kTextSaveDataShut
                                                : kTextUnreadableMessage;
    showPlayerAlert(getText(kTextSaveData), {getText(textNo), userDataPath()}, "OK", screen);
}

std::string Util::userDataPath() {
    return ge::FileUtils::getInstance()->getWritablePath() + "app.db";
}

Util::SaveData Util::checkUserData() {
    if (isNewStartUnfinished()) {
        ge::log("util: a new start stopped half-way and cannot be finished: %s cannot be written",
                userDataPath().c_str());
        return SaveData::NewStartUnfinished;
    }
    Connection db;
    // Nothing is created here: a missing file stays missing.
    int result = openExistingUserDb(db.out(), SQLITE_OPEN_READWRITE);
    // Only a missing file is unreadable save data: a file there that did not open
    // may be whole, and is told as one the game may not open, for its permissions
    // or for its path or the system.
    if (result != SQLITE_OK) {
        const NotOpened why = whyNotOpened(db.get(), result);
        if (why == NotOpened::Missing) return SaveData::Unreadable;
        return why == NotOpened::Refused ? SaveData::Refused : SaveData::Shut;
    }
    // SQLite opens a file it may not write read-only: the first save would fail.
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        ge::log("util: the user database can be read but not written");
        return SaveData::Refused;
    }
    // Every page is read: a truncated or overwritten file shows here, not later as
    // an empty table that looks like a new player.
    std::string verdict;
    {
        Statement check(db.get(), "PRAGMA quick_check");
        if (check.ok() && check.nextRow()) verdict = check.columnText(0);
    }
    if (verdict != "ok") {
        ge::log("util: the user database is damaged: %s", verdict.empty() ? sqlite3_errmsg(db.get()) : verdict.c_str());
        return SaveData::Unreadable;
    }
    for (const char* table : kUserTables) {
        Statement query(db.get(), std::string("SELECT count(*) FROM ") + table);
        if (!query.ok() || !query.nextRow()) {
            ge::log("util: the user database has no readable %s table", table);
            return SaveData::Unreadable;
        }
    }
    return SaveData::Readable;
}

bool Util::isUserDataShut() {
    Connection db;
    const int result = openExistingUserDb(db.out(), SQLITE_OPEN_READWRITE);
    return result != SQLITE_OK && whyNotOpened(db.get(), result) == NotOpened::Shut;
}

int Util::getUno() {
    return lastUserStatus().uno;
}

std::string Util::getUserIdText() {
    UserStatus status = lastUserStatus();
    if (!status.found || status.uno == 0) return "0";
    uint32_t id = 1000000000u - static_cast<uint32_t>(status.uno);
    char text[16];
    std::snprintf(text, sizeof text, "%x", id);
    return text;
}

int Util::getLang() {
    return settings()->getIntegerForKey("lang", 0);
}

void Util::setLang(int lang) {
    storeInt("lang", lang);
}

void Util::registUser(int uno, const std::string& uuid, const std::string& name) {
    const std::optional<WriteFailure> failed = writeOnItsOwn([&](sqlite3* db) {
        Transaction transaction(db);
        if (!transaction.active()) return false;
        Statement insert(db, "INSERT INTO user_status (uno,uuid,name) VALUES(?,?,?)");
        if (!insert.ok()) return false;
        insert.bind(1, uno);
        insert.bind(2, uuid);
        insert.bind(3, name);
        // The user row, character 1 on both sides, the starting coins and the first
        // stage: all of them or none.
        return insert.execute() && insertChara(db, 1, 1) && insertChara(db, 1, 0) &&
               writeWallet(db, kStartingCoins) && (stageExists(db, 1) || insertStage(db, 1)) && transaction.commit();
    });
    if (failed) {
        writeFailed("the registration of user " + std::to_string(uno), *failed);
        return;
    }
    mirrorWallet(kStartingCoins);
    if (getUno() != 0) setAnalyticsUserId(getUserIdText());
}

void Util::addChara(int fileNo, int isUpper) {
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK || !insertChara(db.get(), fileNo, isUpper)) {
        writeFailed("character " + std::to_string(fileNo), failureOn(db.get()));
    }
}

bool Util::hasChara(int fileNo, int isUpper) {
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) return false;
    Statement query(db.get(), "SELECT * FROM user_chara WHERE file_no=? AND is_upper=?");
    if (!query.ok()) return false;
    query.bind(1, fileNo);
    query.bind(2, isUpper);
    bool found = false;
    while (query.nextRow()) {
        if (query.columnInt(0) != 0) found = true;
    }
    return found;
}

int Util::getCoin() {
    const UserStatus status = lastUserStatus();
    return status.found ? gUnsaved.wallet.value_or(status.coin) : status.coin;
}

void Util::setCoin(int coins) {
    const std::optional<WriteFailure> failed = writeOnItsOwn([coins](sqlite3* db) {
        Transaction transaction(db);
        return transaction.active() && writeWallet(db, coins) && transaction.commit();
    });
    if (failed) {
        writeFailed("the wallet", *failed);
        gUnsaved.wallet = coins;
    }
    mirrorWallet(coins);
}

bool Util::addCoins(int coins) {
    if (coins < 0) {
        ge::log("util: %d coins refused: a negative count", coins);
        return false;
    }
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) {
        writeFailed("the wallet", failureOn(db.get()));
        return false;
    }
    Transaction transaction(db.get());
    if (!transaction.active()) {
        writeFailed("the wallet", failureOn(db.get()));
        return false;
    }
    int wallet = 0;
    if (!readWallet(db.get(), &wallet)) {
        ge::log("util: %d coins refused: no user", coins);
        return false;
    }
    if (wallet > INT_MAX - coins) {
        ge::log("util: %d coins refused: the wallet would overflow", coins);
        return false;
    }
    if (!writeWallet(db.get(), wallet + coins) || !transaction.commit()) {
        writeFailed("the wallet", failureOn(db.get()));
        return false;
    }
    mirrorWallet(wallet + coins);
    return true;
}

bool Util::buyStage(int stageIndex, int price) {
    return spendCoins(price, "a stage", [stageIndex](sqlite3* db) { return insertStage(db, stageIndex); });
}

bool Util::buyChara(int fileNo, int isUpper, int price) {
    return spendCoins(price, "a character",
                      [fileNo, isUpper](sqlite3* db) { return insertChara(db, fileNo, isUpper); });
}

bool Util::creditGift(int giftNumber, int coins) {
    if (coins < 0) {
        ge::log("util: gift %d refused: %d coins is a negative count", giftNumber, coins);
        return false;
    }
    const std::string gift = "gift " + std::to_string(giftNumber);
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) {
        writeFailed(gift, failureOn(db.get()));
        return false;
    }
    // Made here too for a user database from before the table existed.
    char* error = nullptr;
    if (sqlite3_exec(db.get(), kCreateGiftTable, nullptr, nullptr, &error) != SQLITE_OK ||
        sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, &error) != SQLITE_OK || !writeUnsaved(db.get())) {
        ge::log("util: gift %d refused: %s", giftNumber, error ? error : "the user database is not writable");
        sqlite3_free(error);
        writeFailed(gift, failureOn(db.get()));
        return false;
    }
    // Rolls back every path that does not commit.
    struct Rollback {
        sqlite3* db;
        bool armed = true;
        ~Rollback() {
            if (armed) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } rollback{db.get()};

    {
        Statement credited(db.get(), "SELECT * FROM user_gift WHERE gift_no=?");
        if (!credited.ok()) return false;
        credited.bind(1, giftNumber);
        while (credited.nextRow()) {
            if (credited.columnInt(0) != 0) {
                ge::log("util: gift %d was credited before", giftNumber);
                return true;
            }
        }
    }
    bool found = false;
    int wallet = 0;
    {
        Statement status(db.get(), "SELECT * FROM user_status");
        if (!status.ok()) return false;
        while (status.nextRow()) {
            if (status.columnInt(0) == 0) continue;
            found = true;
            wallet = gUnsaved.wallet.value_or(status.columnInt(4));
        }
    }
    if (!found) {
        ge::log("util: gift %d refused: no user", giftNumber);
        return false;
    }
    if (wallet > INT_MAX - coins) {
        ge::log("util: gift %d refused: %d coins would overflow the wallet", giftNumber, coins);
        return false;
    }
    const bool written = [&] {
        Statement update(db.get(), "UPDATE user_status SET coin=?");
        if (!update.ok()) return false;
        update.bind(1, wallet + coins);
        if (!update.execute()) return false;
        Statement record(db.get(), "INSERT INTO user_gift (gift_no,coin) VALUES(?,?)");
        if (!record.ok()) return false;
        record.bind(1, giftNumber);
        record.bind(2, coins);
        return record.execute();
    }();
    if (!written || sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        ge::log("util: gift %d refused: %s", giftNumber, sqlite3_errmsg(db.get()));
        writeFailed(gift, failureOn(db.get()));
        return false;
    }
    rollback.armed = false;
    gUnsaved = Unsaved();
    ge::log("coin => %d", wallet + coins);
    storeInt("coin", wallet + coins);
    return true;
}

bool Util::isGiftCredited(int giftNumber) {
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) return false;
    Statement query(db.get(), "SELECT * FROM user_gift WHERE gift_no=?");
    if (!query.ok()) return false;
    query.bind(1, giftNumber);
    bool found = false;
    while (query.nextRow()) {
        if (query.columnInt(0) != 0) found = true;
    }
    return found;
}

int Util::getPlayCoin() {
    int coins = settings()->getIntegerForKey("coin", 0);
    return coins < 0 ? 0 : coins;
}

void Util::setPlayCoin(int coins) {
    storeInt("coin", coins);
}

void Util::addStage(int stageIndex) {
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK || !insertStage(db.get(), stageIndex)) {
        writeFailed("stage " + std::to_string(stageIndex), failureOn(db.get()));
        gUnsaved.stages.insert(stageIndex);
    }
}

bool Util::isStageOpen(int stageIndex) {
    if (gUnsaved.stages.count(stageIndex)) return true;
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) return false;
    Statement query(db.get(), "SELECT * FROM user_stage WHERE stage_no=?");
    if (!query.ok()) return false;
    query.bind(1, stageIndex);
    bool found = false;
    while (query.nextRow()) {
        if (query.columnInt(0) != 0) found = true;
    }
    return found;
}

int Util::getHighScore(int stageIndex) {
    int score = 0;
    {
        Connection db;
        if (openUserDb(db.out()) != SQLITE_OK) return 0;
        Statement query(db.get(), "SELECT * FROM user_score WHERE stage_no=?");
        if (!query.ok()) return 0;
        query.bind(1, stageIndex);
        while (query.nextRow()) {
            if (query.columnInt(0) != 0) score = query.columnInt(2);
        }
    }
    const auto unsaved = gUnsaved.highScores.find(stageIndex);
    if (unsaved != gUnsaved.highScores.end() && unsaved->second > score) score = unsaved->second;
    ge::log("score => stage%d => %d", stageIndex, score);
    return score;
}

void Util::setHighScore(int stageIndex, int score) {
    int current = getHighScore(stageIndex);
    ge::log("current score => %d", current);
    ge::log("now score => %d", score);
    if (current >= score) return;
    const std::optional<WriteFailure> failed = writeOnItsOwn([stageIndex, score](sqlite3* db) {
        Transaction transaction(db);
        return transaction.active() && replaceHighScore(db, stageIndex, score) && transaction.commit();
    });
    if (failed) {
        writeFailed("the high score of stage " + std::to_string(stageIndex), *failed);
        gUnsaved.highScores[stageIndex] = score;
    }
}

void Util::recordStageResult(int stageIndex, int score, int coins, int nextStage) {
    int current = getHighScore(stageIndex);
    ge::log("current score => %d", current);
    ge::log("now score => %d", score);
    const std::optional<WriteFailure> failed = writeOnItsOwn([&](sqlite3* db) {
        Transaction transaction(db);
        if (!transaction.active()) return false;
        bool written = writeWallet(db, coins);
        if (written && current < score) written = replaceHighScore(db, stageIndex, score);
        if (written && nextStage > 0) written = insertStage(db, nextStage);
        return written && transaction.commit();
    });
    // Refused, the result is kept for the run (and the play copy keeps the coins).
    if (failed) {
        writeFailed("the result of stage " + std::to_string(stageIndex), *failed);
        gUnsaved.wallet = coins;
        if (current < score) gUnsaved.highScores[stageIndex] = score;
        if (nextStage > 0) gUnsaved.stages.insert(nextStage);
        return;
    }
    mirrorWallet(coins);
}

int Util::getUpperNo() {
    int no = settings()->getIntegerForKey("upper_no", 1);
    return no <= 0 ? 1 : no;
}

int Util::getLowerNo() {
    int no = settings()->getIntegerForKey("lower_no", 1);
    return no <= 0 ? 1 : no;
}

void Util::setUpperNo(int no) {
    if (no != 0) storeInt("upper_no", no);
}

void Util::setLowerNo(int no) {
    if (no != 0) storeInt("lower_no", no);
}

bool Util::isStageBingo(int stageIndex) {
    if (stageIndex == 1) return false;
    int fileNo = getStageFileNo(stageIndex);
    return getUpperNo() == fileNo && getLowerNo() == fileNo;
}

int Util::getStageFileNo(int stageIndex) {
    if (stageIndex < 0 || stageIndex > kStageCount) return stageIndex;
    return kStageFileNumbers[stageIndex];
}

int Util::getStageIndex(int fileNo) {
    int index = fileNo;
    for (int i = 1; i <= kStageCount; ++i) {
        if (kStageFileNumbers[i] == fileNo) index = i;
    }
    ge::log("stage=>%d  file=>%d", index, fileNo);
    return index;
}

bool Util::isBgm() {
    return settings()->getBoolForKey("bgm", true);
}

void Util::setBgm(bool on) {
    storeBool("bgm", on);
}

bool Util::isSe() {
    return settings()->getBoolForKey("se", true);
}

void Util::setSe(bool on) {
    storeBool("se", on);
}

std::string Util::getText(int no) {
    const std::map<int, std::string>* texts = textsOf(getLang());
    if (!texts) return "";
    auto found = texts->find(no);
    return found != texts->end() ? found->second : "";
}

std::string Util::getCharaName(int fileNo, bool isUpper) {
    std::string name;
    {
        Connection db;
        if (openDataDb(db.out()) != SQLITE_OK) return "";
        Statement query(db.get(), std::string("SELECT * FROM ") + nameTable(getLang()) + " WHERE file_no=? AND pos=? ");
        if (!query.ok()) return "";
        query.bind(1, fileNo);
        query.bind(2, isUpper ? 1 : 2);
        if (query.nextRow() && query.columnInt(0) != 0) name = query.columnText(3);
    }
    replaceAll(name, "/", "\n");
    return name;
}

std::string Util::getLangName(int lang) {
    switch (lang) {
        case kLangJapanese:
            return "日本語";
        case kLangTraditionalChinese:
            return "繁體中文";
        case kLangSimplifiedChinese:
            return "简体中文";
        case kLangKorean:
            return "한국어";
        case kLangThai:
            return "ภาษาไทย";
        default:
            return "ENGLISH";
    }
}

std::string Util::getFontName(const std::string& font) {
    bool bold = font == "Helvetica-Bold";
    if (getLang() == kLangThai) return bold ? "Thonburi-Bold" : "Thonburi";
    return bold ? "Helvetica-Bold" : "Helvetica";
}

int Util::getFontSize(int size) {
    return deviceLanguage() == ge::LanguageType::JAPANESE ? size : size - 5;
}

void Util::replaceAll(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    size_t position = 0;
    while ((position = s.find(from, position)) != std::string::npos) {
        s.replace(position, from.size(), to);
        position += to.size();
    }
}

void Util::checkLoginDay() {
    GameServer::get("/api/gettime.php", "check time", [](bool succeeded, const std::string& reply) {
        if (!succeeded) return;
        std::time_t now = std::time(nullptr);
        if (isServerTimeAcceptable(reply, now)) countLoginDay(now);
    });
}

bool Util::isServerTimeAcceptable(const std::string& reply, std::time_t deviceNow) {
    if (reply == "-1") return false;
    std::tm server{};
    // Field widths keep a hostile run of digits from overflowing a field.
    if (std::sscanf(reply.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &server.tm_year, &server.tm_mon, &server.tm_mday,
                    &server.tm_hour, &server.tm_min, &server.tm_sec) != 6) {
        return false;
    }
    // A reply out of these ranges is not a clock reading; timegm would fold it into one.
    if (server.tm_year < 1970 || server.tm_year > 9999 || server.tm_mon < 1 || server.tm_mon > 12 ||
        server.tm_mday < 1 || server.tm_mday > 31 || server.tm_hour < 0 || server.tm_hour > 23 || server.tm_min < 0 ||
        server.tm_min > 59 || server.tm_sec < 0 || server.tm_sec > 60) {
        ge::log("util: server time reply refused: %s", reply.c_str());
        return false;
    }
    ge::log("server gmttime=>%s", reply.c_str());
    std::tm device{};
    gmtime_r(&deviceNow, &device);
    ge::log("device gmttime=>%04d-%02d-%02d %02d:%02d:%02d", device.tm_year + 1900, device.tm_mon + 1, device.tm_mday,
            device.tm_hour, device.tm_min, device.tm_sec);
    server.tm_year -= 1900;
    server.tm_mon -= 1;
    long long difference = static_cast<long long>(timegm(&server)) - static_cast<long long>(timegm(&device));
    long long minutes = std::llabs(difference) / 60;
    if (minutes > 10) {
        ge::log("Time ERROR!! past min %lld", minutes);
        return false;
    }
    ge::log("Time OK!! past min %lld", minutes);
    return true;
}

void Util::countLoginDay(std::time_t now) {
    std::string date = localDate(now);
    ge::log("now local date => %s", date.c_str());
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) {
        writeFailed("today's login", failureOn(db.get()));
        return;
    }
    bool found = false;
    std::string lastDate;
    int count = 0;
    {
        Statement query(db.get(), "SELECT * FROM user_login_history");
        if (!query.ok()) return;
        while (query.nextRow()) {
            std::string rowDate = query.columnText(1);
            ge::log("last_login_date => %s", rowDate.c_str());
            if (query.columnInt(0) != 0) found = true;
            lastDate = rowDate;
            count = query.columnInt(2);
        }
    }
    if (!found) {
        Statement insert(db.get(), "INSERT INTO user_login_history (last_date,count,isBonus) VALUES(?,0,1)");
        if (!insert.ok()) return;
        insert.bind(1, date);
        if (!insert.execute()) writeFailed("today's login", failureOn(db.get()));
        return;
    }
    ge::log("last date => %s", lastDate.c_str());
    ge::log("now  date => %s", date.c_str());
    std::tm last{};
    bool parsed = std::sscanf(lastDate.c_str(), "%4d-%2d-%2d", &last.tm_year, &last.tm_mon, &last.tm_mday) == 3;
    std::tm local{};
    localtime_r(&now, &local);
    if (parsed && last.tm_year == local.tm_year + 1900 && last.tm_mon == local.tm_mon + 1 &&
        last.tm_mday == local.tm_mday) {
        return;
    }
    long long days = 2;  // an unreadable stored date counts as a missed day
    if (parsed) {
        last.tm_year -= 1900;
        last.tm_mon -= 1;
        last.tm_isdst = -1;
        days = (static_cast<long long>(now) - static_cast<long long>(std::mktime(&last))) / 86400;
    }
    ge::log("last date to now date pass %lld day", days);
    // The old day goes and the new one comes in one transaction: a stop between the
    // two must not lose the count of consecutive days.
    const bool counted = [&] {
        Transaction transaction(db.get());
        if (!transaction.active()) return false;
        {
            Statement clear(db.get(), "DELETE FROM user_login_history");
            if (!clear.ok() || !clear.execute()) return false;
            ge::log("login_history table clear!!");
        }
        Statement insert(db.get(), "INSERT INTO user_login_history (last_date,count,isBonus) VALUES(?,?,0)");
        if (!insert.ok()) return false;
        insert.bind(1, date);
        insert.bind(2, days <= 1 ? count + 1 : 1);
        return insert.execute() && transaction.commit();
    }();
    if (!counted) writeFailed("today's login", failureOn(db.get()));
}

int Util::takeLoginBonus(int coins) {
    if (coins < 0) return -1;
    std::string date = today();
    int wallet = 0;
    {
        Connection db;
        if (openUserDb(db.out()) != SQLITE_OK) {
            writeFailed("the login bonus", failureOn(db.get()));
            return -1;
        }
        Transaction transaction(db.get());
        if (!transaction.active()) {
            writeFailed("the login bonus", failureOn(db.get()));
            return -1;
        }
        const std::optional<bool> due = loginBonusWaiting(db.get(), date, false);
        if (!due) return -1;
        if (!*due) {
            ge::log("util: no login bonus is waiting");
            return -1;
        }
        // Without a user row there is no wallet to pay into: the bonus is still
        // taken, and the play copy alone holds it, as it would hold any coins.
        readWallet(db.get(), &wallet);
        wallet = wallet > INT_MAX - coins ? INT_MAX : wallet + coins;
        Statement taken(db.get(), "UPDATE user_login_history SET isBonus=1");
        if (!writeWallet(db.get(), wallet) || !taken.ok() || !taken.execute() || !transaction.commit()) {
            ge::log("util: the login bonus was not paid: the user database refused the change");
            writeFailed("the login bonus", failureOn(db.get()));
            return -1;
        }
    }
    mirrorWallet(wallet);
    return wallet;
}

bool Util::hasLoginBonus() {
    std::string date = today();
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) return false;
    return loginBonusWaiting(db.get(), date, true).value_or(false);
}

int Util::getLoginCount() {
    std::string date = today();
    int count = 0;
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) return 1;
    Statement query(db.get(), "SELECT * FROM user_login_history WHERE last_date=? AND isBonus = 0");
    if (!query.ok()) return 1;
    query.bind(1, date);
    while (query.nextRow()) {
        ge::log("last date => %s  count => %d  isBonus => %d", query.columnText(1).c_str(), query.columnInt(2),
                query.columnInt(3));
        if (query.columnInt(0) != 0) count = query.columnInt(2);
    }
    return count == 0 ? 1 : count;
}

void Util::setLoginBonusTaken() {
    today();
    Connection db;
    if (openUserDb(db.out()) != SQLITE_OK) {
        writeFailed("the login bonus taken", failureOn(db.get()));
        return;
    }
    Statement update(db.get(), "UPDATE user_login_history SET isBonus=1");
    if (update.ok() && !update.execute()) writeFailed("the login bonus taken", failureOn(db.get()));
}
