// Pictures of every screen, for review: with GE_SCREENS_DIR set (tools/gen_screens.sh sets
// it to docs/screens) each screen is built as the game shows it and its presented frame
// saved there as a PNG; without it the test is skipped.
#include "BuyCoinLayer.h"
#include "CharaSelectScene.h"
#include "GachaScene.h"
#include "HowToScene.h"
#include "LaunchScene.h"
#include "SetLangScene.h"
#include "SettingScene.h"
#include "StageFixture.h"
#include "StageSelectScene.h"
#include "TitleScene.h"
#include "content/Menu.h"
#include "content/MenuItem.h"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace game::test {
namespace {

// Builds every screen in turn on a StageFixture and saves each presented frame. When the folder
// variable is missing or empty, the test is skipped before the base fixture sets anything up.
class ScreenPictures : public StageFixture {
  protected:
    void SetUp() override {
        const char* folder = std::getenv("GE_SCREENS_DIR");
        if (!folder || !*folder) GTEST_SKIP() << "GE_SCREENS_DIR is not set";
        dir = folder;
        StageFixture::SetUp();
        if (HasFatalFailure()) return;
        // No game server: requests are refused at once.
        ge::UserDefault::getInstance()->setStringForKey("server_url", "http://127.0.0.1:1");
        // Each run starts with 1200 coins, so screens that show the balance show the same count.
        Util::setCoin(1200);
    }

    // A failed save is an EXPECT, not an ASSERT: it is recorded under the picture's name, and the
    // remaining screens are still saved.
    void save(const std::string& name) {
        EXPECT_TRUE(deviceScreen().savePng(dir + "/" + name + ".png")) << name;
    }
    // runWithScene starts the first scene and replaceScene swaps in each later one, with no
    // transition. One frame is then drawn so the new screen is laid out before the waits that
    // follow.
    void show(ge::Scene* next) {
        ASSERT_NE(next, nullptr);
        if (director->getRunningScene()) {
            director->replaceScene(next);
        } else {
            director->runWithScene(next);
        }
        frame();
    }
    // Unlike the ScreenFixture helper, this looks only at the running scene itself, not into a
    // transition's incoming scene. With no running scene it loops over an empty vector and returns
    // null.
    template <class Screen>
    Screen* running() const {
        ge::Scene* scene = director->getRunningScene();
        for (ge::Node* child : scene ? scene->getChildren() : ge::Vector<ge::Node*>()) {
            if (auto* layer = dynamic_cast<Screen*>(child)) return layer;
        }
        return nullptr;
    }
    // The first menu item under the node whose menu has that tag (any menu when tag is -1).
    static ge::MenuItem* item(ge::Node* parent, int tag = -1, size_t index = 0) {
        if (!parent) return nullptr;
        for (ge::Node* child : parent->getChildren()) {
            auto* menu = dynamic_cast<ge::Menu*>(child);
            if (menu && (tag < 0 || menu->getTag() == tag) && index < menu->getChildren().size()) {
                return dynamic_cast<ge::MenuItem*>(menu->getChildren().at(index));
            }
        }
        return nullptr;
    }
    // Replaces the login history with a single row dated today in local time, holding days as the
    // count. It writes app.db in the writable path directly, ahead of the stage that reads it.
    void loginHistory(int days) {
        char date[32];
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900 and tm_mon from 0, so both are shifted; month and day are
        // zero-padded to two digits.
        std::snprintf(date, sizeof date, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        sqlite3* db = nullptr;
        sqlite3_open((ge::FileUtils::getInstance()->getWritablePath() + "app.db").c_str(), &db);
        const std::string sql = "DELETE FROM user_login_history; INSERT INTO user_login_history "
                                "(last_date,count,isBonus) VALUES('" +
                                std::string(date) + "'," + std::to_string(days) + ",0)";
        // Both statements run in order in one call; errors and open failures are not checked.
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    std::string dir;
};

TEST_F(ScreenPictures, EveryScreen) {
    show(LaunchScene::createScene());
    seconds(1.0f);
    save("01-launch");

    show(TitleScene::createScene());
    seconds(0.9f);  // the prompt has faded in
    save("02-title");
    // The popup is added to the running title screen and gets two frames to be drawn before its
    // picture.
    if (TitleScene* title = running<TitleScene>()) {
        title->showOwabiPopup("Welcome back", "Sorry for the wait.\nHere are 400 coins for you.");
    }
    frames(2);
    save("03-title-gift");

    // Stage 1 is saved as the plain select screen and stage 7 under the locked name.
    for (int stage : {1, 7}) {
        ge::UserDefault::getInstance()->setIntegerForKey("stage", stage);
        show(StageSelectScene::createScene());
        seconds(1.2f);
        save(stage == 1 ? "04-stage-select" : "05-stage-select-locked");
    }

    show(HowToScene::createScene());
    seconds(1.2f);
    save("06-how-to-page-1");
    if (HowToScene* howTo = running<HowToScene>()) {
        for (int i = 0; i < 3; ++i) {
            // Activates item 0 of the menu tagged 4 in the child tagged 0, three times, to advance
            // from the first page to the fourth.
            if (ge::MenuItem* next = item(howTo->getChildByTag(0), 4)) next->activate();
        }
    }
    frames(2);
    save("07-how-to-page-4");

    startStage(1);
    seconds(1.2f);
    save("08-stage-1-ready");
    // Stage 7 is saved twice: after 1.2 s as ready and after another second as go.
    startStage(7);
    seconds(1.2f);
    save("09-night-ready");
    seconds(1.0f);
    save("10-night-go");
    // With no tag given, item 0 of the first menu in the HUD is activated, which opens the pause
    // modal saved next.
    if (ge::MenuItem* stop = item(game->getChildByTag(GameScene::kTagHud))) stop->activate();
    frames(2);
    save("11-pause");
    if (ge::MenuItem* resume = item(game->getChildByTag(GameScene::kTagPauseModal))) resume->activate();
    seconds(3.0f);
    save("12-night-play");

    // Written before the stage starts, so starting stage 1 brings up the bonus modal.
    loginHistory(4);
    startStage(1);
    seconds(1.2f);
    save("13-login-bonus");
    if (ge::Node* modal = game->getChildByTag(StageLayer::kSceneTagBonusModal)) {
        // Its OK item is closed before play starts, so the modal does not cover the play picture.
        if (ge::MenuItem* ok = item(modal->getChildByTag(30))) ok->activate();
    }
    startPlay();
    seconds(1.5f);
    save("14-stage-1-play");
    b2Body* body = stage->getUpperBody();
    // Keeps the body's x and zero rotation, and moves it to one unit below the lower kill line,
    // its y divided by 32. This ends the run so the result screen can be waited for.
    body->SetTransform(b2Vec2(body->GetPosition().x, stage->getLowerKillLine().y / 32 - 1), 0);
    // Draws at most 180 frames while waiting for the result.
    framesUntil(180, [this] { return stage->isResultShown(); });
    seconds(1.0f);
    save("15-result");

    show(CharaSelectScene::createScene());
    seconds(1.2f);
    save("16-character-select");

    show(GachaScene::createScene());
    seconds(1.2f);
    save("17-gacha");
    if (GachaScene* gacha = running<GachaScene>()) {
        // Activates item 0 of the menu tagged 5 in the child tagged 1. The 6.5 s wait lets the
        // draw finish before the prize is saved.
        if (ge::MenuItem* draw = item(gacha->getChildByTag(1), 5)) draw->activate();
    }
    seconds(6.5f);
    save("18-gacha-prize");

    show(BuyCoinLayer::createScene());
    seconds(1.2f);
    save("19-coin-shop");
    show(SettingScene::createScene());
    seconds(1.2f);
    save("20-settings");
    show(SetLangScene::createScene());
    seconds(1.2f);
    save("21-language");
}

}  // namespace
}  // namespace game::test
