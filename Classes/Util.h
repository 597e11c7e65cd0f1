#pragma once

#include <ctime>
#include <string>

struct sqlite3;

namespace ge {
class Node;
}

// The game's persistent state: the user database "app.db" in the writable folder
// (registration, wallet, opened stages, high scores, owned characters, login
// history), the read-only master database "data.db" among the resources (texts
// and character names per language) and the game's keys in the settings store.
// Static operations only. Each database operation opens its own connection and
// closes it before returning; each settings write is flushed at once. A write that
// fails (a full disk, an unwritable folder, no descriptor left to open a file with)
// changes nothing stored: it is logged, and the player is told once a run that
// progress could not be saved, and why the first one failed: for want of a
// descriptor (the system error SQLite met on its connection, or the settings
// write's) the alert names the limit of open files to raise, else disk space and
// the folder. Main thread only.
class Util {
  public:
    // The game language kept under the settings key "lang"; 0 means not chosen yet.
    enum kLangType {
        kLangEnglish = 1,
        kLangJapanese = 2,
        kLangTraditionalChinese = 3,
        kLangSimplifiedChinese = 4,
        kLangKorean = 5,
        kLangThai = 6,
    };

    // Numbers of texts (getText) that code names: the save-data alerts, and the
    // alerts about work outside the game that failed.
    enum kTextNo {
        kTextSaveDataUnreadable = 16,  // the title's prompt while the save data cannot be read
        kTextSaveData = 17,            // the title of the save-data alerts
        kTextUnreadableMessage = 18,   // followed by a line with the place of the save data
        kTextSettings = 19,            // the title of the alert that the settings were reset
        kTextSettingsReset = 20,       // followed by a line with the place of the damaged file
        kTextWriteFailed = 21,
        kTextNoMovie = 22,
        kTextNoBrowser = 23,  // followed by a line with the address
        kTextNoShareNoScreenshot = 24,
        kTextNoShare = 25,  // followed by a line with the place of the screenshot
        // Text 20 for when the save data cannot be read either: it does not say that
        // the save data is unaffected.
        kTextSettingsResetSaveDataToo = 26,
        kTextSettingsNotKept = 27,  // followed by a line with the place of the damaged file
        kTextNewPlayer = 28,        // the title's button while the save data cannot be read
        kTextNewPlayerQuestion = 29,
        kTextNewPlayerLoses = 30,
        kTextNewPlayerKeeps = 31,   // followed by a line with the place the save data will be kept
        kTextNewPlayerFailed = 32,  // followed by a line with the folder that could not be written
        kTextSaveDataRefused = 33,  // kTextUnreadableMessage for a file its permissions keep from the game
        // kTextUnreadableMessage for a file in its place that its path or the system
        // keep SQLite from (SaveData::Shut)
        kTextSaveDataShut = 34,
        // kTextNewPlayerLoses and kTextNewPlayerKeeps for a file in its place that
        // its path or the system keep SQLite from: a new start changes nothing.
        kTextNewPlayerNoChange = 35,
        // kTextWriteFailed for a write that no descriptor was left for: a higher
        // limit of open files is the way (as kTextSaveDataShut says), not disk space.
        kTextWriteFailedNoDescriptor = 36,
        // The title's prompt in the place of text 10 when the game's own server was
        // not started for want of descriptors; "%d" is the limit of open files that
        // would do (IntegratedServer::limitWanted).
        kTextServerNoDescriptors = 37,
    };

    // What the start-up check finds of the user database.
    enum class SaveData {
        Readable,
        Unreadable,  // missing, empty, damaged, without the user tables, or a full disk
        // Its permissions (or its folder's) keep the game from opening or writing it.
        Refused,
        // It is there, but its path or the system keep SQLite from opening it (a
        // path longer than SQLite takes, no descriptor left): what it holds may be
        // whole, and a new start could not be made in its place either.
        Shut,
        // A new start that stopped half-way cannot be finished: the folder of the
        // user database refuses to let the kept file's old names go.
        NewStartUnfinished,
    };

    Util() = delete;

    // A run of the game begins (its launch): the player has been told nothing yet
    // about save data this run, and it holds nothing that the save data refused.
    // (A stage result, wallet, opened stage or high score that the save data
    // refuses is kept for the run, and written with the next write it takes.)
    // The texts of the game language are read now and kept (getText).
    static void beginRun();

    // SQLite result codes; 0 is success. The caller closes *db even on failure.
    static int openUserDb(sqlite3** db);
    // Read-only: a missing master database is never created.
    static int openDataDb(sqlite3** db);

    // Start-up: marks the first start, restores the UUID from the user database
    // when the settings lost it (they were reset), creates the user tables,
    // completes a registration that an older build left half-way, and derives the
    // game language from the device language while none is chosen. While the
    // settings hold a UUID the user tables are not created: a user database
    // without them (missing, empty, or holding others) is left as it is, and reads
    // as unreadable (isUserDataReadable), for a registered player must not become
    // a new one.
    static void initUserData();
    // The user database opens, reads whole and holds the user tables. False for a
    // corrupt or truncated file, or one that could not be created (a full disk, an
    // unwritable folder); nothing then may be registered, because the registration
    // could not be recorded and its new UUID would replace the stored one.
    static bool isUserDataReadable() { return checkUserData() == SaveData::Readable; }
    // The same check, telling a file that the game may not open apart: fixing its
    // permissions keeps the player's progress, which starting over leaves behind;
    // and a file that its path or the system keep from SQLite, which a new start
    // leaves as it is.
    static SaveData checkUserData();
    // Tells the player that the save data cannot be read and why
    // (kTextUnreadableMessage, kTextSaveDataRefused or kTextSaveDataShut, and the
    // user database's full path; kTextNewPlayerFailed and its folder for a new start
    // that cannot be finished), with the game's alert popup on the screen given.
    // Failed writes are not told again this run: this covers them.
    static void tellSaveDataUnreadable(ge::Node* screen, SaveData why);
    // The full path of the user database.
    static std::string userDataPath();
    // Where startAsNewPlayer would keep the user database now; "" when there is none.
    static std::string nextKeptUserDataPath();
    // The way forward from save data that cannot be read, once the player has
    // confirmed it. The user database is kept aside, with the journal files beside
    // it, as "app.db.unreadable" (or "-2", "-3" and so on, as the settings' kept
    // files are numbered, the first number whose database and journal names are all
    // free); journals found without the database are kept too, beside the newest
    // kept file or under names of their own ("app.db-journal.unreadable" and so
    // on). Then the settings forget the player, in one write: the UUID, the name,
    // the play copy of the wallet, the chosen characters, the stage and the
    // checkpoint. The language, the sound switches, the game server address and the
    // how-to flag stay. The next start-up check finds a first start, and the title
    // registers a new player. *kept receives the kept database's path ("" when
    // there was none). A stop at any point leaves either the old player, with the
    // database and its journals where they were, or the new start, which the next
    // start-up check completes. False when the user database's folder cannot be
    // written, a file could not be kept aside, the settings not written, a new
    // start stopped before could not be finished, or the user database is there but
    // cannot be opened where it is (isUserDataShut: it is never kept aside): nothing
    // has changed then, in the files or the settings (the database is back in its
    // place), and *unwritableFolder names the user database's folder, or the
    // settings' when they refused.
    static bool startAsNewPlayer(std::string* kept, std::string* unwritableFolder);
    // The user database is there, but its path or the system keep SQLite from
    // opening it (not its permissions, nor what it holds): a new database could not
    // be opened in its place either. Logs why. Reads nothing of the file.
    static bool isUserDataShut();

    // The server's user number; 0 when not registered.
    static int getUno();
    // The user id shown to the player: hexadecimal of 1000000000 - uno; "0" when unregistered.
    static std::string getUserIdText();
    static int getLang();
    static void setLang(int lang);

    // Records a successful registration: the user row, character 1 on both sides,
    // 100 coins and stage 1, in one transaction (all of them or none).
    static void registUser(int uno, const std::string& uuid, const std::string& name);
    static void addChara(int fileNo, int isUpper);
    static bool hasChara(int fileNo, int isUpper);

    // The wallet; setCoin also writes the play copy under "coin".
    static int getCoin();
    static void setCoin(int coins);
    // The play copy alone; a negative stored value reads as 0.
    static int getPlayCoin();
    static void setPlayCoin(int coins);
    // Adds coins that come from outside the wallet (a gift, a reward). A negative
    // count, one that would overflow the wallet, or a player without a user row is
    // refused: false, nothing changed.
    static bool addCoins(int coins);
    // Purchases: the price leaves the wallet and the stage or character is recorded
    // in one transaction. False, with nothing changed, when the wallet holds fewer
    // coins than the price or the database refuses the change. A character already
    // owned is paid for and stays owned once.
    static bool buyStage(int stageIndex, int price);
    static bool buyChara(int fileNo, int isUpper, int price);
    // Adds a game-server gift's coins to the wallet and records its number, in one
    // transaction, so that a gift number is credited at most once. True when the
    // gift is in the wallet, now or from before (then nothing changes); false,
    // with nothing changed, when the count is negative, the wallet would overflow,
    // there is no user row or the database refuses the change.
    static bool creditGift(int giftNumber, int coins);
    // The wallet has been credited with this gift number.
    static bool isGiftCredited(int giftNumber);

    static void addStage(int stageIndex);
    static bool isStageOpen(int stageIndex);
    static int getHighScore(int stageIndex);
    // Keeps the better of the stored and the new score, one row per stage.
    static void setHighScore(int stageIndex, int score);
    // The end of a stage in one transaction: the wallet becomes coins, the better
    // score is kept, and nextStage (when above 0) is opened.
    static void recordStageResult(int stageIndex, int score, int coins, int nextStage);

    // Character numbers; a stored value of 0 or less reads as 1, and setting 0 is ignored.
    static int getUpperNo();
    static int getLowerNo();
    static void setUpperNo(int no);
    static void setLowerNo(int no);
    // Both characters match the stage's file number (never on stage 1).
    static bool isStageBingo(int stageIndex);

    // Stage indices 1 to 10 to stage file numbers and back; other values pass unchanged.
    static int getStageFileNo(int stageIndex);
    static int getStageIndex(int fileNo);

    static bool isBgm();
    static void setBgm(bool on);
    static bool isSe();
    static void setSe(bool on);

    // Texts and character names in the game language, "/" turned into line feeds;
    // empty when absent. A language's texts are read whole from the master
    // database with the first one asked for (beginRun asks), and kept for the
    // run: a text needs no descriptor once its language has been read, for the
    // save-data alerts may come when the system has none left.
    static std::string getText(int no);
    static std::string getCharaName(int fileNo, bool isUpper);
    static std::string getLangName(int lang);
    // The system font for the game language ("Helvetica-Bold" asks for the bold face).
    static std::string getFontName(const std::string& font);
    // Japanese devices use the size as given, others 5 points less.
    static int getFontSize(int size);
    static void replaceAll(std::string& s, const std::string& from, const std::string& to);

    // Login days: asks the game server for its clock and, when the device clock is
    // within 10 minutes of it, counts today's login in the history.
    static void checkLoginDay();
    // Today's bonus is waiting.
    static bool hasLoginBonus();
    // Consecutive login days of today's waiting bonus, at least 1.
    static int getLoginCount();
    static void setLoginBonusTaken();
    // Pays today's waiting login bonus: the wallet gains coins and the bonus is
    // marked taken, in one transaction, so that a stop at any point leaves the
    // bonus either paid and taken or still waiting. The play copy then follows.
    // The wallet after it; -1, with nothing changed, when no bonus is waiting,
    // coins is negative or the database refuses the change.
    static int takeLoginBonus(int coins);

    // The server-time reply: true when it names a time within 10 minutes of deviceNow.
    static bool isServerTimeAcceptable(const std::string& reply, std::time_t deviceNow);

  private:
    static void countLoginDay(std::time_t now);
    // Completes a new start that stopped after the settings forgot the player but
    // before the user database's old names were removed (startAsNewPlayer). False
    // when one stays: the file is then the kept one, and nothing may be made in it.
    static bool finishStartingAsNewPlayer();
    // A new start stopped after the settings forgot the player, and some old name
    // is still there (finishStartingAsNewPlayer could not remove it).
    static bool isNewStartUnfinished();
};
