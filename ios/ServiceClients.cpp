#include "ServiceClients.h"

#include "AppController.h"
#include "foundation/Log.h"

namespace services {

namespace {

AppController* gVideoRecordingDelegate = nullptr;
AppController* gVideoAdDelegate = nullptr;
AppController* gAdNetworkDelegate = nullptr;
bool gAnalyticsOpen = false;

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

void VideoRecordingClient::start(AppController* delegate) {
    gVideoRecordingDelegate = delegate;
    unavailable("gameplay recording", "start");
}

void VideoRecordingClient::stopAndStartRecording() {
    unavailable("gameplay recording", "stop and start a recording");
}

void VideoRecordingClient::stopRecording() {
    unavailable("gameplay recording", "stop recording");
}

void VideoRecordingClient::setDeveloperData(const std::map<std::string, std::string>& data) {
    for (const auto& [key, value] : data) {
        ge::log("gameplay recording: developer data %s => %s: %s", key.c_str(), value.c_str(), kNotAvailable);
    }
}

void VideoRecordingClient::playLastRecording() {
    // No recording exists, so the viewer never opens and the game is never paused for it.
    unavailable("gameplay recording", "play the last recording");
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
    gVideoRecordingDelegate = nullptr;
    gVideoAdDelegate = nullptr;
    gAdNetworkDelegate = nullptr;
    gAnalyticsOpen = false;
}

}  // namespace services
