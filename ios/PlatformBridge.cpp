#include "PlatformBridge.h"

#include "GameScene.h"
#include "InterstitialHelper.h"
#include "ModalLayer.h"
#include "ServiceClients.h"
#include "ShareSheet.h"
#include "Util.h"
#include "app/Director.h"
#include "app/TransitionScene.h"
#include "foundation/Log.h"
#include "foundation/Value.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/host/Locale.h"
#include "platform/host/MessageBox.h"

#include <cstdio>
#include <random>

namespace {

// The version of this build, for a bundle without an information dictionary.
const char* const kApplicationVersion = "0.1";

// Kept once the stage has given the helper its delegate.
InterstitialHelper* gInterstitialHelper = nullptr;

// A stage being played on the screen is paused through its own pause popup before
// an alert goes over it: the alert never sits over running play, and once it is
// closed the player resumes when ready.
void pausePlayUnder(ge::Node* screen) {
    auto* game = dynamic_cast<GameScene*>(screen);
    for (ge::Node* child : screen->getChildren()) {
        if (!game) game = dynamic_cast<GameScene*>(child);
    }
    if (game && game->pauseForAlert()) ge::log("bridge: the stage is paused for the alert");
}

}  // namespace

std::string createUUIDString() {
    // A version 4 identifier: 122 random bits, the version nibble 4 and the variant bits 10.
    std::random_device device;
    std::uniform_int_distribution<unsigned> byteDistribution(0, 255);
    unsigned char bytes[16];
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(byteDistribution(device));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

void openUrl(const std::string& url, const std::function<void(bool opened)>& done) {
    auto answer = [url, done](bool opened) {
        if (!opened) {
            ge::log("bridge: open url failed: %s", url.c_str());
            showPlayerAlert("", {Util::getText(Util::kTextNoBrowser), url});
        }
        if (done) done(opened);
    };
    // The browser may run on in the foreground: the game goes on meanwhile, and
    // the answer comes once the desktop's opener has given it.
    if (!ge::Application::openURLWithoutWaiting(url, answer)) answer(false);
}

void showPlayerAlert(const std::string& title, const PopupMessage& message, const std::string& button,
                     ge::Node* screen) {
    ge::log("alert: \"%s\" \"%s\" [%s]", title.c_str(), message.text().c_str(), button.c_str());
    // The game's own popup, in a window as headless: it draws every language of the
    // game with the game's fonts, where a desktop message box depends on the
    // desktop's locale and fonts. It goes on the screen the player will see: a
    // scene the director is about to replace would take it away at the next frame.
    if (!screen) {
        ge::Director* director = ge::Director::getInstanceIfExists();
        ge::Scene* scene = nullptr;
        if (director) scene = director->getNextScene() ? director->getNextScene() : director->getRunningScene();
        if (auto* transition = dynamic_cast<ge::TransitionScene*>(scene)) scene = transition->getInScene();
        screen = scene;
    }
    if (!screen) {
        ge::log("bridge: alert not shown: no screen for the game's popup");
        return;
    }
    pausePlayUnder(screen);
    if (ModalLayer::showAlertPopup(screen, title, message, button)) {
        ge::log("bridge: alert shown in the game's popup");
    } else {
        ge::log("bridge: alert not shown: the game's popup cannot be made");
    }
}

bool isTraditionalChineseDevice() {
    return ge::host::preferredLanguages().front() == "zh-Hant";
}

int getThaiOrEnglishLang() {
    return ge::host::preferredLanguages().front() == "th" ? 6 : 1;
}

void setAnalyticsUserId(const std::string& id) {
    services::GrowthAnalyticsClient::setUserId(id);
}

std::string getAppVersion() {
    // The version the bundle's information dictionary gives, when the bundle has one.
    const std::string info = ge::FileUtils::getInstance()->fullPathForFilename("Info.plist");
    if (ge::FileUtils::getInstance()->isFileExist(info)) {
        ge::ValueMap dictionary = ge::FileUtils::getInstance()->getValueMapFromFile(info);
        auto version = dictionary.find("CFBundleShortVersionString");
        if (version != dictionary.end() && version->second.getType() == ge::Value::Type::STRING) {
            return version->second.asString();
        }
    }
    return kApplicationVersion;
}

void showRewardedVideo() {
    if (services::VideoAdClient::canShowAds()) {
        services::VideoAdClient::setZone("defaultZone");
        services::VideoAdClient::show();
        return;
    }
    services::AdNetworkClient::showRewardedVideo("Main Menu");
}

void startVideoRecording() {
    services::VideoRecordingClient::stopAndStartRecording();
}

void stopVideoRecording() {
    services::VideoRecordingClient::stopRecording();
}

void playLastRecording(const std::string& score) {
    services::VideoRecordingClient::setDeveloperData({{"score", score}});
    services::VideoRecordingClient::playLastRecording();
}

void setInterstitialDelegate(InterstitialDelegate* delegate) {
    gInterstitialHelper = InterstitialHelper::sharedInstance();
    gInterstitialHelper->setDelegate(delegate);
}

void loadInterstitialAd() {
    if (gInterstitialHelper) gInterstitialHelper->loadAd();
}

bool showInterstitialAd() {
    return gInterstitialHelper && gInterstitialHelper->showInterstitial();
}

std::vector<std::string> shareSheetActions(int lang) {
    std::vector<std::string> actions = {"Cancel", "twitter", "Facebook"};
    if (lang == 2 || lang == 3) actions.push_back("LINE");
    return actions;
}

void showShareSheet() {
    // The screenshot first, as the sheet shows over the picture it shares.
    std::vector<uint8_t> picture;
    int width = 0, height = 0;
    std::string path;
    if (share::takeScreenshot(picture, width, height)) {
        path = share::saveScreenshot(picture, width, height);
        if (!path.empty()) ge::log("share: screenshot saved to %s", path.c_str());
    } else {
        ge::log("share: no screenshot (no view)");
    }
    const std::vector<std::string> actions = shareSheetActions(Util::getLang());
    const bool sheetCanShow = ge::host::canShowMessageBox();
    // Escape is Cancel, the first choice.
    const int chosen = ge::host::showMessageBox("Share SNS", "", actions, 0);
    if (!sheetCanShow || chosen < 0) {
        // The picture was kept all the same: the player is told where.
        ge::log("share: the choices could not be shown");
        const PopupMessage told = path.empty() ? PopupMessage(Util::getText(Util::kTextNoShareNoScreenshot))
                                               : PopupMessage(Util::getText(Util::kTextNoShare), path);
        showPlayerAlert("Share SNS", told);
    }
    // Headless the box only logs, and the first choice (Cancel) counts.
    if (chosen >= 0 && chosen < static_cast<int>(actions.size())) share::choose(actions[chosen]);
}
