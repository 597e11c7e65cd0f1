#pragma once

#include "GameServer.h"
#include "IntegratedServer.h"
#include "ModalLayer.h"
#include "TitleScene.h"
#include "Util.h"
#include "content/Label.h"
#include "game/ButtonFinder.h"
#include "game/LaunchedGame.h"
#include "network/HttpClient.h"
#include "network/TestHttpServer.h"
#include "platform/host/Folders.h"
#include "support/DamagedFiles.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace game::test {

namespace fs = std::filesystem;
using ge::test::ServerReply;
using ge::test::ServerRequest;
using ge::test::TestHttpServer;

inline const std::string kUuid = "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";

// The bytes of a file; "<none>" when there is no file.
inline std::string fileBytes(const fs::path& path) {
    return fs::is_regular_file(path) ? ge::test::readWholeFile(path) : "<none>";
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string settingsPath() {
    return ge::host::Folders::configDirectory() + "/UserDefaults.plist";
}

// Removes the files kept aside beside a path ("<path>.unreadable", "-2" ...) by earlier starts.
inline void removeKeptFiles(const fs::path& path) {
    std::error_code none;
    const std::string prefix = path.filename().string() + ".unreadable";
    for (const auto& entry : fs::directory_iterator(path.parent_path(), none)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove(entry.path(), none);
    }
}

// The texts of the game's popups on a node: one list per popup, its labels in order.
inline std::vector<std::vector<std::string>> popupTexts(ge::Node* screen) {
    std::vector<std::vector<std::string>> popups;
    if (!screen) return popups;
    for (ge::Node* child : screen->getChildren()) {
        auto* modal = dynamic_cast<ModalLayer*>(child);
        if (!modal || modal->getChildren().empty()) continue;
        std::vector<std::string> texts;
        for (ge::Node* part : modal->getChildren().at(0)->getChildren()) {
            if (auto* label = dynamic_cast<ge::Label*>(part)) texts.push_back(label->getString());
        }
        if (!texts.empty()) popups.push_back(texts);
    }
    return popups;
}

inline int countPopups(ge::Node* screen, const std::vector<std::string>& texts) {
    int count = 0;
    for (const auto& popup : popupTexts(screen)) count += popup == texts ? 1 : 0;
    return count;
}

// What a registered player's user database may have become.
enum class SaveData { Missing, Empty, OtherTables, Damaged };

// The game as the program starts it, with its save data and settings prepared
// as files beforehand, walked through the launch screen to the title.
// Files that earlier starts kept aside, beside the settings and the save data,
// are gone before and after each test.
class SaveDataTest : public LaunchedGame {
  protected:
    void SetUp() override {
        LaunchedGame::SetUp();
        removeEveryKeptFile();
    }
    void TearDown() override {
        ge::network::HttpClient::destroyInstance();
        LaunchedGame::TearDown();
        server.reset();
        for (const char* end : {"", "-wal", "-shm"}) fs::remove(IntegratedServer::databasePath() + end);
        removeEveryKeptFile();
    }
    static void removeEveryKeptFile() {
        removeKeptFiles(settingsPath());
        removeKeptFiles(userDbPath());
    }

    // A stand-in game server that registers every installation as user 123.
    void startServer() {
        server.emplace(
            [](const ServerRequest& request) {
                ServerReply reply;
                reply.body = request.target == "/api/create_user.php" ? "123" : "[]";
                return reply;
            },
            std::chrono::seconds(600));
    }
    size_t requestsTo(const std::string& path) const {
        size_t count = 0;
        for (const ServerRequest& request : server->requests()) count += request.target == path ? 1 : 0;
        return count;
    }

    // Refreshes for a while of real time: a request would have reached the server.
    static void tickFor(std::chrono::milliseconds time) {
        auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The settings as they stand go to disk and out of memory; then something
    // overwrites their file.
    static void damageSettings(const std::string& bytes) {
        ge::test::FirstLaunch::forgetSettings();
        writeFile(settingsPath(), bytes);
    }

    static TitleScene* title() { return dynamic_cast<TitleScene*>(screenLayer()); }
    static std::string promptText() {
        ge::Node* background = title() ? title()->getChildByTag(TitleScene::kTagBackground) : nullptr;
        auto* prompt =
            background ? dynamic_cast<ge::Label*>(background->getChildByTag(TitleScene::kTagPrompt)) : nullptr;
        return prompt ? prompt->getString() : "<no prompt>";
    }
    // Everything that shows popups over the screen the player sees.
    static std::vector<std::vector<std::string>> shownPopups() {
        auto popups = popupTexts(director()->getRunningScene());
        for (auto& popup : popupTexts(screenLayer())) popups.push_back(popup);
        return popups;
    }

    // Leaves the user database as the kind says (nothing there for Missing).
    static void makeSaveData(SaveData kind) {
        const std::string db = userDbPath();
        switch (kind) {
            case SaveData::Missing:
                break;
            case SaveData::Empty:
                writeFile(db, "");
                break;
            case SaveData::OtherTables:
                execUserDb(
                    "CREATE TABLE notes(no integer primary key, text text); INSERT INTO notes(text) VALUES('x')");
                break;
            case SaveData::Damaged:
                writeFile(db, ge::test::randomBytes());
                break;
        }
    }

    // Presses the shown button with that caption, as a finger would.
    static bool press(const std::string& caption) {
        if (!tap(ButtonFinder::byCaption(director()->getRunningScene(), caption))) return false;
        tick(2);
        return true;
    }

    // On the title's save-data alert: "Start as a new player", then Yes.
    static bool confirmNewStart() { return press(Util::getText(Util::kTextNewPlayer)) && press(Util::getText(7)); }

    // The alert that says a new start could not be made in the folder (a path
    // ending in '/') and that nothing has been changed.
    static std::vector<std::string> newStartRefusedIn(const std::string& folder) {
        return {Util::getText(Util::kTextSaveData), Util::getText(Util::kTextNewPlayerFailed) + "\n" + folder};
    }

    // Presses the OK button of the alert on the title, as a player closes it.
    static bool pressOk() {
        if (!tap(title() ? ButtonFinder::byCaption(title(), "OK") : nullptr)) return false;
        tick(2);
        return true;
    }

    // Launches on the usual phone screen and taps past the launch screen's intro.
    void launchToTitle() {
        ASSERT_TRUE(launch(640, 1136));
        tick();
        tap(160, 284);
        ASSERT_TRUE(tickUntil([] { return title() != nullptr; }));
    }

    std::optional<TestHttpServer> server;
};

}  // namespace game::test
