// The way forward from save data that cannot be read: a new player, only once
// the player has confirmed it, with the unreadable file kept.
#include "IntegratedServer.h"
#include "NewPlayerPopup.h"
#include "StageSelectScene.h"
#include "TitleScene.h"
#include "Util.h"
#include "game/ButtonFinder.h"
#include "game/PopupDrawingFixture.h"
#include "game/SaveDataFixture.h"
#include "platform/UserDefault.h"
#include "platform/host/Folders.h"
#include "platform/host/TextDrawer.h"
#include "platform/host/UserDefaults.h"
#include "support/DamagedFiles.h"
#include "support/FilePermissions.h"
#include "support/FirstLaunch.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace game::test {
namespace {

// The users the game's own server has registered, by UUID.
std::vector<std::string> serverUsers() {
    std::vector<std::string> uuids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(IntegratedServer::databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT uuid FROM users ORDER BY uno", -1, &query, nullptr) == SQLITE_OK) {
            while (sqlite3_step(query) == SQLITE_ROW) {
                uuids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
            }
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return uuids;
}

struct NewPlayerCase {
    const char* name;
    SaveData data;
    int lang;
    // A file kept by an earlier new start lies beside the database.
    bool keptBefore;
};

std::ostream& operator<<(std::ostream& out, const NewPlayerCase& c) {
    return out << c.name;
}

class NewPlayerPopupTest : public SaveDataTest, public testing::WithParamInterface<NewPlayerCase> {
  protected:
    static std::vector<std::string> question(const std::string& keptAs) {
        std::string message = Util::getText(Util::kTextNewPlayerLoses);
        if (!keptAs.empty()) message += "\n\n" + Util::getText(Util::kTextNewPlayerKeeps) + "\n" + keptAs;
        return {Util::getText(Util::kTextNewPlayerQuestion), message};
    }
};

// The title offers a new player. Declined, or left alone, nothing changes: the
// save data file, the settings' UUID, no registration. Confirmed, the unreadable
// file is kept aside under its own name and the title registers a new player with
// the game's own server, as a first start does; the language stays, the old
// player's characters and coins do not.
TEST_P(NewPlayerPopupTest, StartsAfreshOnlyOnceConfirmedAndKeepsTheUnreadableFile) {
    const NewPlayerCase& c = GetParam();
    settings()->setStringForKey("uuid", kUuid);
    settings()->setIntegerForKey("lang", c.lang);
    settings()->setIntegerForKey("upper_no", 7);
    settings()->setIntegerForKey("coin", 555);
    ASSERT_TRUE(settings()->flush());
    const std::string db = userDbPath();
    makeSaveData(c.data);
    if (c.keptBefore) writeFile(db + ".unreadable", "an earlier one");
    const std::string before = fileBytes(db);
    // Players that earlier tests registered with the game's own server.
    std::vector<std::string> users = serverUsers();
    const std::string keptAs = c.data == SaveData::Missing ? "" : db + (c.keptBefore ? ".unreadable-2" : ".unreadable");

    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    ASSERT_TRUE(pressOk());
    ASSERT_EQ(promptText(), Util::getText(Util::kTextSaveDataUnreadable));

    // Asked, and declined.
    ASSERT_TRUE(press(Util::getText(Util::kTextNewPlayer)));
    ASSERT_EQ(countPopups(title(), question(keptAs)), 1) << testing::PrintToString(shownPopups());
    ASSERT_TRUE(press(Util::getText(8)));
    EXPECT_TRUE(shownPopups().empty()) << testing::PrintToString(shownPopups());
    tickFor(std::chrono::milliseconds(200));
    EXPECT_EQ(fileBytes(db), before);
    EXPECT_FALSE(fs::exists(keptAs.empty() ? db + ".unreadable" : keptAs));
    EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), kUuid);
    EXPECT_EQ(serverUsers(), users);
    EXPECT_TRUE(title()->isRegistering());
    EXPECT_EQ(promptText(), Util::getText(Util::kTextSaveDataUnreadable));

    // Asked again, and confirmed.
    ASSERT_TRUE(confirmNewStart());
    ASSERT_TRUE(tickUntil([] { return title() && !title()->isRegistering(); }));

    if (keptAs.empty()) {
        EXPECT_FALSE(fs::exists(db + ".unreadable"));
    } else {
        EXPECT_EQ(fileBytes(keptAs), before);
    }
    if (c.keptBefore) {
        EXPECT_EQ(fileBytes(db + ".unreadable"), "an earlier one");
    }
    const std::string uuid = settings()->getStringForKey("uuid", "");
    EXPECT_NE(uuid, kUuid);
    users.push_back(uuid);
    EXPECT_EQ(serverUsers(), users);
    EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), uuid);
    EXPECT_TRUE(Util::isUserDataReadable());
    EXPECT_NE(Util::getUno(), 0);
    EXPECT_EQ(Util::getCoin(), 100);
    EXPECT_EQ(Util::getPlayCoin(), 100);
    EXPECT_EQ(Util::getUpperNo(), 1);
    EXPECT_EQ(Util::getLang(), c.lang);
    EXPECT_EQ(promptText(), Util::getText(1));
    EXPECT_TRUE(shownPopups().empty()) << testing::PrintToString(shownPopups());
    tap(160, 284);
    EXPECT_TRUE(tickUntil([] { return dynamic_cast<StageSelectScene*>(screenLayer()) != nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(
    Files, NewPlayerPopupTest,
    testing::Values(NewPlayerCase{"no user database", SaveData::Missing, Util::kLangEnglish, false},
                    NewPlayerCase{"an empty file", SaveData::Empty, Util::kLangKorean, false},
                    NewPlayerCase{"other tables only", SaveData::OtherTables, Util::kLangThai, false},
                    NewPlayerCase{"a damaged file beside a kept one", SaveData::Damaged, Util::kLangJapanese, true}),
    [](const testing::TestParamInfo<NewPlayerCase>& info) { return std::to_string(info.index); });

// The journal files beside the database go with it, so that the kept file opens
// as it would have in place (a new database would drop a journal left behind).
TEST_F(NewPlayerPopupTest, TheDatabaseJournalGoesWithTheKeptFile) {
    settings()->setStringForKey("uuid", kUuid);
    ASSERT_TRUE(settings()->flush());
    const std::string db = userDbPath();
    writeFile(db, ge::test::randomBytes());
    writeFile(db + "-journal", "the undo of a write that stopped");

    std::string kept, unwritable;
    ASSERT_TRUE(Util::startAsNewPlayer(&kept, &unwritable));
    EXPECT_EQ(kept, db + ".unreadable");
    EXPECT_EQ(fileBytes(kept), ge::test::randomBytes());
    EXPECT_EQ(fileBytes(kept + "-journal"), "the undo of a write that stopped");
    EXPECT_FALSE(fs::exists(db));
    EXPECT_FALSE(fs::exists(db + "-journal"));
    EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), "");

    // The next start-up check finds a first start.
    Util::initUserData();
    EXPECT_TRUE(Util::isUserDataReadable());
    EXPECT_EQ(Util::getUno(), 0);
    EXPECT_EQ(fileBytes(kept + "-journal"), "the undo of a write that stopped");
}

// An older build that stopped between moving the database and its journal left
// the journal behind without it, and the settings naming the old player. The next
// new start moves the journal beside the newest kept file, where it belongs, or,
// where that one has a journal of its own, keeps it under a name of its own: a new
// database would drop it.
TEST_F(NewPlayerPopupTest, AJournalLeftBehindGoesBesideTheNewestKeptFile) {
    const std::string db = userDbPath();
    const struct {
        const char* name;
        bool newestHasAJournal;
        std::string keptAs;
    } cases[] = {
        {"the newest kept file without its journal", false, db + ".unreadable-2-journal"},
        {"the newest kept file with a journal", true, db + "-journal.unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeEveryKeptFile();
        fs::remove(db + "-journal.unreadable");
        settings()->setStringForKey("uuid", kUuid);
        ASSERT_TRUE(settings()->flush());
        writeFile(db + ".unreadable", "kept first");
        writeFile(db + ".unreadable-journal", "the first one's journal");
        writeFile(db + ".unreadable-2", "kept last");
        if (c.newestHasAJournal) writeFile(db + ".unreadable-2-journal", "the last one's journal");
        writeFile(db + "-journal", "left behind");

        EXPECT_EQ(Util::nextKeptUserDataPath(), "");
        std::string kept, unwritable;
        ASSERT_TRUE(Util::startAsNewPlayer(&kept, &unwritable));
        EXPECT_EQ(kept, "");
        EXPECT_EQ(fileBytes(c.keptAs), "left behind");
        EXPECT_FALSE(fs::exists(db + "-journal"));
        EXPECT_EQ(fileBytes(db + ".unreadable-journal"), "the first one's journal");
        if (c.newestHasAJournal) {
            EXPECT_EQ(fileBytes(db + ".unreadable-2-journal"), "the last one's journal");
        }
        EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), "");
        // The first start after it makes a new database, which finds no journal to drop.
        Util::initUserData();
        EXPECT_TRUE(Util::isUserDataReadable());
        EXPECT_EQ(fileBytes(c.keptAs), "left behind");
        fs::remove(db);
    }
    fs::remove(db + "-journal.unreadable");
}

// The settings cannot be written (their folder is read-only), so Yes cannot make
// the game forget the old player: nothing changes. The save data stays in its
// place (under its own name only), the settings still name the old player, and
// the player is told which folder refused. Asked again, the question still says
// where the file would be kept.
TEST_F(NewPlayerPopupTest, ANewStartTheSettingsRefuseChangesNothingAndNamesTheirFolder) {
    settings()->setStringForKey("uuid", kUuid);
    ASSERT_TRUE(settings()->flush());
    const std::string db = userDbPath();
    makeSaveData(SaveData::Damaged);
    const std::string before = fileBytes(db);
    const std::vector<std::string> users = serverUsers();
    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    ASSERT_TRUE(pressOk());
    // Made now: the start-up check's own look at the database drops a journal it
    // cannot use.
    writeFile(db + "-journal", "the undo of a write that stopped");

    const std::string folder = ge::host::Folders::configDirectory();
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    {
        const ge::test::FilePermissionsApply refused;
        if (ge::test::canMakeFileIn(folder)) {
            chmod(folder.c_str(), 0755);
            GTEST_SKIP() << "file permissions do not refuse this process, even without root's override";
        }
        ASSERT_TRUE(confirmNewStart());
        tickFor(std::chrono::milliseconds(200));
        const std::vector<std::string> told = newStartRefusedIn(folder + "/");
        EXPECT_EQ(countPopups(title(), told), 1) << testing::PrintToString(shownPopups());
        EXPECT_TRUE(fileBytes(db) == before) << "the save data is not in its place";
        EXPECT_EQ(fileBytes(db + "-journal"), "the undo of a write that stopped");
        EXPECT_FALSE(fs::exists(db + ".unreadable"));
        EXPECT_FALSE(fs::exists(db + ".unreadable-journal"));
        EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), kUuid);
        EXPECT_EQ(settings()->getStringForKey("uuid", ""), kUuid);
        EXPECT_EQ(serverUsers(), users);
        EXPECT_TRUE(title()->isRegistering());

        ASSERT_TRUE(pressOk());
        ASSERT_TRUE(press(Util::getText(Util::kTextNewPlayer)));
        EXPECT_EQ(countPopups(title(), question(db + ".unreadable")), 1) << testing::PrintToString(shownPopups());
    }
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
}

// A registered player's new start that the settings refuse (their folder cannot
// be written) changes none of them, in this run or in the file: after "Nothing
// has been changed", the folder writable again, the game ends and writes what it
// holds. The old player's coins, characters, stage, checkpoint and name are there.
TEST_F(NewPlayerPopupTest, ANewStartTheSettingsRefuseLeavesEverySettingAsItWas) {
    const struct {
        const char* key;
        int value;
    } numbers[] = {{"coin", 151}, {"upper_no", 2}, {"lower_no", 3}, {"stage", 4}, {"checkpoint_no", 1}};
    settings()->setStringForKey("uuid", kUuid);
    settings()->setStringForKey("name", "Rin");
    for (const auto& n : numbers) settings()->setIntegerForKey(n.key, n.value);
    ASSERT_TRUE(settings()->flush());
    makeSaveData(SaveData::Empty);
    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    ASSERT_TRUE(pressOk());

    const std::string folder = ge::host::Folders::configDirectory();
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    {
        const ge::test::FilePermissionsApply refused;
        if (ge::test::canMakeFileIn(folder)) {
            chmod(folder.c_str(), 0755);
            GTEST_SKIP() << "file permissions do not refuse this process, even without root's override";
        }
        ASSERT_TRUE(confirmNewStart());
        tickFor(std::chrono::milliseconds(200));
        const std::vector<std::string> told = newStartRefusedIn(folder + "/");
        ASSERT_EQ(countPopups(title(), told), 1) << testing::PrintToString(shownPopups());
        // As the game holds them now.
        EXPECT_EQ(settings()->getStringForKey("uuid", ""), kUuid);
        EXPECT_EQ(settings()->getStringForKey("name", ""), "Rin");
        for (const auto& n : numbers) EXPECT_EQ(settings()->getIntegerForKey(n.key, -1), n.value) << n.key;
        EXPECT_EQ(Util::getPlayCoin(), 151);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);

    // The game ends, and its settings store writes what it holds.
    controller.willTerminate();
    launched = false;
    ge::test::FirstLaunch::forgetSettings();
    const ge::host::UserDefaults written(settingsPath());
    EXPECT_EQ(written.stringForKey("uuid"), kUuid);
    EXPECT_EQ(written.stringForKey("name"), "Rin");
    for (const auto& n : numbers) EXPECT_EQ(written.integerForKey(n.key), n.value) << n.key;
}

// Places the unreadable file may be kept at: a data folder with a short path, one
// deep in a home folder (some 270 characters), and one longer than the window
// holds at the question's usual text size.
struct KeptPlace {
    const char* name;
    std::string path;
    // The frame the question has always had is tall enough.
    bool usualFrame;
};

std::string veryLongPlace() {
    std::string path = "/home/player";
    for (int i = 0; i < 16; ++i) path += "/a folder with a long name for the games of " + std::to_string(i);
    return path + "/velloria/app.db.unreadable";
}

class NewPlayerQuestionDrawingTest : public PopupDrawingTest {};

// The question drawn in every language: the whole message, down to the kept
// file's own name at the end of its place, stands inside the frame above the
// buttons, and the frame stays in the window. A short place keeps the usual frame.
TEST_F(NewPlayerQuestionDrawingTest, TheWholeMessageStandsAboveTheButtonsInsideTheFrame) {
    const KeptPlace places[] = {
        {"a short place", "/home/player/.local/share/velloria/app.db.unreadable", true},
        {"a long place",
         "/home/a-player-with-a-rather-long-user-name/Documents/SavedGamesAndSettingsOfAllMyFavouriteGames/"
         "KeptTogetherOnThisDiskSinceTheOldLaptop/velloria-the-one-with-two-runners-one-upside-down/"
         "MovedHereInTheSpringOf2024/FromTheBackupDrive/.local/share/velloria/app.db.unreadable-2",
         false},
        {"a place longer than the window holds", veryLongPlace(), false},
    };
    for (int lang = Util::kLangEnglish; lang <= Util::kLangThai; ++lang) {
        for (const KeptPlace& place : places) {
            SCOPED_TRACE("language " + std::to_string(lang) + ", " + place.name);
            Util::setLang(lang);
            ModalLayer* popup = NewPlayerPopup::show(scene, place.path, [] {});
            ASSERT_NE(popup, nullptr);
            drawFrame();

            const ge::Rect frame = frameInTheMiddle(popup);
            if (place.usualFrame) {
                EXPECT_EQ(frame.size, ge::Size(300, 350));
            }
            const std::vector<ge::Label*> labels = labelsOf(popup);
            ASSERT_EQ(labels.size(), 2u);
            EXPECT_EQ(labels.back()->getString(), Util::getText(Util::kTextNewPlayerLoses) + "\n\n" +
                                                      Util::getText(Util::kTextNewPlayerKeeps) + "\n" + place.path);

            std::vector<ge::Rect> buttons;
            float buttonsTop = 0;
            for (int captionNo : {7, 8}) {
                ge::MenuItemSprite* item = ButtonFinder::byCaption(popup, Util::getText(captionNo));
                ASSERT_NE(item, nullptr);
                const ge::Rect box = item->getBoundingBox();
                const ge::Vec2 origin = item->getParent()->convertToWorldSpace(box.origin);
                buttons.emplace_back(origin.x, origin.y, box.size.width, box.size.height);
                EXPECT_GE(origin.y, frame.getMinY());
                buttonsTop = std::max(buttonsTop, buttons.back().getMaxY());
            }
            // The message's lines end above the buttons; at their height and below
            // them, in the frame and under it, only the buttons' captions are drawn.
            EXPECT_GE(labels.back()->convertToWorldSpace(ge::Vec2::ZERO).y, buttonsTop);
            const float border = 4;
            const int inkBeside =
                inkIn(ge::Rect(frame.getMinX() + border, frame.getMinY() + border, frame.size.width - 2 * border,
                               buttonsTop - frame.getMinY() - border)) -
                inkIn(buttons[0]) - inkIn(buttons[1]);
            EXPECT_EQ(inkBeside, 0) << "text beside the buttons";
            EXPECT_EQ(inkIn(ge::Rect(0, 0, 320, frame.getMinY() - 1)), 0) << "text under the frame";
            EXPECT_NO_FATAL_FAILURE(expectTextKeepsItsMargin(popup, buttonsTop));
            EXPECT_EQ(inkIn(ge::Rect(frame.getMinX(), frame.getMaxY() - 12, frame.size.width, 8)), 0) << "top margin";
            popup->removeFromParentAndCleanup(true);
        }
    }
}

// A data folder whose path (with its final '/') has that many characters: long
// folder names below the tests' own data home, then the game's folder.
std::string dataHomeForAFolderOf(const std::string& base, size_t length) {
    const std::string game = std::string("/") + ge::host::Folders::kApplicationName + "/";
    std::string home = base;
    for (int part = 1; length - game.size() - home.size() > 160; ++part) {
        home += "/saved games and settings of every game played on this computer, part " + std::to_string(part);
    }
    std::string last = "/and the last folder of them";
    last.resize(length - game.size() - home.size(), 's');
    return home + last;
}

struct LongFolderCase {
    int width, height;
    int lang;
};

std::ostream& operator<<(std::ostream& out, const LongFolderCase& c) {
    return out << c.width << "x" << c.height << ", language " << c.lang;
}

// The game on a device screen, over a blank screen of its own, with a data folder
// whose path has 2,000 characters: app.db's place in the alert and the question
// cannot fit on a screen, even at the popup's smallest text.
class LongDataFolderPopupTest : public SaveDataTest, public testing::WithParamInterface<LongFolderCase> {
  protected:
    void SetUp() override {
        SaveDataTest::SetUp();
        if (HasFatalFailure()) return;
        settings()->setIntegerForKey("lang", GetParam().lang);
        ASSERT_TRUE(settings()->flush());
        ASSERT_TRUE(launch(GetParam().width, GetParam().height));
        tick();
        blank = ge::Scene::create();
        director()->replaceScene(blank);
        ASSERT_TRUE(tickUntil([this] { return director()->getRunningScene() == blank; }));

        const char* tests = std::getenv("XDG_DATA_HOME");
        ASSERT_NE(tests, nullptr);
        const std::string home = dataHomeForAFolderOf(tests, 2000);
        made = home.substr(0, home.find('/', std::string(tests).size() + 1));
        longHome.emplace("XDG_DATA_HOME", home);
        ASSERT_EQ(ge::FileUtils::getInstance()->getWritablePath().size(), 2000u);
        writeFile(Util::userDataPath(), ge::test::randomBytes());
    }
    void TearDown() override {
        longHome.reset();
        if (!made.empty()) fs::remove_all(made);
        SaveDataTest::TearDown();
    }

    static ge::Rect boxOf(ge::Node* node) {
        const ge::Vec2 origin = node->convertToWorldSpace(ge::Vec2::ZERO);
        const ge::Vec2 corner =
            node->convertToWorldSpace(ge::Vec2(node->getContentSize().width, node->getContentSize().height));
        return ge::Rect(origin.x, origin.y, corner.x - origin.x, corner.y - origin.y);
    }
    static bool inside(const ge::Rect& inner, const ge::Rect& outer) {
        const float slack = 0.5f;
        return inner.getMinX() >= outer.getMinX() - slack && inner.getMaxX() <= outer.getMaxX() + slack &&
               inner.getMinY() >= outer.getMinY() - slack && inner.getMaxY() <= outer.getMaxY() + slack;
    }
    ge::Rect screen() const { return ge::Rect(0, 0, 320, director()->getWinSize().height); }

    // White pixels (the popups' text) of the presented frame in a rectangle of
    // design points; none outside the screen, -1 without a whole frame.
    int inkIn(const ge::Rect& area) const {
        const std::vector<uint8_t>& frame = presented();
        const int width = GetParam().width;
        const int height = GetParam().height;
        if (frame.size() != static_cast<size_t>(width) * height * 4) return -1;
        int ink = 0;
        for (int row = std::max(0, static_cast<int>(area.getMinY() * 2));
             row < std::min(height, static_cast<int>(area.getMaxY() * 2)); ++row) {
            for (int column = std::max(0, static_cast<int>(area.getMinX() * 2));
                 column < std::min(width, static_cast<int>(area.getMaxX() * 2)); ++column) {
                const size_t i = (static_cast<size_t>(height - 1 - row) * width + column) * 4;
                ink += frame[i] > 200 && frame[i + 1] > 200 && frame[i + 2] > 200 ? 1 : 0;
            }
        }
        return ink;
    }

    // A finger on the design point of this screen.
    void tapAt(const ge::Vec2& at) const {
        intptr_t id = 1;
        float xs[] = {at.x * 2}, ys[] = {(director()->getWinSize().height - at.y) * 2};
        ge::GLView* glview = director()->getOpenGLView();
        glview->handleTouchesBegin(1, &id, xs, ys);
        glview->handleTouchesEnd(1, &id, xs, ys);
        tick(2);
    }

    ModalLayer* popup() const { return ButtonFinder::childOf<ModalLayer>(blank); }

    // The popup drawn whole on the screen: its title, then its words whole and the
    // place, shortened in its middle and readable at both ends, then the buttons,
    // all inside the frame, and the frame inside the screen. Nothing is drawn
    // around the frame, and the title, the message and the buttons' captions show.
    void expectWholeOnTheScreen(const std::string& title, const std::string& words, const std::string& place,
                                const std::vector<std::string>& captions) {
        ModalLayer* shown = popup();
        ASSERT_NE(shown, nullptr);
        ASSERT_FALSE(shown->getChildren().empty());
        ge::Node* frameNode = shown->getChildren().at(0);
        const ge::Rect frame = boxOf(frameNode);
        EXPECT_TRUE(inside(frame, screen()))
            << "the frame runs off the screen: " << frame.origin.y << " to " << frame.getMaxY();

        std::vector<ge::Label*> labels;
        for (ge::Node* child : frameNode->getChildren()) {
            if (auto* label = dynamic_cast<ge::Label*>(child)) labels.push_back(label);
        }
        ASSERT_EQ(labels.size(), 2u);
        const ge::Rect titleBox = boxOf(labels[0]);
        const ge::Rect messageBox = boxOf(labels[1]);
        EXPECT_TRUE(inside(titleBox, frame)) << "the title is off the frame";
        EXPECT_TRUE(inside(messageBox, frame)) << "the message is off the frame";
        EXPECT_LE(messageBox.getMaxY(), titleBox.getMinY());
        EXPECT_GT(inkIn(titleBox), 50) << "no title to be seen";
        EXPECT_GT(inkIn(messageBox), 1000) << "no message to be seen";
        for (const std::string& caption : captions) {
            SCOPED_TRACE(caption);
            ge::MenuItemSprite* button = ButtonFinder::byCaption(shown, caption);
            ASSERT_NE(button, nullptr);
            const ge::Rect box = boxOf(button);
            EXPECT_TRUE(inside(box, frame)) << "the button is off the frame: " << box.origin.y;
            EXPECT_LE(box.getMaxY(), messageBox.getMinY()) << "the button is over the message";
            EXPECT_GT(inkIn(box), 20) << "no caption to be seen";
        }
        EXPECT_EQ(inkIn(ge::Rect(0, 0, 320, frame.getMinY())), 0) << "text under the frame";
        EXPECT_EQ(inkIn(ge::Rect(0, frame.getMaxY(), 320, screen().getMaxY() - frame.getMaxY())), 0)
            << "text over the frame";

        EXPECT_EQ(labels[0]->getString(), title);
        const std::string message = labels[1]->getString();
        ASSERT_EQ(message.rfind(words + "\n", 0), 0u) << "the words are not whole: " << message;
        const std::string shownPlace = message.substr(words.size() + 1);
        const std::string ellipsis = "\u2026";
        const size_t cut = shownPlace.find(ellipsis);
        if (cut == std::string::npos) {
            ADD_FAILURE() << "the place is not shortened";
            return;
        }
        const std::string head = shownPlace.substr(0, cut);
        const std::string tail = shownPlace.substr(cut + ellipsis.size());
        EXPECT_FALSE(head.empty());
        EXPECT_EQ(place.rfind(head, 0), 0u) << "not the place's start: " << head;
        EXPECT_GE(tail.size(), place.size() - place.rfind("/velloria/")) << "the file's name is cut: " << tail;
        EXPECT_TRUE(tail.size() <= place.size() && place.compare(place.size() - tail.size(), tail.size(), tail) == 0)
            << "not the place's end: " << tail;
        const ge::host::TextDrawer::Font font{labels[1]->getSystemFontName(), labels[1]->getSystemFontSize() * 2};
        EXPECT_EQ(ge::host::TextDrawer::missingGlyphs(message, font), 0);
    }

    ge::Scene* blank = nullptr;
    // The first of the long folders, with everything in it.
    std::string made;
    std::optional<ge::test::ScopedVariable> longHome;
};

// The alert that names app.db's place, and the question with the place it would
// be kept at: however long the data folder's path, the title, the words and the
// buttons stand inside the frame on the screen, with the place cut in its middle,
// and the buttons do what they always do.
TEST_P(LongDataFolderPopupTest, TheTitleTheWordsAndTheButtonsStayOnTheScreen) {
    const std::string db = Util::userDataPath();
    Util::tellSaveDataUnreadable(blank, Util::SaveData::Unreadable);
    tick(2);
    ASSERT_NO_FATAL_FAILURE(expectWholeOnTheScreen(Util::getText(Util::kTextSaveData),
                                                   Util::getText(Util::kTextUnreadableMessage), db, {"OK"}));
    tapAt(ButtonFinder::centreOf(ButtonFinder::byCaption(popup(), "OK")));
    EXPECT_EQ(popup(), nullptr) << "OK did not close the alert";

    const std::string keptAs = Util::nextKeptUserDataPath();
    ASSERT_EQ(keptAs, db + ".unreadable");
    const std::string words =
        Util::getText(Util::kTextNewPlayerLoses) + "\n\n" + Util::getText(Util::kTextNewPlayerKeeps);
    int confirmed = 0;
    for (int answer : {8, 7}) {
        SCOPED_TRACE(Util::getText(answer));
        ASSERT_NE(NewPlayerPopup::show(blank, keptAs, [&confirmed] { ++confirmed; }), nullptr);
        tick(2);
        ASSERT_NO_FATAL_FAILURE(expectWholeOnTheScreen(Util::getText(Util::kTextNewPlayerQuestion), words, keptAs,
                                                       {Util::getText(7), Util::getText(8)}));
        tapAt(ButtonFinder::centreOf(ButtonFinder::byCaption(popup(), Util::getText(answer))));
        EXPECT_EQ(popup(), nullptr) << "the answer did not close the question";
        EXPECT_EQ(confirmed, answer == 7 ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LongDataFolderPopupTest,
    testing::Values(LongFolderCase{640, 960, Util::kLangEnglish}, LongFolderCase{640, 960, Util::kLangThai},
                    LongFolderCase{640, 960, Util::kLangKorean}, LongFolderCase{640, 1136, Util::kLangEnglish},
                    LongFolderCase{640, 1136, Util::kLangThai}, LongFolderCase{640, 1136, Util::kLangJapanese}),
    [](const testing::TestParamInfo<LongFolderCase>& info) {
        return std::to_string(info.param.height) + "_" + std::to_string(info.param.lang);
    });

}  // namespace
}  // namespace game::test
