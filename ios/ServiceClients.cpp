/*
 * Answers the game's service calls with no service behind them: most calls only log what was
 * asked, along with kNotAvailable. The only state is three file-scope values: the controller
 * pointers handed to start() and the analytics open flag. reset() clears all three after ending
 * recording.
 */
#include "ServiceClients.h"

#include "AppController.h"
#include "foundation/Log.h"

namespace services {

namespace {

AppController* gVideoAdDelegate = nullptr;
// Not owned: it is the controller passed to start(). reset() nulls it, so a later
// showRewardedVideo calls back into nothing.
AppController* gAdNetworkDelegate = nullptr;
// True between open() and close(), that is, while the application is active; read through
// isOpen().
bool gAnalyticsOpen = false;

// Logs the client, the action and kNotAvailable, e.g. "video ads: show: not available on this
// desktop".
void unavailable(const char* client, const char* what) {
    ge::log("%s: %s: %s", client, what, kNotAvailable);
}

}  // namespace

void GrowthAnalyticsClient::start() {
    unavailable("growth analytics", "start");
}

void GrowthAnalyticsClient::open() {
    gAnalyticsOpen = true;
    unavailable("growth analytics", "open");
}

void GrowthAnalyticsClient::close() {
    gAnalyticsOpen = false;
    unavailable("growth analytics", "close");
}

void GrowthAnalyticsClient::setBasicTags() {
    unavailable("growth analytics", "set basic tags");
}

void GrowthAnalyticsClient::setUserId(const std::string& id) {
    ge::log("growth analytics: user id => %s: %s", id.c_str(), kNotAvailable);
}

void GrowthAnalyticsClient::setIntentHandlers() {
    unavailable("growth analytics", "set intent handlers");
}

bool GrowthAnalyticsClient::isOpen() {
    return gAnalyticsOpen;
}

void InstallTrackingClient::start() {
    unavailable("install tracking", "start");
}

void VideoAdClient::start(AppController* delegate) {
    gVideoAdDelegate = delegate;
    unavailable("video ads", "start");
}

bool VideoAdClient::canShowAds() {
    return false;
}

void VideoAdClient::setZone(const std::string& zone) {
    ge::log("video ads: zone %s: %s", zone.c_str(), kNotAvailable);
}

void VideoAdClient::show() {
    unavailable("video ads", "show");
}

void AdNetworkClient::start(AppController* delegate) {
    gAdNetworkDelegate = delegate;
    unavailable("ad network", "start");
}

void AdNetworkClient::showRewardedVideo(const std::string& location) {
    ge::log("ad network: show a rewarded video for \"%s\": %s", location.c_str(), kNotAvailable);
    // Answers before returning, so the controller's no-movie alert is already up when the game's
    // showRewardedVideo returns. With no controller registered, nothing is told.
    if (gAdNetworkDelegate) gAdNetworkDelegate->didFailToLoadRewardedVideo(location, kNotAvailable);
}

void InterstitialAd::load() {
    unavailable("interstitial ads", "load");
}

void InterstitialAd::present() {
    unavailable("interstitial ads", "present");
}

void SocialNetworkClient::didFinishLaunching() {
    unavailable("social network", "launch");
}

void SocialNetworkClient::didBecomeActive() {
    unavailable("social network", "become active");
}

bool SocialNetworkClient::openURL(const std::string& url, const std::string& sourceApplication) {
    ge::log("social network: open %s from %s: %s", url.c_str(), sourceApplication.c_str(), kNotAvailable);
    return false;
}

void reset() {
    // Recording ends first; the controller pointers are then dropped, so later ad callbacks reach
    // no controller.
    VideoRecordingClient::end();
    gVideoAdDelegate = nullptr;
    gAdNetworkDelegate = nullptr;
    gAnalyticsOpen = false;
}

}  // namespace services
