// A new player walks through every screen of the game and presses its buttons, with
// taps fed through the host window's scripted-tap path exactly as "--taps" replays
// them: the game as the program launches it, against the game server it starts
// inside itself, and at every step the check of where the tap led (the running
// screen) and of the wallet.
#include "BuyCoinLayer.h"
#include "CharaSelectScene.h"
#include "GachaScene.h"
#include "GameScene.h"
#include "GameServer.h"
#include "HowToScene.h"
#include "IntegratedServer.h"
#include "LaunchScene.h"
#include "ModalLayer.h"
#include "SetLangScene.h"
#include "SettingScene.h"
#include "StageLayer.h"
#include "ServiceClients.h"
#include "StageSelectScene.h"
#include "TitleScene.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "game/ButtonFinder.h"
#include "game/LaunchedGame.h"
#include "network/HttpClient.h"
#include "platform/host/TapScript.h"
#include "app/TransitionScene.h"
#include "server/Program.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace game::test {
namespace {

constexpr int kGiftCoins = 400;

// Environment variables the walk changes, put back afterwards.
class EnvironmentOverride {
  public:
    void set(const char* name, const std::string& value) {
        remember(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        remember(name);
        unsetenv(name);
    }
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

  private:
    void remember(const char* name) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class FlowWalkTest : public LaunchedGame {
  protected:
    void SetUp() override {
        LaunchedGame::SetUp();
        if (HasFatalFailure()) return;
        // No server address: the game plays against the server it starts itself.
        std::filesystem::remove(IntegratedServer::databasePath());

        // The support and credit pages go to a "browser" that writes down the address.
        opened = (ge::test::makeTempDir("walk-browser") / "opened.txt").string();
        const std::string browser = (ge::test::makeTempDir("walk-browser-bin") / "browser").string();
        std::ofstream(browser) << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
        std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
        environment.set("BROWSER", browser);
        // No desktop's own opener or registered browser stands in its way.
        environment.set("XDG_DATA_DIRS", ge::test::makeTempDir("walk-xdg-data").string());
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.unset(name);
        }
        ge::host::Window::instance()->setApplicationDelegate(&controller);
    }

    void TearDown() override {
        ge::host::Window* window = ge::host::Window::instance();
        window->setScriptedTaps({});
        window->setApplicationDelegate(nullptr);
        if (!window->isApplicationActive()) {
            window->handleWindowChange(ge::host::Window::WindowChange::Restored);
            window->handleWindowChange(ge::host::Window::WindowChange::FocusGained);
        }
        gesound::SimpleAudioEngine::getInstance()->stopBackgroundMusic();
        ge::network::HttpClient::destroyInstance();
        LaunchedGame::TearDown();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(IntegratedServer::databasePath() + suffix);
        }
    }

    // --- Moving the game on

    // One display refresh; the walk's own count of them goes with it.
    void frame() {
        tick();
        ++refreshes;
    }
    // Refreshes until the condition holds: false (with the step named) when it does
    // not within the frames, or, for replies of the game server, the real seconds.
    bool until(const std::function<bool()>& condition, int maxFrames, const std::string& what,
               std::chrono::seconds realLimit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + realLimit;
        for (int i = 0; i < maxFrames && std::chrono::steady_clock::now() < deadline; ++i) {
            if (condition()) return true;
            frame();
        }
        if (condition()) return true;
        ADD_FAILURE() << "step " << step << ": " << what << " did not happen";
        return false;
    }

    // A scripted tap on the point (design coordinates), pressed before the next
    // frame and released before the one after, as a tap file line
    // "<frame> <x> <y>" replays it.
    void tapAt(const ge::Vec2& point) {
        std::vector<ge::host::ScriptedTap> taps;
        std::string error;
        std::ostringstream line;
        line << "0 " << point.x << " " << point.y << "\n";
        ASSERT_TRUE(ge::host::parseTaps(line.str(), taps, error)) << error;
        ge::host::Window* window = ge::host::Window::instance();
        window->setScriptedTaps(taps);
        walk.push_back({window->framesPresented(), point.x, point.y});
        // Down for one drawn frame; a paused director draws only a few frames a second.
        until([window] { return window->scriptedTapsLeft() == 0; }, 120, "the tap");
    }
    void tap(ge::Node* button, const std::string& what) {
        step = what;
        ASSERT_NE(button, nullptr) << "step " << step << ": no such button on the screen";
        tapAt(ButtonFinder::centreOf(button));
    }

    // --- Where a tap led

    template <typename Screen>
    Screen* screen() const {
        return ButtonFinder::running<Screen>();
    }
    // The scene change of a tap is through (a fade takes a second) and the screen is Screen.
    template <typename Screen>
    Screen* leadsTo(const char* name, int maxFrames = 150) {
        until([this] { return screen<Screen>() != nullptr; }, maxFrames, std::string("reaching ") + name);
        return screen<Screen>();
    }
    // A few frames later the same screen layer is still running.
    template <typename Screen>
    void staysOn(Screen* layer) {
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_EQ(screen<Screen>(), layer) << "step " << step << " left the screen";
    }

    // The game's popup on the running scene with a text that begins so, or null.
    static ModalLayer* popupSaying(const std::string& start) {
        ge::Scene* scene = ge::Director::getInstance()->getRunningScene();
        if (!scene) return nullptr;
        for (ge::Node* child : scene->getChildren()) {
            auto* modal = dynamic_cast<ModalLayer*>(child);
            if (modal && ButtonFinder::find(modal, [&start](ge::Node* node) {
                    auto* label = dynamic_cast<ge::Label*>(node);
                    return label && label->getString().rfind(start, 0) == 0;
                })) {
                return modal;
            }
        }
        return nullptr;
    }
    // The player is told something in the game's alert popup: a tap beside its
    // button leaves it, its OK button closes it.
    void readPopup(const std::string& start, const std::string& what) {
        step = what;
        ModalLayer* popup = popupSaying(start);
        ASSERT_NE(popup, nullptr) << "step " << step << ": no popup says \"" << start << "\"";
        tapAt({160, 20});
        ASSERT_EQ(popupSaying(start), popup) << "step " << step << ": a tap beside the button closed the popup";
        tap(byCaption(popup, "OK"), what + ": OK");
        EXPECT_EQ(popupSaying(start), nullptr) << "step " << step << ": the popup stays";
    }

    static ge::MenuItemSprite* byFrame(ge::Node* root, const char* frame) { return ButtonFinder::byFrame(root, frame); }
    static ge::MenuItemSprite* byCaption(ge::Node* root, const std::string& caption) {
        return ButtonFinder::byCaption(root, caption);
    }
    // Of the shown buttons with this frame, the one farthest along the direction.
    static ge::MenuItemSprite* farthest(ge::Node* root, const char* frameName, const ge::Vec2& direction) {
        ge::SpriteFrame* frame = ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        ge::MenuItemSprite* best = nullptr;
        float bestScore = 0;
        std::function<void(ge::Node*)> visit = [&](ge::Node* node) {
            auto* item = dynamic_cast<ge::MenuItemSprite*>(node);
            auto* image = item ? dynamic_cast<ge::Sprite*>(item->getNormalImage()) : nullptr;
            if (image && frame && image->isFrameDisplayed(frame) && ButtonFinder::shown(item)) {
                const ge::Vec2 at = ButtonFinder::centreOf(item);
                const float score = at.x * direction.x + at.y * direction.y;
                if (!best || score > bestScore) {
                    best = item;
                    bestScore = score;
                }
            }
            for (ge::Node* child : node->getChildren()) visit(child);
        };
        if (root) visit(root);
        return best;
    }

    std::string openedPages() const {
        std::ifstream file(opened);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The browser runs beside the game and notes the page in its own time: waits
    // for it (real time, a generous bound; the game draws no frame meanwhile).
    bool browserOpened(const std::string& page) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (openedPages().find(page) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return openedPages().find(page) != std::string::npos;
    }
    static bool musicPlaying() { return gesound::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying(); }

    // --- The stage

    // Plays the stage without a tap until the runners die and the result opens.
    StageLayer* runUntilResult() {
        GameScene* game = screen<GameScene>();
        StageLayer* stage = game ? game->getStageLayer() : nullptr;
        if (!stage) return nullptr;
        until([stage] { return stage->isResultShown(); }, 60 * 90, "a game over without a jump");
        frame();
        return stage;
    }

    std::string opened;
    EnvironmentOverride environment;
    uint64_t refreshes = 0;
    std::string step = "launch";
    // The taps of the walk, by the frame the host window had presented.
    std::vector<ge::host::ScriptedTap> walk;
};

TEST_F(FlowWalkTest, ANewPlayerReachesEveryScreenAndEveryButtonLeadsWhereItShould) {
    ASSERT_TRUE(launch(640, 1136));
    frame();
    const ge::Size win = director()->getWinSize();
    const ge::Vec2 centre(win.width / 2, win.height / 2);

    // Launch: a tap skips the intro.
    ASSERT_NE(screen<LaunchScene>(), nullptr);
    step = "the launch intro";
    tapAt(centre);
    TitleScene* title = leadsTo<TitleScene>("the title");
    ASSERT_NE(title, nullptr);

    // Title: the first start registers with the server; until then taps do nothing.
    EXPECT_TRUE(IntegratedServer::isRunning());
    ASSERT_TRUE(until([&] { return !title->isRegistering(); }, 1 << 30, "the registration"));
    EXPECT_NE(Util::getUno(), 0);
    EXPECT_EQ(Util::getCoin(), 100);
    // The operator hands out a gift to every player; the title shows it next time.
    const velloria::test::Outcome gift =
        velloria::test::run({"gift", "--database", IntegratedServer::databasePath(), "--coins",
                             std::to_string(kGiftCoins), "--title", "Welcome", "--message", "A gift", "--all"});
    ASSERT_EQ(gift.status, 0) << gift.err;
    step = "the title";
    tapAt(centre);
    StageSelectScene* select = leadsTo<StageSelectScene>("the stage select", 5);
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(musicPlaying()) << "the title's music goes on";

    // Stage select -> coin shop (pushed): no video can be shown here, so nothing is
    // earned, the player is told so (headless, in the game's popup) and the music
    // goes on; its return button comes back.
    tap(byFrame(select, "button_gold.png"), "stage select: coin shop");
    BuyCoinLayer* shop = leadsTo<BuyCoinLayer>("the coin shop", 5);
    ASSERT_NE(shop, nullptr);
    tap(byCaption(shop, "WATCH MOVIE"), "coin shop: watch movie");
    staysOn(shop);
    readPopup(Util::getText(Util::kTextNoMovie), "coin shop: no movie");
    EXPECT_EQ(Util::getCoin(), 100);
    EXPECT_TRUE(musicPlaying()) << "no video played: the music goes on";
    for (int i = 0; i < 70; ++i) frame();  // the second press is held back for a second
    tap(byFrame(shop, "button_return.png"), "coin shop: return");
    EXPECT_EQ(leadsTo<StageSelectScene>("the stage select", 5), select) << "the screen below, unchanged";

    // The stage arrows page through the stages.
    tap(farthest(select, "arrow.png", ge::Vec2(1, 0)), "stage select: next stage");
    staysOn(select);
    EXPECT_EQ(select->getStage(), 2);
    ASSERT_TRUE(until([&] { return byFrame(select, "button_unlock.png") != nullptr; }, 60, "the unlock button"));
    tap(byFrame(select, "button_unlock.png"), "stage select: unlock stage 2");
    staysOn(select);
    tap(byCaption(select, Util::getText(8)), "stage select: keep stage 2 locked");
    staysOn(select);
    EXPECT_EQ(Util::getCoin(), 100);
    tap(farthest(select, "arrow.png", ge::Vec2(-1, 0)), "stage select: previous stage");
    staysOn(select);
    EXPECT_EQ(select->getStage(), 1);

    // Settings, the language screen and back.
    tap(byFrame(select, "button_setting.png"), "stage select: settings");
    SettingScene* settingsScreen = leadsTo<SettingScene>("the settings");
    ASSERT_NE(settingsScreen, nullptr);
    tap(byFrame(settingsScreen, "button_soundon.png"), "settings: music off");
    staysOn(settingsScreen);
    EXPECT_FALSE(Util::isBgm());
    EXPECT_FALSE(musicPlaying());
    tap(farthest(settingsScreen, "button_soundoff.png", ge::Vec2(-1, 0)), "settings: music on");
    staysOn(settingsScreen);
    EXPECT_TRUE(Util::isBgm());
    EXPECT_TRUE(musicPlaying());
    tap(byCaption(settingsScreen, "CREDIT"), "settings: credit");
    staysOn(settingsScreen);
    EXPECT_TRUE(browserOpened("/support/credit.html")) << openedPages();
    tap(byCaption(settingsScreen, Util::getLangName(Util::kLangEnglish)), "settings: language");
    SetLangScene* languages = leadsTo<SetLangScene>("the language screen");
    ASSERT_NE(languages, nullptr);
    tap(byCaption(languages, Util::getLangName(Util::kLangJapanese)), "language: Japanese");
    settingsScreen = leadsTo<SettingScene>("the settings");
    ASSERT_NE(settingsScreen, nullptr);
    EXPECT_EQ(Util::getLang(), Util::kLangJapanese);
    tap(byCaption(settingsScreen, Util::getLangName(Util::kLangJapanese)), "settings: language again");
    languages = leadsTo<SetLangScene>("the language screen");
    ASSERT_NE(languages, nullptr);
    tap(byFrame(languages, "button_return.png"), "language: return");
    settingsScreen = leadsTo<SettingScene>("the settings");
    ASSERT_NE(settingsScreen, nullptr);
    EXPECT_EQ(Util::getLang(), Util::kLangJapanese) << "return keeps the language";
    tap(byCaption(settingsScreen, Util::getLangName(Util::kLangJapanese)), "settings: language once more");
    languages = leadsTo<SetLangScene>("the language screen");
    ASSERT_NE(languages, nullptr);
    tap(byCaption(languages, Util::getLangName(Util::kLangEnglish)), "language: English");
    settingsScreen = leadsTo<SettingScene>("the settings");
    ASSERT_NE(settingsScreen, nullptr);
    EXPECT_EQ(Util::getLang(), Util::kLangEnglish);
    tap(byFrame(settingsScreen, "button_return.png"), "settings: return");
    select = leadsTo<StageSelectScene>("the stage select");
    ASSERT_NE(select, nullptr);

    // Support page.
    tap(byFrame(select, "button_support.png"), "stage select: support");
    staysOn(select);
    EXPECT_TRUE(browserOpened("/support/support.php?lang=")) << openedPages();

    // The first play shows the how-to pages, whose play button starts the stage.
    tap(byFrame(select, "button_play.png"), "stage select: play (first time)");
    HowToScene* howTo = leadsTo<HowToScene>("the how-to pages");
    ASSERT_NE(howTo, nullptr);
    tap(farthest(howTo, "arrow.png", ge::Vec2(1, 0)), "how-to: next page");
    staysOn(howTo);
    EXPECT_EQ(howTo->getPage(), 2);
    tap(farthest(howTo, "arrow.png", ge::Vec2(-1, 0)), "how-to: previous page");
    staysOn(howTo);
    EXPECT_EQ(howTo->getPage(), 1);
    tap(byFrame(howTo, "button_play.png"), "how-to: play");
    GameScene* game = leadsTo<GameScene>("the game");
    ASSERT_NE(game, nullptr);

    // The pause popup: resume, then back to the title.
    tap(byFrame(game, "button_stop.png"), "game: pause");
    staysOn(game);
    EXPECT_TRUE(director()->isPaused());
    tap(byCaption(game->getChildByTag(GameScene::kTagPauseModal), Util::getText(2)), "pause: resume");
    staysOn(game);
    EXPECT_FALSE(director()->isPaused());
    EXPECT_EQ(game->getChildByTag(GameScene::kTagPauseModal), nullptr);

    // Minimising the window sends the game to the background: no frame, no music.
    ge::host::Window* window = ge::host::Window::instance();
    step = "minimise";
    window->handleWindowChange(ge::host::Window::WindowChange::Minimized);
    const unsigned drawn = director()->getTotalFrames();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(director()->getTotalFrames(), drawn);
    EXPECT_FALSE(musicPlaying());
    window->handleWindowChange(ge::host::Window::WindowChange::Restored);
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_GT(director()->getTotalFrames(), drawn) << "frames again after the restore";
    EXPECT_TRUE(musicPlaying());

    tap(byFrame(game, "button_stop.png"), "game: pause again");
    staysOn(game);
    tap(byCaption(game->getChildByTag(GameScene::kTagPauseModal), Util::getText(3)), "pause: back to the title");
    title = leadsTo<TitleScene>("the title");
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(director()->isPaused());

    // The registered player's title asks for a gift: the wallet grows and a popup
    // shows it until a tap; the next tap goes on.
    ASSERT_TRUE(until([&] { return Util::getCoin() == 100 + kGiftCoins; }, 1 << 30, "the gift"));
    auto giftPopup = [&] {
        return ButtonFinder::find(title, [](ge::Node* n) { return dynamic_cast<ModalLayer*>(n) != nullptr; });
    };
    ASSERT_TRUE(until([&] { return giftPopup() != nullptr; }, 60, "the gift popup"));
    step = "title: close the gift";
    tapAt(centre);
    staysOn(title);
    EXPECT_EQ(giftPopup(), nullptr);
    step = "title: start";
    tapAt(centre);
    select = leadsTo<StageSelectScene>("the stage select", 5);
    ASSERT_NE(select, nullptr);

    // Character select: a purchase asked and declined, then made; the gacha draws for 100.
    tap(byFrame(select, "button_chara.png"), "stage select: characters");
    CharaSelectScene* charas = leadsTo<CharaSelectScene>("the character select");
    ASSERT_NE(charas, nullptr);
    tap(farthest(charas, "arrow.png", ge::Vec2(1, 1)), "characters: next upper character");
    ASSERT_TRUE(until([&] { return !charas->isMoving() && byCaption(charas, "300G") != nullptr; }, 120, "the price button"));
    tap(byCaption(charas, "300G"), "characters: price");
    staysOn(charas);
    tap(byCaption(charas, Util::getText(8)), "purchase: no");
    staysOn(charas);
    EXPECT_EQ(Util::getCoin(), 500);
    tap(byCaption(charas, "300G"), "characters: price again");
    staysOn(charas);
    tap(byCaption(charas, Util::getText(7)), "purchase: yes");
    staysOn(charas);
    EXPECT_EQ(Util::getCoin(), 200);
    EXPECT_EQ(byCaption(charas, "300G"), nullptr) << "the character is owned now";
    // The new character's celebration blocks the screen for two seconds.
    for (int i = 0; i < 130; ++i) frame();
    tap(byFrame(charas, "button_gacha.png"), "characters: gacha");
    GachaScene* gacha = leadsTo<GachaScene>("the gacha");
    ASSERT_NE(gacha, nullptr);
    tap(byFrame(gacha, "button_100g.png"), "gacha: draw");
    staysOn(gacha);
    EXPECT_EQ(Util::getCoin(), 100);
    ASSERT_TRUE(until([&] { return byFrame(gacha, "button_100g.png") != nullptr; }, 60 * 15, "the end of the draw"));
    tap(byFrame(gacha, "button_gold.png"), "gacha: coin shop");
    shop = leadsTo<BuyCoinLayer>("the coin shop", 5);
    ASSERT_NE(shop, nullptr);
    tap(byFrame(shop, "button_return.png"), "coin shop: return");
    EXPECT_EQ(leadsTo<GachaScene>("the gacha", 5), gacha);
    tap(byFrame(gacha, "button_return.png"), "gacha: return");
    charas = leadsTo<CharaSelectScene>("the character select");
    ASSERT_NE(charas, nullptr);
    tap(byFrame(charas, "button_return.png"), "characters: return");
    select = leadsTo<StageSelectScene>("the stage select");
    ASSERT_NE(select, nullptr);

    // Once the how-to pages were seen, play goes straight to the stage.
    tap(byFrame(select, "button_play.png"), "stage select: play");
    game = leadsTo<GameScene>("the game");
    ASSERT_NE(game, nullptr);

    // A run without a jump ends in a game over; the result's buttons.
    StageLayer* stage = runUntilResult();
    ASSERT_NE(stage, nullptr);
    const int afterRun = Util::getCoin();
    EXPECT_GE(afterRun, 100) << "the run's coins are committed";
    ge::Node* result = game->getChildByTag(StageLayer::kTagResultModal);
    ASSERT_NE(result, nullptr);
    tap(byFrame(result, "button_share.png"), "result: share");
    staysOn(game);
    // Headless no share choices can be shown: the popup says where the screenshot went.
    readPopup("The share choices could not be shown. Your screenshot is saved as:", "result: share told");
    tap(byFrame(result, "button_play.png"), "result: replay");
    // The run's recording plays over the paused game once written; a tap closes it.
    if (until([] { return services::VideoRecordingClient::isViewerShown(); }, 3000, "the replay showing",
              std::chrono::seconds(60))) {
        tapAt({160, 20});
        until([] { return !services::VideoRecordingClient::isViewerShown(); }, 120, "the replay closing");
    }
    staysOn(game);
    tap(byFrame(result, "button_gold.png"), "result: coin shop");
    shop = leadsTo<BuyCoinLayer>("the coin shop", 5);
    ASSERT_NE(shop, nullptr);
    tap(byFrame(shop, "button_return.png"), "coin shop: return");
    EXPECT_EQ(leadsTo<GameScene>("the result", 5), game);
    EXPECT_NE(game->getChildByTag(StageLayer::kTagResultModal), nullptr);
    tap(byFrame(result, "button_retry.png"), "result: retry");
    ASSERT_TRUE(until([&] { return screen<GameScene>() && screen<GameScene>() != game; }, 150, "a new game"));
    game = screen<GameScene>();
    EXPECT_EQ(Util::getCoin(), afterRun);

    stage = runUntilResult();
    ASSERT_NE(stage, nullptr);
    result = game->getChildByTag(StageLayer::kTagResultModal);
    ASSERT_NE(result, nullptr);
    tap(byFrame(result, "button_return.png"), "result: return");
    select = leadsTo<StageSelectScene>("the stage select");
    ASSERT_NE(select, nullptr);

    // Back to the title: no further gift.
    const int wallet = Util::getCoin();
    tap(byFrame(select, "button_return.png"), "stage select: return");
    title = leadsTo<TitleScene>("the title");
    ASSERT_NE(title, nullptr);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(Util::getCoin(), wallet);

    // The walk as a tap file reads back as the same taps.
    std::vector<ge::host::ScriptedTap> replay;
    std::string error;
    ASSERT_TRUE(ge::host::parseTaps(ge::host::formatTaps(walk), replay, error)) << error;
    EXPECT_EQ(replay.size(), walk.size());
    std::cout << "walk: " << walk.size() << " taps over " << refreshes << " refreshes\n";
}

}  // namespace
}  // namespace game::test
