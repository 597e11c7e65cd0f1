// What the title tells when the settings file could not be read, and that the
// damaged file is never lost or claimed kept when it was not.
#include "TitleScene.h"
#include "Util.h"
#include "game/SaveDataFixture.h"
#include "platform/UserDefault.h"
#include "platform/host/UserDefaults.h"
#include "support/DamagedFiles.h"
#include "support/FirstLaunch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace game::test {
namespace {

class UnreadableSettingsTest : public SaveDataTest {
  protected:
    static std::vector<std::string> settingsAlert(int textNo, const std::string& place) {
        return {Util::getText(Util::kTextSettings), Util::getText(textNo) + "\n" + place};
    }
};

// The start that kept the damaged settings file aside was stopped before its
// title came: nothing more of it ran. The next start tells the player; once a
// title has been on the screen with the alert, later starts say nothing.
TEST_F(UnreadableSettingsTest, AStartStoppedBeforeItsTitleLeavesTheAlertToTheNext) {
    damageSettings(ge::test::randomBytes());
    EXPECT_EQ(settings()->getIntegerForKey("lang", 0), 0);
    ge::test::FirstLaunch::forgetSettings();
    const std::string kept = settingsPath() + ".unreadable";
    ASSERT_EQ(fileBytes(kept), ge::test::randomBytes());

    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    const auto told = settingsAlert(Util::kTextSettingsReset, kept);
    EXPECT_EQ(countPopups(title(), told), 1) << testing::PrintToString(shownPopups());

    tick(3);
    // As the next start reads the settings.
    ge::test::FirstLaunch::forgetSettings();
    EXPECT_EQ(settings()->takeUnreadableFile().file, "");
    director()->replaceScene(TitleScene::createScene());
    tick(2);
    EXPECT_EQ(countPopups(title(), told), 0) << testing::PrintToString(shownPopups());
    EXPECT_EQ(fileBytes(kept), ge::test::randomBytes());
}

// With ".unreadable" to "-999" kept already, the damaged file is kept as "-1000":
// the alert names that file, and the writes of the start leave every kept file as
// it was.
TEST_F(UnreadableSettingsTest, TheThousandthDamagedFileIsKeptAndNamed) {
    damageSettings(ge::test::binaryPropertyList());
    writeFile(settingsPath() + ".unreadable", "kept 1");
    for (int i = 2; i <= 999; ++i) writeFile(settingsPath() + ".unreadable-" + std::to_string(i), std::to_string(i));

    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    const std::string kept = settingsPath() + ".unreadable-1000";
    EXPECT_EQ(countPopups(title(), settingsAlert(Util::kTextSettingsReset, kept)), 1)
        << testing::PrintToString(shownPopups());
    ASSERT_TRUE(tickUntil([] { return !title()->isRegistering(); }));

    EXPECT_EQ(fileBytes(kept), ge::test::binaryPropertyList());
    EXPECT_EQ(fileBytes(settingsPath() + ".unreadable"), "kept 1");
    for (int i = 2; i <= 999; ++i) {
        ASSERT_EQ(fileBytes(settingsPath() + ".unreadable-" + std::to_string(i)), std::to_string(i)) << i;
    }
    EXPECT_FALSE(ge::host::UserDefaults(settingsPath()).stringForKey("uuid").value_or("").empty());
}

struct Language {
    const char* locale;
    int lang;
};

std::ostream& operator<<(std::ostream& out, const Language& c) {
    return out << c.locale;
}

class BothUnreadableTest : public UnreadableSettingsTest, public testing::WithParamInterface<Language> {};

// The settings and the save data are both unreadable: the alert about the settings
// does not say that the save data is unaffected, as the alert after it says the
// save data cannot be read. The settings are new, so the language is the
// device's: each of the game's six.
TEST_P(BothUnreadableTest, TheTwoAlertsAgree) {
    setenv("LANG", GetParam().locale, 1);
    Util::initUserData();
    Util::registUser(1, kUuid, "");
    writeFile(userDbPath(), ge::test::randomBytes());
    damageSettings(ge::test::binaryPropertyList());

    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    ASSERT_EQ(Util::getLang(), GetParam().lang);
    const std::string kept = settingsPath() + ".unreadable";
    const std::vector<std::string> saveData = {Util::getText(Util::kTextSaveData),
                                               Util::getText(Util::kTextUnreadableMessage) + "\n" + userDbPath()};
    EXPECT_EQ(countPopups(title(), saveData), 1) << testing::PrintToString(shownPopups());
    EXPECT_EQ(countPopups(title(), settingsAlert(Util::kTextSettingsResetSaveDataToo, kept)), 1)
        << testing::PrintToString(shownPopups());
    EXPECT_EQ(countPopups(title(), settingsAlert(Util::kTextSettingsReset, kept)), 0);
    EXPECT_FALSE(Util::getText(Util::kTextSettingsResetSaveDataToo).empty());
    EXPECT_NE(Util::getText(Util::kTextSettingsResetSaveDataToo), Util::getText(Util::kTextSettingsReset));
}

INSTANTIATE_TEST_SUITE_P(Languages, BothUnreadableTest,
                         testing::Values(Language{"en_US.UTF-8", Util::kLangEnglish},
                                         Language{"ja_JP.UTF-8", Util::kLangJapanese},
                                         Language{"zh_TW.UTF-8", Util::kLangTraditionalChinese},
                                         Language{"zh_CN.UTF-8", Util::kLangSimplifiedChinese},
                                         Language{"ko_KR.UTF-8", Util::kLangKorean},
                                         Language{"th_TH.UTF-8", Util::kLangThai}),
                         [](const testing::TestParamInfo<Language>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace game::test
