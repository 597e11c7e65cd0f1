#pragma once

#include "PopupMessage.h"

#include <functional>
#include <string>
#include <vector>

namespace ge {
class Node;
}

// The game's calls into the platform, kept out of the game's own classes so that
// those stay platform-neutral. Main thread only.

// A new random identifier in the standard text form: 36 characters, upper-case
// hexadecimal in groups 8-4-4-4-12 joined by "-".
std::string createUUIDString();

// Asks the platform to open the address in the system browser, without waiting
// for the browser: the game goes on while it is open. done, when given, learns
// whether a browser took it: at once when the desktop has no opener, otherwise
// later, on the main thread, once the opener has answered (with a browser run in
// the foreground, when it is closed). When none took it the player is told so,
// with the address, through showPlayerAlert. An opener that ends with a failure
// only after running a while (ge::host::kOpenerShowedPageAfter) had a browser
// showing the page: that counts as taken, and is only logged, unless its failure
// says that no tool could open the address (ge::host::kOpenerFoundNoTool).
void openUrl(const std::string& url, const std::function<void(bool opened)>& done = nullptr);

// Tells the player something: the game's own alert popup (ModalLayer::
// showAlertPopup) with the one button, in a window as headless, so that it reads
// in the game's language whatever the desktop's locale and fonts. A message's
// place stands on a line of its own after its words, shortened in its middle only
// where the window cannot hold it. The popup goes on the given screen; without
// one, on the screen that stays: the one the director is about to show when a
// change is pending (its incoming scene during a fade), else the running one. A
// screen that is still being built, and so not yet known to the director, passes
// itself. A stage being played there is paused first, through its pause popup,
// which stays once the alert is closed. The whole message is logged either way.
void showPlayerAlert(const std::string& title, const PopupMessage& message, const std::string& button = "OK",
                     ge::Node* screen = nullptr);

// True when the device's first preferred language is exactly "zh-Hant".
bool isTraditionalChineseDevice();

// 6 (Thai) when the device's first preferred language is exactly "th", otherwise 1 (English).
int getThaiOrEnglishLang();

// Hands the user id to the usage-analytics client; with no client in this build
// the id is only logged.
void setAnalyticsUserId(const std::string& id);

class InterstitialDelegate;

// The application's version string, shown by the settings screen.
std::string getAppVersion();

// Shows a rewarded video; the reward (coins) arrives later through the
// application controller's callbacks. When no video can be shown the controller
// is told so too, and tells the player.
void showRewardedVideo();

// Gameplay-video recording: a fresh recording from the stage's start, stopped at
// its result, and the last one played back with the score attached.
void startVideoRecording();
void stopVideoRecording();
void playLastRecording(const std::string& score);

// Interstitial ads through the shared helper, which calls the delegate back once
// an ad is dismissed. A delegate that goes away is forgotten by the helper.
void setInterstitialDelegate(InterstitialDelegate* delegate);
void loadInterstitialAd();
// Whether an ad was presented; false when none is ready, and the caller goes on without one.
bool showInterstitialAd();

// Offers to share a screenshot with the score on social networks. Where the
// choices cannot be shown the player is told so, and where the screenshot was saved.
void showShareSheet();
// The share sheet's choices for the game language: LINE only for Japanese (2) and
// Traditional Chinese (3).
std::vector<std::string> shareSheetActions(int lang);
