#pragma once

#include <string>

// The game's calls into the platform, kept out of the game's own classes so that
// those stay platform-neutral. Main thread only.

// A new random identifier in the standard text form: 36 characters, upper-case
// hexadecimal in groups 8-4-4-4-12 joined by "-".
std::string createUUIDString();

// Asks the platform to open the address in the system browser.
void openUrl(const std::string& url);

// True when the device's first preferred language is exactly "zh-Hant".
bool isTraditionalChineseDevice();

// 6 (Thai) when the device's first preferred language is exactly "th", otherwise 1 (English).
int getThaiOrEnglishLang();

// Hands the user id to the usage-analytics client; with no client in this build
// the id is only logged.
void setAnalyticsUserId(const std::string& id);

// The application's version string, shown by the settings screen.
std::string getAppVersion();
