/*
 * Drives TitleScene end to end against a local TestHttpServer whose replies and delay each test
 * sets through answer(). The fixture routes create_user.php to the registration body and every
 * other path to the gift body. It counts requests per path, and it frames until a request has been
 * seen and then a little longer so the reply is handled. The tests cover the first start's
 * registration, unreadable save data, a missing server, gift crediting and acknowledgement, gifts
 * racing scene changes, and prompt layout in every language. LoggedLines captures log output so
 * alerts can be checked.
 */
#include "GameServer.h"
#include "ModalLayer.h"
#include "Player.h"
#include "TitleScene.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "foundation/Log.h"
#include "StageSelectScene.h"
#include "game/FullDisk.h"
#include "game/ScreenFixture.h"
#include "network/TestHttpServer.h"
#include "ui/Scale9Sprite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace game::test {
namespace {

using ge::test::ServerReply;
using ge::test::ServerRequest;
using ge::test::TestHttpServer;

const std::string kUuid = "11111111-2222-3333-4444-555555555555";
const std::string kGift = R"([{"owabi_no":"7","title":"Sorry","message":"For the long wait","addpoint":"50"}])";

// The lines logged while it lives, from any thread.
class LoggedLines {
  public:
    // The buffer is cleared under the lock before the sink is installed, so lines from an earlier
    // instance never leak in. The sink lambda captures nothing; it reaches the buffer through the
    // static accessors.
    LoggedLines() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        ge::setLogSink([](const char* line) {
            std::lock_guard<std::mutex> guard(mutex());
            lines().push_back(line);
        });
    }
    // Removing the sink on destruction stops later log calls from touching the buffer once the
    // test that read it is done.
    ~LoggedLines() { ge::setLogSink(nullptr); }
    bool contains(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex());
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

  private:
    // The mutex and buffer are function statics, so they outlive every LoggedLines and the
    // capture-less sink can reach them from any thread.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
};

// The bytes of a file; "" for anything else.
std::string fileBytes(const std::string& path) {
    // A directory or a missing path gives "", so comparing before and after also holds when no
    // file can exist.
    if (!std::filesystem::is_regular_file(path)) return "";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The title over a game server stand-in that answers each path with the body the
// test set, after the delay the test set.
class TitleSceneTest : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        // The handler runs on the server's thread while the test thread may be calling answer(),
        // so both sides read and write the reply fields under the same mutex.
        server.emplace([this](const ServerRequest& request) {
            std::lock_guard<std::mutex> lock(mutex);
            ServerReply reply;
            reply.body = request.target == "/api/create_user.php" ? registration : gifts;
            reply.delay = delay;
            return reply;
        });
        // The game's base URL is pointed at this server's root, so every request the title sends
        // arrives here.
        settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
    }
    void TearDown() override {
        // The HTTP client is destroyed before the server it talks to, and the screen fixture is
        // torn down last.
        ge::network::HttpClient::destroyInstance();
        server.reset();
        ScreenFixture::TearDown();
    }

    void answer(const std::string& registrationReply, const std::string& giftReply,
                std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
        std::lock_guard<std::mutex> lock(mutex);
        registration = registrationReply;
        gifts = giftReply;
        delay = wait;
    }
    // Writes the user database with this uno and the fixed UUID, and stores the same UUID in
    // settings, so the title takes the registered path instead of registering.
    static void registerPlayer(int uno) {
        Util::initUserData();
        Util::registUser(uno, kUuid, "");
        settings()->setStringForKey("uuid", kUuid);
    }

    TitleScene* title() { return screen<TitleScene>(); }
    ge::Label* prompt() {
        // The prompt is looked up by tag under the background node, and each step yields nullptr
        // if the scene or node is absent.
        ge::Node* background = title() ? title()->getChildByTag(TitleScene::kTagBackground) : nullptr;
        return background ? dynamic_cast<ge::Label*>(background->getChildByTag(TitleScene::kTagPrompt)) : nullptr;
    }
    std::string promptText() { return prompt() ? prompt()->getString() : "<no prompt>"; }
    ModalLayer* popup() {
        if (!title()) return nullptr;
        for (ge::Node* child : title()->getChildren()) {
            if (auto* modal = dynamic_cast<ModalLayer*>(child)) return modal;
        }
        return nullptr;
    }
    size_t requestsTo(const std::string& path) {
        size_t count = 0;
        // Counts only exact target matches, so query strings or other paths are not included.
        for (const ServerRequest& request : server->requests()) count += request.target == path ? 1 : 0;
        return count;
    }
    // Frames until the server has seen count requests to the path, then a few more
    // for their replies to be handled.
    void frameUntilRequests(const std::string& path, size_t count) {
        // Seeing the request is not enough, because the reply is handled on later frames; the
        // extra 300 ms of frames gives it time to land.
        frameUntil([&] { return requestsTo(path) >= count; });
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) frame();
    }

    std::optional<TestHttpServer> server;
    std::mutex mutex;
    // A registration reply of "0" is a failure (see the registration cases), and "[]" is a gift
    // list with nothing in it, so a test that calls no answer() gets neither a new uno nor a gift.
    std::string registration = "0";
    std::string gifts = "[]";
    std::chrono::milliseconds delay{0};
};

TEST_F(TitleSceneTest, BuildsThePictureLogoPromptAndTheChosenCharacters) {
    registerPlayer(3);
    Util::setUpperNo(4);
    Util::setLowerNo(2);
    show(TitleScene::createScene());
    ASSERT_NE(title(), nullptr);
    EXPECT_EQ(title()->getColor(), ge::Color3B(176, 232, 255));
    ge::Node* background = title()->getChildByTag(TitleScene::kTagBackground);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getLocalZOrder(), 2);
    EXPECT_EQ(background->getPosition(), ge::Vec2(160, 284));

    auto* upper = dynamic_cast<Player*>(background->getChildByTag(TitleScene::kTagUpper));
    auto* lower = dynamic_cast<Player*>(background->getChildByTag(TitleScene::kTagLower));
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    auto* frames = ge::SpriteFrameCache::getInstance();
    EXPECT_TRUE(upper->isFrameDisplayed(frames->getSpriteFrameByName("chara04_01_1.png")));
    EXPECT_TRUE(lower->isFrameDisplayed(frames->getSpriteFrameByName("chara02_02_1.png")));
    EXPECT_GT(upper->getPosition().y, lower->getPosition().y);

    ge::Label* text = prompt();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getSystemFontName(), "Helvetica-Bold");
    EXPECT_EQ(text->getSystemFontSize(), 20);
    EXPECT_EQ(text->getString(), Util::getText(1));
    EXPECT_FALSE(Util::getText(1).empty());
    EXPECT_TRUE(gesound::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    // The prompt starts transparent and blinks.
    EXPECT_LT(text->getOpacity(), 255);
    // Steps the scheduler at most ten times by 0.1 s, one second in all, stopping as soon as the
    // blink reaches full opacity.
    for (int i = 0; i < 10 && text->getOpacity() < 255; ++i) director->getScheduler()->update(0.1f);
    EXPECT_EQ(text->getOpacity(), 255);
    frame();
    savePicture("title");
}

TEST_F(TitleSceneTest, TheFirstStartRegistersAndOnlyASuccessLetsTapsThrough) {
    const struct {
        const char* reply;
        int promptText;
        int uno;
    } cases[] = {{"123", 1, 123}, {"0", 10, 0}, {"abc", 10, 0}, {"-999", 11, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        firstLaunch();
        settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
        settings()->setStringForKey("name", "left over");
        // The 200 ms delay keeps the reply from arriving before the tap below, which must land
        // while registration is still pending.
        answer(c.reply, "[]", std::chrono::milliseconds(200));
        size_t before = requestsTo("/api/create_user.php");
        // The first case has no running scene yet, so it needs runWithScene; later cases replace
        // the title left by the one before.
        if (director->getRunningScene()) {
            director->replaceScene(TitleScene::createScene());
        } else {
            director->runWithScene(TitleScene::createScene());
        }
        frame();
        ASSERT_NE(title(), nullptr);
        EXPECT_TRUE(title()->isRegistering());
        EXPECT_EQ(promptText(), Util::getText(9));
        tap(160, 100);  // before the reply: nothing happens
        frame();
        EXPECT_EQ(screen<StageSelectScene>(), nullptr);

        frameUntilRequests("/api/create_user.php", before + 1);
        // The reply reaches the screen a few frames after the server saw the request.
        frameUntil([&] { return promptText() != Util::getText(9); });
        EXPECT_EQ(promptText(), Util::getText(c.promptText));
        EXPECT_EQ(Util::getUno(), c.uno);
        reloadSettings();
        std::string uuid = settings()->getStringForKey("uuid");
        // The UUID is created on the first start and persisted, and it has the 36-character
        // hyphenated form.
        EXPECT_EQ(uuid.size(), 36u);
        // The registration request body carries only the new UUID, which is the same one found in
        // the reloaded settings.
        EXPECT_EQ(server->requests().back().body, "uuid=" + uuid);
        // Registering clears the "name" left over from the earlier setup to an empty string rather
        // than removing the key, so the "unset" fallback is not returned.
        EXPECT_EQ(settings()->getStringForKey("name", "unset"), "");

        tap(160, 100);
        frame();
        // Only a nonzero uno lets a tap leave the title, so each failing reply leaves the player
        // on the failure text.
        EXPECT_EQ(screen<StageSelectScene>() != nullptr, c.uno != 0);
    }
}

// Save data that cannot be read: the player is told, nothing goes to the server,
// the installation keeps its UUID and the file is left as it is for a repair.
TEST_F(TitleSceneTest, UnreadableSaveDataIsToldAndNothingIsRegistered) {
    const std::string oldUuid = "11111111-2222-3333-4444-555555555555";
    enum class Damage { Garbage, Truncated, Directory, FullDisk };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {{"garbage", Damage::Garbage},
                 {"truncated", Damage::Truncated},
                 {"not creatable", Damage::Directory},
                 {"full disk", Damage::FullDisk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        firstLaunch();
        const std::string path = ge::test::FirstLaunch::userDatabasePath();
        switch (c.damage) {
            case Damage::Garbage: {
                std::ofstream out(path, std::ios::binary);
                for (int i = 0; i < 512; ++i) out << "no database here";
                break;
            }
            case Damage::Truncated:
                registerPlayer(42);
                // The registered database must be larger than 8192 bytes before truncation;
                // otherwise the resize would not cut anything off.
                ASSERT_GT(std::filesystem::file_size(path), 8192u);
                std::filesystem::resize_file(path, 8192);
                break;
            case Damage::Directory:
                // A directory at the database path makes the file impossible to create or open as
                // a file.
                std::filesystem::create_directories(path);
                break;
            case Damage::FullDisk:
                break;
        }
        settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
        settings()->setStringForKey("uuid", oldUuid);
        settings()->flush();
        // The bytes are captured after the damage and settings are in place, so the check below
        // shows the title wrote nothing to the file.
        const std::string before = fileBytes(path);
        const size_t requests = server->requests().size();
        // A successful registration reply and a gift are offered, so any request the title sent
        // would visibly register or credit.
        answer("123", kGift);

        LoggedLines log;
        {
            std::optional<FullDisk> full;
            // The full-disk condition lasts only for this block, covering scene creation and the
            // first frame, and ends before the checks below.
            if (c.damage == Damage::FullDisk) full.emplace();
            ge::Scene* scene = TitleScene::createScene();
            ASSERT_NE(scene, nullptr);
            if (director->getRunningScene()) {
                director->replaceScene(scene);
            } else {
                director->runWithScene(scene);
            }
            frame();
        }
        // Time for a request to reach the server, had one been sent.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) frame();

        ASSERT_NE(title(), nullptr);
        // The player is told through an alert titled "Save data", which appears in the log
        // captured by LoggedLines.
        EXPECT_TRUE(log.contains("alert: \"Save data\""));
        EXPECT_EQ(server->requests().size(), requests);
        EXPECT_EQ(settings()->getStringForKey("uuid"), oldUuid);
        reloadSettings();
        // Reloading from disk shows the old UUID was not only kept in memory but also not
        // overwritten in storage.
        EXPECT_EQ(settings()->getStringForKey("uuid"), oldUuid);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_TRUE(title()->isRegistering());
        tap(160, 100);
        frame();
        EXPECT_EQ(screen<StageSelectScene>(), nullptr);
        // remove_all clears the file or the directory, so the next case and the final first start
        // begin without damage.
        std::filesystem::remove_all(path);
    }

    // Once the save data can be written again the game registers, as a first start.
    firstLaunch();
    settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
    answer("123", "[]");
    director->replaceScene(TitleScene::createScene());
    // No earlier request to this path is counted here, so the first one proves the title sent a
    // registration.
    frameUntilRequests("/api/create_user.php", 1);
    frameUntil([&] { return Util::getUno() == 123; });
}

TEST_F(TitleSceneTest, WithoutAServerTheFirstStartEndsOnTheFailureText) {
    settings()->setStringForKey(GameServer::kBaseUrlKey,
                                "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()));
    show(TitleScene::createScene());
    // Nothing listens on the closed port, so the request fails and the prompt ends on text 10, the
    // same failure text a "0" reply gives.
    frameUntil([&] { return promptText() == Util::getText(10); });
    EXPECT_TRUE(title()->isRegistering());
    tap(160, 100);
    frame();
    EXPECT_NE(title(), nullptr);
    EXPECT_EQ(screen<StageSelectScene>(), nullptr);
}

TEST_F(TitleSceneTest, AGiftFillsTheWalletIsAcknowledgedAndShownUntilATap) {
    registerPlayer(42);
    answer("0", kGift);
    show(TitleScene::createScene());
    EXPECT_FALSE(title()->isRegistering());
    frameUntil([&] { return popup() != nullptr; });
    // The wallet goes from the usual 100 to 150, which is the gift's addpoint of 50 added.
    EXPECT_EQ(Util::getCoin(), 150);
    // The acknowledgement request is sent after the credit and may come after the popup appears,
    // so the test waits for it before checking requests.
    frameUntilRequests("/api/retowabi.php", 1);
    std::vector<ServerRequest> requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The check asks getowabi.php with uno and UUID, and the acknowledgement echoes the gift's
    // owabi_no "7" as ono.
    EXPECT_EQ(requests[0].target, "/api/getowabi.php");
    EXPECT_EQ(requests[0].body, "uno=42&uuid=" + kUuid);
    EXPECT_EQ(requests[1].body, "uno=42&ono=7&uuid=" + kUuid);

    ModalLayer* modal = popup();
    ASSERT_EQ(modal->getChildrenCount(), 1u);
    auto* frameSprite = dynamic_cast<ge::ui::Scale9Sprite*>(modal->getChildren().at(0));
    ASSERT_NE(frameSprite, nullptr);
    // The popup is a single 300 by 350 nine-slice frame whose labels hold the gift's title and
    // message, in that order.
    EXPECT_EQ(frameSprite->getContentSize(), ge::Size(300, 350));
    std::vector<std::string> texts;
    for (ge::Node* child : frameSprite->getChildren()) {
        if (auto* label = dynamic_cast<ge::Label*>(child)) texts.push_back(label->getString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Sorry", "For the long wait"}));
    frame();
    savePicture("title_gift");

    // The first tap is consumed by the popup; only the second one reaches the title and moves on.
    tap(160, 300);  // closes the popup only
    frame();
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(screen<StageSelectScene>(), nullptr);
    tap(160, 300);
    frame();
    EXPECT_NE(screen<StageSelectScene>(), nullptr);
}

TEST_F(TitleSceneTest, NoGiftLeavesTheWalletAndShowsNothing) {
    // An empty list, a negative code and a non-JSON page are all treated as no gift.
    for (const std::string& reply : {std::string("[]"), std::string("-999"), std::string("<html>")}) {
        SCOPED_TRACE(reply);
        firstLaunch();
        settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
        registerPlayer(42);
        answer("0", reply);
        size_t before = requestsTo("/api/getowabi.php");
        if (director->getRunningScene()) {
            director->replaceScene(TitleScene::createScene());
        } else {
            director->runWithScene(TitleScene::createScene());
        }
        frameUntilRequests("/api/getowabi.php", before + 1);
        EXPECT_EQ(popup(), nullptr);
        // No credit and no acknowledgement follow when the reply is not a usable gift list.
        EXPECT_EQ(Util::getCoin(), 100);
        EXPECT_EQ(requestsTo("/api/retowabi.php"), 0u);
    }
}

TEST_F(TitleSceneTest, AGiftThatArrivesAfterTheTitleLeftIsStillCredited) {
    registerPlayer(42);
    // The 300 ms delay lets the tap take the player to stage select before the gift reply arrives.
    answer("0", kGift, std::chrono::milliseconds(300));
    show(TitleScene::createScene());
    tap(160, 100);
    frame();
    EXPECT_NE(screen<StageSelectScene>(), nullptr);
    frameUntilRequests("/api/retowabi.php", 1);
    // The credit and acknowledgement still happen after the title has been replaced.
    EXPECT_EQ(Util::getCoin(), 150);
}

TEST_F(TitleSceneTest, AGiftThatArrivesBeforeTheTitleFirstRunsIsShownWhenItDoes) {
    registerPlayer(42);
    answer("0", kGift);
    // The gift check goes out from init; a near server answers before the scene
    // that replaces the running one has drawn its first frame.
    ge::Scene* scene = TitleScene::createScene();
    ASSERT_NE(scene, nullptr);
    // The scene is not yet held by the director, so retain keeps it alive through the frames while
    // the gift is handled. The release after runWithScene leaves the director's hold as the one
    // that keeps it.
    scene->retain();
    frameUntilRequests("/api/retowabi.php", 1);
    EXPECT_EQ(Util::getCoin(), 150);
    director->runWithScene(scene);
    scene->release();
    frame();
    ASSERT_NE(popup(), nullptr);
    // The gift handled before the scene ran is shown as a popup once it runs, with its single
    // frame child.
    EXPECT_EQ(popup()->getChildrenCount(), 1u);
}

// The title with its prompt open to a test.
class OpenTitle : public TitleScene {
  public:
    using TitleScene::setPromptText;
};

// Every prompt text lies where the English one does, on the dark band under the
// logo and above the trees' crowns (tools/layout_checks.py measures its glyphs
// against them), in every language: the taller lines of the Japanese, Chinese,
// Korean and Thai fonts do not take it down onto the crowns. Every prompt is one
// line, as the band holds one, drawn at size 20 or, when wider than the picture's
// 300 points inside its margins, smaller.
TEST_F(TitleSceneTest, EveryPromptSitsOnTheDarkBandInEveryLanguage) {
    registerPlayer(3);
    float englishY = 0;
    for (int lang = Util::kLangEnglish; lang <= Util::kLangThai; ++lang) {
        Util::setLang(lang);
        // Constructing, initialising and autoreleasing by hand gives an OpenTitle in place of the
        // TitleScene that createScene would build.
        auto* title = new OpenTitle();
        ASSERT_TRUE(title->init());
        title->autorelease();
        ge::Scene* scene = ge::Scene::create();
        scene->addChild(title);
        if (director->getRunningScene()) {
            director->replaceScene(scene);
        } else {
            director->runWithScene(scene);
        }
        frame();
        // Covers the registering, ready and failure texts plus the others the title can show,
        // including the server's no-descriptors text.
        for (int no : {9, 1, 10, 11, 16, static_cast<int>(Util::kTextServerNoDescriptors)}) {
            SCOPED_TRACE("language " + std::to_string(lang) + ", text " + std::to_string(no));
            title->setPromptText(no);
            ge::Label* label = prompt();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getString(), Util::getText(no));
            // The loop starts at English, so the first text's Y becomes the reference every later
            // text and language must match exactly.
            if (englishY == 0) englishY = label->getPositionY();
            EXPECT_FLOAT_EQ(label->getPositionY(), englishY);
            EXPECT_LE(label->getContentSize().width, 300);
            EXPECT_LE(label->getSystemFontSize(), 20);
            EXPECT_EQ(Util::getText(no).find('\n'), std::string::npos);
            // A height of at most 32 holds one line of text at size 20 or less, so a wrapped
            // prompt fails here even without a newline.
            EXPECT_LE(label->getContentSize().height, 32);
        }
    }
    // 95 points above the middle of the picture (568 points high).
    EXPECT_FLOAT_EQ(englishY, 379);
}

}  // namespace
}  // namespace game::test
