/*
 * Tests the platform bridge on a desktop build, where no ad, share or recording service answers.
 * The fixture registers a user with a 100-coin baseline and starts the video ad, ad network and
 * recording clients with one AppController as their delegate. Each test drives the bridge's free
 * functions or the controller's callbacks and checks coins, music, logged alerts or the
 * interstitial helper's delegate. TearDown clears the shared helper's delegate and resets the
 * services so no test sees another's state.
 */
#include "AppController.h"
#include "InterstitialDelegate.h"
#include "InterstitialHelper.h"
#include "PlatformBridge.h"
#include "ServiceClients.h"
#include "TamselIntentHandler.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "game/GameDataFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// A registered player with 100 coins, and the controller as the service clients' delegate.
class PlatformBridgeTest : public game::test::GameDataFixture {
  protected:
    void SetUp() override {
        GameDataFixture::SetUp();
        Util::initUserData();
        Util::registUser(3, "0F1E2D3C-0000-4000-8000-000000000000", "");
        // Every expected coin count below builds on this 100, so a failed registration stops the
        // test here.
        ASSERT_EQ(Util::getCoin(), 100);
        services::VideoAdClient::start(&controller);
        services::AdNetworkClient::start(&controller);
        services::VideoRecordingClient::start(&controller);
    }
    void TearDown() override {
        // The helper is a shared instance, and tests hand it delegates that live on their own
        // stack; clearing it stops the next test from reaching a destroyed object.
        setInterstitialDelegate(nullptr);
        services::reset();
        GameDataFixture::TearDown();
    }

    // Its address is passed to all three clients in SetUp, so it must outlive them until
    // services::reset runs.
    AppController controller;
};

struct CountingDelegate : InterstitialDelegate {
    // Counts dismissals so a test can tell whether the helper's callback reached this delegate.
    void dissmissInterstitial() override { ++dismissed; }
    int dismissed = 0;
};

TEST_F(PlatformBridgeTest, ARewardedVideoThatCannotShowGivesNothing) {
    showRewardedVideo();
    EXPECT_EQ(Util::getCoin(), 100);
    EXPECT_EQ(Util::getPlayCoin(), 100);
}

TEST_F(PlatformBridgeTest, AWatchedRewardedVideoGivesTenCoinsWhateverTheClientReports) {
    // Each reward callback adds exactly 10, whatever its arguments: 100 becomes 110 here, then 120
    // even though the reward reported is 500.
    controller.videoAdDidFinish("coins", false);
    EXPECT_EQ(Util::getCoin(), 110);
    controller.didCompleteRewardedVideo("Main Menu", 500);
    EXPECT_EQ(Util::getCoin(), 120);
    EXPECT_EQ(Util::getPlayCoin(), 120);

    // With the skipped flag true the reward path is not taken, like the other callbacks that
    // follow.
    controller.videoAdDidFinish("coins", true);
    controller.didDismissRewardedVideo("Main Menu");
    controller.didCloseRewardedVideo("Main Menu");
    controller.didClickRewardedVideo("Main Menu");
    controller.didFailToLoadRewardedVideo("Main Menu", "no fill");
    EXPECT_EQ(Util::getCoin(), 120) << "skipped, dismissed, closed, clicked and failed videos give nothing";
}

// The coin shop pauses the music for a rewarded video; whatever becomes of the
// video, the music goes on afterwards, and the alerts are told (logged headless).
TEST_F(PlatformBridgeTest, TheMusicPausedForAVideoGoesOnWhateverTheVideoDoes) {
    auto* audio = gesound::SimpleAudioEngine::getInstance();
    audio->playBackgroundMusic("menu.mp3", true);
    ASSERT_TRUE(audio->isBackgroundMusicPlaying());
    // Each case gives a description, the video outcome to trigger, the text expected on stdout and
    // the coin total expected afterwards.
    const struct {
        const char* what;
        std::function<void()> video;
        const char* alert;
        int coins;
    } cases[] = {
        {"no video can be shown", [] { showRewardedVideo(); }, "", 100},
        {"skipped", [this] { controller.videoAdDidFinish("coins", true); }, "\"SKIPPED AD\" [OK]", 100},
        {"watched", [this] { controller.videoAdDidFinish("coins", false); }, "\"GET COIN!!\" [OK]", 110},
        {"completed", [this] { controller.didCompleteRewardedVideo("Main Menu", 5); }, "\"GET COIN!!\" [OK]", 120},
    };
    // The cases share one player, so coins accumulate: 100, 100, 110, then 120.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pausing first means the music playing afterwards can only come from the video path
        // resuming it.
        audio->pauseBackgroundMusic();
        ASSERT_FALSE(audio->isBackgroundMusicPlaying());
        testing::internal::CaptureStdout();
        c.video();
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(audio->isBackgroundMusicPlaying());
        // In the first case the alert text is empty, and find("") always returns 0, so that case
        // checks only the music and the coins.
        EXPECT_NE(logged.find(c.alert), std::string::npos) << logged;
        EXPECT_EQ(Util::getCoin(), c.coins);
    }
    audio->stopBackgroundMusic();
}

TEST_F(PlatformBridgeTest, NoInterstitialIsShownHereAndADismissalReachesOnlyACurrentDelegate) {
    EXPECT_FALSE(showInterstitialAd()) << "before any delegate";
    CountingDelegate delegate;
    setInterstitialDelegate(&delegate);
    EXPECT_FALSE(showInterstitialAd()) << "before any load";
    loadInterstitialAd();
    // Showing fails at every step on this desktop, whether or not a delegate or load exists.
    EXPECT_FALSE(showInterstitialAd()) << "no ad becomes ready on this desktop";

    InterstitialHelper::sharedInstance()->interstitialDidDismissScreen();
    EXPECT_EQ(delegate.dismissed, 1);
    setInterstitialDelegate(nullptr);
    // With the delegate cleared, the dismissal reaches nobody and the count stays at 1.
    InterstitialHelper::sharedInstance()->interstitialDidDismissScreen();
    EXPECT_EQ(delegate.dismissed, 1);

    // A delegate that goes away is forgotten; the one that replaced it is kept.
    auto* gone = new CountingDelegate();
    setInterstitialDelegate(gone);
    delete gone;
    // Destroying the current delegate clears the helper's pointer, so the dismissal below has no
    // target.
    EXPECT_EQ(InterstitialHelper::sharedInstance()->delegate(), nullptr);
    InterstitialHelper::sharedInstance()->interstitialDidDismissScreen();
    auto* old = new CountingDelegate();
    setInterstitialDelegate(old);
    setInterstitialDelegate(&delegate);
    delete old;
    // Destroying a delegate that was already replaced leaves the newer delegate in place.
    EXPECT_EQ(InterstitialHelper::sharedInstance()->delegate(), &delegate);
    InterstitialHelper::sharedInstance()->interstitialDidDismissScreen();
    EXPECT_EQ(delegate.dismissed, 2);
}

TEST_F(PlatformBridgeTest, OnlyAnAddPointIntentAddsItsCoins) {
    using Intent = TamselIntentHandler::Intent;
    TamselIntentHandler handler;
    const struct {
        Intent intent;
        bool handled;
        int coins;
    } cases[] = {
        {{Intent::Kind::Custom, {{"action", "AddPoint"}, {"point", "30"}}}, true, 130},
        {{Intent::Kind::Custom, {{"action", "Other"}, {"point", "30"}}}, false, 130},
        {{Intent::Kind::Url, {{"action", "AddPoint"}, {"point", "30"}}}, false, 130},
        {{Intent::Kind::Custom, {{"point", "30"}}}, false, 130},
        {{Intent::Kind::Custom, {{"action", "AddPoint"}}}, true, 130},
        {{Intent::Kind::Custom, {{"action", "AddPoint"}, {"point", "99999999999999"}}}, true, INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handler.handleIntent(c.intent), c.handled);
        EXPECT_EQ(Util::getCoin(), c.coins);
        EXPECT_EQ(Util::getPlayCoin(), c.coins);
    }
}

TEST_F(PlatformBridgeTest, TheShareSheetOffersLineOnlyInJapaneseAndTraditionalChinese) {
    const std::vector<std::string> withLine = {"Cancel", "twitter", "Facebook", "LINE"};
    const std::vector<std::string> withoutLine = {"Cancel", "twitter", "Facebook"};
    for (int lang = 1; lang <= 6; ++lang) {
        // Only languages 2 and 3 get the extra LINE action; every language keeps the same first
        // three entries.
        EXPECT_EQ(shareSheetActions(lang), lang == 2 || lang == 3 ? withLine : withoutLine) << lang;
    }
    // Opening the sheet leaves the coins untouched.
    showShareSheet();
    EXPECT_EQ(Util::getCoin(), 100);
}

TEST_F(PlatformBridgeTest, RecordingAndAnalyticsCallsAreHarmlessWithoutTheirClients) {
    startVideoRecording();
    stopVideoRecording();
    playLastRecording("42");
    setAnalyticsUserId(Util::getUserIdText());
    // The controller declines this URL, so openURL returns false.
    EXPECT_FALSE(controller.openURL("velloria://gift", "a.browser"));
    EXPECT_FALSE(getAppVersion().empty());
}

}  // namespace
