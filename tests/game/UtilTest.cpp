#include "Util.h"
#include "ScreenParts.h"
#include "game/GameDataFixture.h"
#include "platform/Application.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace game::test {
namespace {

// The application object that answers the device language from the locale.
class TestApp : public ge::Application {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class UtilTest : public GameDataFixture {};

TEST_F(UtilTest, FirstStartCreatesTheUserTablesAndMarksTheStart) {
    EXPECT_FALSE(settings()->getBoolForKey("init", false));
    testing::internal::CaptureStdout();
    Util::initUserData();
    // Nothing is read before the tables exist: a first start logs no error.
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
    EXPECT_TRUE(settings()->getBoolForKey("init", false));
    EXPECT_EQ(queryInt("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('user_status','user_stage',"
                       "'user_score','user_chara','user_login_history')"),
              5);
    EXPECT_EQ(Util::getUno(), 0);
    EXPECT_EQ(Util::getUserIdText(), "0");
    EXPECT_EQ(Util::getLang(), Util::kLangEnglish);

    // A second start keeps what is there.
    Util::registUser(5, "uuid", "");
    Util::initUserData();
    EXPECT_EQ(Util::getUno(), 5);
}

TEST_F(UtilTest, TheDeviceLanguageChoosesTheGameLanguageOnlyWhileNoneIsChosen) {
    TestApp app;
    const struct {
        const char* locale;
        int lang;
    } cases[] = {
        {"ja_JP.UTF-8", Util::kLangJapanese},
        {"ko_KR.UTF-8", Util::kLangKorean},
        {"zh-Hant", Util::kLangTraditionalChinese},
        {"zh_TW.UTF-8", Util::kLangTraditionalChinese},
        {"zh_CN.UTF-8", Util::kLangSimplifiedChinese},
        {"th", Util::kLangThai},
        {"th_TH.UTF-8", Util::kLangThai},
        {"fr_FR.UTF-8", Util::kLangEnglish},
    };
    for (const auto& c : cases) {
        wipe();
        setenv("LANG", c.locale, 1);
        Util::initUserData();
        EXPECT_EQ(Util::getLang(), c.lang) << c.locale;
    }
    setenv("LANG", "ja_JP.UTF-8", 1);
    Util::setLang(Util::kLangKorean);
    Util::initUserData();
    EXPECT_EQ(Util::getLang(), Util::kLangKorean);
}

TEST_F(UtilTest, RegistrationGivesWalletCharactersAndTheFirstStage) {
    Util::initUserData();
    Util::registUser(5, "0F1E2D3C-0000-4000-8000-000000000000", "");
    EXPECT_EQ(Util::getUno(), 5);
    EXPECT_EQ(Util::getCoin(), 100);
    EXPECT_EQ(settings()->getIntegerForKey("coin", 0), 100);
    EXPECT_TRUE(Util::hasChara(1, 1));
    EXPECT_TRUE(Util::hasChara(1, 0));
    EXPECT_FALSE(Util::hasChara(2, 1));
    EXPECT_TRUE(Util::isStageOpen(1));
    EXPECT_FALSE(Util::isStageOpen(2));
    EXPECT_EQ(Util::getUserIdText(), "3b9ac9fb");
}

TEST_F(UtilTest, TheWalletUpdatesItsPlayCopyButThePlayCopyAloneLeavesTheWallet) {
    Util::initUserData();
    Util::registUser(9, "u", "");
    Util::setCoin(250);
    EXPECT_EQ(Util::getCoin(), 250);
    EXPECT_EQ(Util::getPlayCoin(), 250);
    Util::setPlayCoin(300);
    EXPECT_EQ(Util::getPlayCoin(), 300);
    EXPECT_EQ(Util::getCoin(), 250);
    Util::setPlayCoin(-7);
    EXPECT_EQ(Util::getPlayCoin(), 0);

    // Written at once: a new process reads the same.
    wipe();
    EXPECT_EQ(settings()->getIntegerForKey("coin", 1), 1);
}

TEST_F(UtilTest, SettingsSurviveANewProcess) {
    Util::setCoin(40);
    Util::setBgm(false);
    Util::setUpperNo(3);
    ge::UserDefault::destroyInstance();
    ge::host::UserDefaults::resetStandard();
    EXPECT_EQ(Util::getPlayCoin(), 40);
    EXPECT_FALSE(Util::isBgm());
    EXPECT_TRUE(Util::isSe());
    EXPECT_EQ(Util::getUpperNo(), 3);
}

TEST_F(UtilTest, StagesAndCharactersAreKeptOncePerValue) {
    Util::initUserData();
    Util::addStage(4);
    Util::addStage(4);
    EXPECT_TRUE(Util::isStageOpen(4));
    EXPECT_FALSE(Util::isStageOpen(5));
    Util::addChara(7, 0);
    Util::addChara(7, 0);
    EXPECT_TRUE(Util::hasChara(7, 0));
    EXPECT_FALSE(Util::hasChara(7, 1));
    EXPECT_EQ(queryInt("SELECT count(*) FROM user_chara WHERE file_no=7"), 1);
}

TEST_F(UtilTest, TheHighScoreKeepsTheBestInOneRow) {
    Util::initUserData();
    EXPECT_EQ(Util::getHighScore(3), 0);
    Util::setHighScore(3, 55);
    Util::setHighScore(3, 40);
    EXPECT_EQ(Util::getHighScore(3), 55);

    Util::setHighScore(2, 30);
    Util::setHighScore(2, 40);
    EXPECT_EQ(Util::getHighScore(2), 40);
    EXPECT_EQ(queryInt("SELECT count(*) FROM user_score WHERE stage_no=2"), 1);
    EXPECT_EQ(Util::getHighScore(3), 55);
}

TEST_F(UtilTest, QuotesAndStatementsInTextsStayData) {
    Util::initUserData();
    const std::string uuid = "x'); DROP TABLE user_chara; --";
    const std::string name = "Robert\"; DELETE FROM user_status; '";
    Util::registUser(12, uuid, name);
    EXPECT_EQ(Util::getUno(), 12);
    EXPECT_TRUE(Util::hasChara(1, 1));
    EXPECT_EQ(queryInt("SELECT count(*) FROM user_status WHERE uuid='x''); DROP TABLE user_chara; --'"), 1);
    EXPECT_EQ(queryInt("SELECT count(*) FROM user_status WHERE name='Robert\"; DELETE FROM user_status; '''"), 1);
}

TEST_F(UtilTest, WithoutTablesEveryOperationGivesItsDefault) {
    EXPECT_EQ(Util::getUno(), 0);
    EXPECT_EQ(Util::getCoin(), 0);
    EXPECT_FALSE(Util::hasChara(1, 1));
    EXPECT_FALSE(Util::isStageOpen(1));
    EXPECT_EQ(Util::getHighScore(1), 0);
    Util::setCoin(30);  // the wallet is skipped; the play copy is written
    Util::addStage(2);
    Util::setHighScore(2, 10);
    EXPECT_EQ(Util::getPlayCoin(), 30);
    EXPECT_FALSE(Util::hasLoginBonus());
    EXPECT_EQ(Util::getLoginCount(), 1);
}

TEST_F(UtilTest, CharacterNumbersReadAtLeastOneAndIgnoreZero) {
    EXPECT_EQ(Util::getUpperNo(), 1);
    settings()->setIntegerForKey("upper_no", -2);
    EXPECT_EQ(Util::getUpperNo(), 1);
    Util::setUpperNo(4);
    Util::setUpperNo(0);
    EXPECT_EQ(Util::getUpperNo(), 4);
    Util::setLowerNo(6);
    Util::setLowerNo(0);
    EXPECT_EQ(Util::getLowerNo(), 6);
}

TEST_F(UtilTest, StageIndicesAndFileNumbers) {
    const int files[] = {1, 1, 2, 3, 8, 6, 5, 7, 4, 9, 10};
    for (int index = 0; index <= 10; ++index) EXPECT_EQ(Util::getStageFileNo(index), files[index]) << index;
    EXPECT_EQ(Util::getStageFileNo(11), 11);
    EXPECT_EQ(Util::getStageFileNo(-3), -3);
    for (int index = 1; index <= 10; ++index) EXPECT_EQ(Util::getStageIndex(files[index]), index) << index;
    EXPECT_EQ(Util::getStageIndex(12), 12);
    EXPECT_EQ(Util::getStageIndex(0), 0);
}

TEST_F(UtilTest, AStageBingoNeedsBothCharactersOnTheStagesFileNumber) {
    EXPECT_FALSE(Util::isStageBingo(1));  // both characters 1, stage file 1
    Util::setUpperNo(8);
    EXPECT_FALSE(Util::isStageBingo(4));
    Util::setLowerNo(8);
    EXPECT_TRUE(Util::isStageBingo(4));
    EXPECT_FALSE(Util::isStageBingo(8));  // stage index 8 is file 4
}

TEST_F(UtilTest, TextsComeInEveryLanguageWithLineBreaksForSlashes) {
    const struct {
        int lang;
        const char* text15;
        const char* chara1;
    } cases[] = {
        {0, "Use %d coins", "Cappy"},
        {Util::kLangEnglish, "Use %d coins", "Cappy"},
        {Util::kLangJapanese, "%dコインを使います", "キャッピー"},
        {Util::kLangTraditionalChinese, "使用%d枚金幣", nullptr},
        {Util::kLangSimplifiedChinese, "使用%d枚金币", nullptr},
        {Util::kLangKorean, "%d코인을 사용합니다", nullptr},
        {Util::kLangThai, "ใช้ %d เหรียญ", nullptr},
    };
    for (const auto& c : cases) {
        Util::setLang(c.lang);
        std::string text = Util::getText(15);
        EXPECT_EQ(text, c.text15) << c.lang;
        char formatted[128];
        std::snprintf(formatted, sizeof formatted, text.c_str(), 500);
        EXPECT_NE(std::string(formatted).find("500"), std::string::npos) << c.lang;

        std::string twoLines = Util::getText(12);
        EXPECT_NE(twoLines.find('\n'), std::string::npos) << c.lang;
        EXPECT_EQ(twoLines.find('/'), std::string::npos) << c.lang;
        EXPECT_EQ(Util::getText(9999), "") << c.lang;
        EXPECT_EQ(Util::getText(0), "") << c.lang;

        std::string upper = Util::getCharaName(1, true);
        EXPECT_FALSE(upper.empty()) << c.lang;
        EXPECT_NE(upper, Util::getCharaName(1, false)) << c.lang;
        if (c.chara1) {
            EXPECT_EQ(upper, c.chara1) << c.lang;
        }
        EXPECT_EQ(Util::getCharaName(999, true), "") << c.lang;
    }
}

TEST_F(UtilTest, AMissingMasterDatabaseGivesEmptyTextsAndIsNotCreated) {
    auto empty = ge::test::makeTempDir("no-master");
    ge::host::Folders::setBundleDirectory(empty.string());
    ge::FileUtils::destroyInstance();
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(empty);
    EXPECT_EQ(Util::getText(1), "");
    EXPECT_EQ(Util::getCharaName(1, true), "");
    EXPECT_FALSE(std::filesystem::exists(empty / "data.db"));
    std::filesystem::current_path(cwd);
}

TEST_F(UtilTest, FontsAndLanguageNames) {
    Util::setLang(Util::kLangThai);
    EXPECT_EQ(Util::getFontName("Helvetica"), "Thonburi");
    EXPECT_EQ(Util::getFontName("Helvetica-Bold"), "Thonburi-Bold");
    Util::setLang(Util::kLangJapanese);
    EXPECT_EQ(Util::getFontName("Helvetica-Bold"), "Helvetica-Bold");
    EXPECT_EQ(Util::getFontName("Arial"), "Helvetica");

    TestApp app;
    EXPECT_EQ(Util::getFontSize(20), 15);  // the device language decides, not the game language
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_EQ(Util::getFontSize(20), 20);

    EXPECT_EQ(Util::getLangName(2), "日本語");
    EXPECT_EQ(Util::getLangName(6), "ภาษาไทย");
    EXPECT_EQ(Util::getLangName(0), "ENGLISH");
    EXPECT_EQ(Util::getLangName(7), "ENGLISH");
}

TEST_F(UtilTest, ReplaceAllDoesNotRescanWhatItInserted) {
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"a/b//c/", "/", "\n", "a\nb\n\nc\n"},
        {"aXa", "a", "aa", "aaXaa"},
        {"none", "/", "\n", "none"},
        {"", "/", "\n", ""},
        {"abab", "ab", "", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        Util::replaceAll(s, c.from, c.to);
        EXPECT_EQ(s, c.result) << c.text;
    }
}

// Every text that the save-data alerts and the alerts about work outside the
// game use, and the title's prompt for a server not started for want of
// descriptors, exists in each of the game's languages, in that language's own
// words.
TEST_F(UtilTest, EveryAlertTextComesInEachLanguage) {
    const int texts[] = {
        Util::kTextSaveDataUnreadable,  Util::kTextSaveData,    Util::kTextUnreadableMessage, Util::kTextSettings,
        Util::kTextSettingsReset,       Util::kTextWriteFailed, Util::kTextNoMovie,           Util::kTextNoBrowser,
        Util::kTextNoShareNoScreenshot, Util::kTextNoShare,     Util::kTextSaveDataRefused,   Util::kTextSaveDataShut,
        Util::kTextNewPlayerNoChange,   Util::kTextWriteFailedNoDescriptor, Util::kTextServerNoDescriptors};
    std::vector<std::string> english;
    for (int lang = Util::kLangEnglish; lang <= Util::kLangThai; ++lang) {
        Util::setLang(lang);
        for (size_t i = 0; i < std::size(texts); ++i) {
            const std::string text = Util::getText(texts[i]);
            EXPECT_FALSE(text.empty()) << "language " << lang << ", text " << texts[i];
            if (lang == Util::kLangEnglish) {
                english.push_back(text);
            } else {
                EXPECT_NE(text, english[i]) << "language " << lang << ", text " << texts[i];
            }
        }
    }
}

// The two alerts for save data in its place that the game cannot open name their
// own causes in every language. The one for a file that its permissions keep from
// the game speaks of permissions. The one for a file that its folder's path (longer
// than SQLite takes) or no descriptor left keep from SQLite does not: it names the
// path's limit, the way to a shorter path (XDG_DATA_HOME) and the descriptors, and
// what gives the game more of them (a higher limit, ulimit -n; not closing other
// programs, which frees none of the game's), and says that the new-start button,
// by its name, changes nothing then (where the permission alert says it would
// leave the file behind).
TEST_F(UtilTest, TheAlertForSaveDataOutOfSQLitesReachNamesItsCauseAndNoPermissions) {
    const struct {
        int lang;
        const char* permission;      // the word for permissions, as the permission alert has it
        const char* descriptors;     // the word for file descriptors
        const char* closePrograms;   // the words for closing programs
        const char* changesNothing;  // what the new-start button does then
    } cases[] = {
        {Util::kLangEnglish, "permission", "file descriptors", "close", "changes nothing"},
        {Util::kLangJapanese, "権限", "ファイルディスクリプター", "閉じ", "何も変わりません"},
        {Util::kLangTraditionalChinese, "權限", "檔案描述元", "關閉", "不會有任何變更"},
        {Util::kLangSimplifiedChinese, "权限", "文件描述符", "关闭", "不会有任何更改"},
        {Util::kLangKorean, "권한", "파일 디스크립터", "닫", "아무것도 바뀌지 않습니다"},
        {Util::kLangThai, "สิทธิ์", "ไฟล์ดีสคริปเตอร์", "ปิดโปรแกรม", "จะไม่เปลี่ยนแปลงอะไรเลย"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.lang));
        Util::setLang(c.lang);
        const std::string refused = Util::getText(Util::kTextSaveDataRefused);
        const std::string shut = Util::getText(Util::kTextSaveDataShut);
        const std::string newStart = Util::getText(Util::kTextNewPlayer);
        ASSERT_FALSE(newStart.empty());
        EXPECT_NE(refused.find(c.permission), std::string::npos) << refused;

        EXPECT_EQ(shut.find(c.permission), std::string::npos) << shut;
        EXPECT_NE(shut.find("500"), std::string::npos) << shut;
        EXPECT_NE(shut.find("XDG_DATA_HOME"), std::string::npos) << shut;
        EXPECT_NE(shut.find(c.descriptors), std::string::npos) << shut;
        EXPECT_NE(shut.find("ulimit -n"), std::string::npos) << shut;
        EXPECT_EQ(shut.find(c.closePrograms), std::string::npos) << shut;
        const size_t button = shut.find(newStart);
        ASSERT_NE(button, std::string::npos) << shut;
        EXPECT_NE(shut.find(c.changesNothing, button + newStart.size()), std::string::npos) << shut;
    }
}

// The alert for a write that no descriptor was left for says so in every
// language, and what gives the game more (a higher limit, ulimit -n), not disk
// space, as the alert for any other failed write does.
TEST_F(UtilTest, TheAlertForAWriteWithoutADescriptorNamesTheLimitNotTheDisk) {
    const struct {
        int lang;
        const char* descriptors;  // the word for file descriptors
        const char* disk;         // the words for disk space, as the other alert has them
    } cases[] = {
        {Util::kLangEnglish, "file descriptors", "disk"},
        {Util::kLangJapanese, "ファイルディスクリプター", "ディスクの空き"},
        {Util::kLangTraditionalChinese, "檔案描述元", "磁碟"},
        {Util::kLangSimplifiedChinese, "文件描述符", "磁盘"},
        {Util::kLangKorean, "파일 디스크립터", "디스크 공간"},
        {Util::kLangThai, "ไฟล์ดีสคริปเตอร์", "ดิสก์"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.lang));
        Util::setLang(c.lang);
        const std::string full = Util::getText(Util::kTextWriteFailed);
        const std::string none = Util::getText(Util::kTextWriteFailedNoDescriptor);
        EXPECT_NE(full.find(c.disk), std::string::npos) << full;
        EXPECT_EQ(none.find(c.disk), std::string::npos) << none;
        EXPECT_NE(none.find(c.descriptors), std::string::npos) << none;
        EXPECT_NE(none.find("ulimit -n"), std::string::npos) << none;
    }
}

// The title's prompt for a server that the limit of open files kept from
// starting names the limit to raise, ulimit -n and the number that would do, in
// every language; it neither speaks of a connection nor asks for a restart, as
// the prompt for a failed connection does, for a restart under the same limit
// changes nothing.
TEST_F(UtilTest, ThePromptForAServerShortOfDescriptorsNamesTheLimitNotAConnection) {
    const struct {
        int lang;
        const char* connection;  // the word for the connection, as text 10 has it
        const char* restart;     // the word for starting again, as text 10 has it
    } cases[] = {
        {Util::kLangEnglish, "Connection", "Restart"},
        {Util::kLangJapanese, "通信", "再起動"},
        {Util::kLangTraditionalChinese, "連線", "重新啟動"},
        {Util::kLangSimplifiedChinese, "连接", "重新启动"},
        {Util::kLangKorean, "통신", "다시 시작"},
        {Util::kLangThai, "เชื่อมต่อ", "เปิดเกมใหม่"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.lang));
        Util::setLang(c.lang);
        const std::string failed = Util::getText(10);
        const std::string format = Util::getText(Util::kTextServerNoDescriptors);
        EXPECT_NE(failed.find(c.connection), std::string::npos) << failed;
        EXPECT_NE(failed.find(c.restart), std::string::npos) << failed;
        const std::string prompt = screen::formatNumber(format, 4711);
        EXPECT_EQ(format.find('%'), format.find("%d")) << format;
        EXPECT_EQ(format.find('%', format.find("%d") + 1), std::string::npos) << format;
        EXPECT_NE(prompt.find("ulimit -n"), std::string::npos) << prompt;
        EXPECT_NE(prompt.find("4711"), std::string::npos) << prompt;
        EXPECT_EQ(prompt.find(c.connection), std::string::npos) << prompt;
        EXPECT_EQ(prompt.find(c.restart), std::string::npos) << prompt;
    }
}

}  // namespace
}  // namespace game::test
