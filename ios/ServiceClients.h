#pragma once

#include <map>
#include <string>

class AppController;

// The outside service clients the game talks to: growth analytics, install
// tracking, gameplay-video recording, video ads, an ad network, interstitial ads
// and a social network. None of them exists on this desktop: each stand-in logs
// what it was asked to do, and wherever the game waits for an answer it answers
// through the same callback a real client would use that the service is not
// available (no rewarded video loads, no interstitial becomes ready, no recording
// is made). Main thread only.
namespace services {

// What the stand-ins say wherever a real client would give an error.
constexpr const char* kNotAvailable = "not available on this desktop";

class GrowthAnalyticsClient {
  public:
    static void start();
    static void open();
    static void close();
    static void setBasicTags();
    static void setUserId(const std::string& id);
    // The game's intent handler joins the client's own URL and no-op handlers.
    static void setIntentHandlers();
    // Whether the client is open (between the application becoming active and resigning).
    static bool isOpen();
};

class InstallTrackingClient {
  public:
    static void start();
};

class VideoRecordingClient {
  public:
    // The controller is told when the viewer shows or hides and when a recording stops.
    static void start(AppController* delegate);
    static void stopAndStartRecording();
    static void stopRecording();
    static void setDeveloperData(const std::map<std::string, std::string>& data);
    static void playLastRecording();
};

class VideoAdClient {
  public:
    static void start(AppController* delegate);
    // Never true here: there is no video to show.
    static bool canShowAds();
    static void setZone(const std::string& zone);
    static void show();
};

class AdNetworkClient {
  public:
    static void start(AppController* delegate);
    // Answers at once through the controller's rewarded-video load failure.
    static void showRewardedVideo(const std::string& location);
};

// One interstitial ad. Here it never finishes loading, so it is never ready.
class InterstitialAd {
  public:
    void load();
    bool isReady() const { return false; }
    void present();
};

class SocialNetworkClient {
  public:
    static void didFinishLaunching();
    static void didBecomeActive();
    // Whether the client handled the address; never here.
    static bool openURL(const std::string& url, const std::string& sourceApplication);
};

// Forgets the delegates and the open state (the controller going away, and tests).
void reset();

}  // namespace services
