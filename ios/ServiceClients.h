#pragma once

#include <cstdint>
#include <map>
#include <string>

class AppController;

// The outside service clients the game talks to: growth analytics, install
// tracking, gameplay-video recording, video ads, an ad network, interstitial ads
// and a social network. Gameplay recording is real on this desktop (WebM files
// of the game's own frames, played back in the game's video view). The others
// have no counterpart here: each stand-in logs what it was asked to do, and
// wherever the game waits for an answer it answers through the same callback a
// real client would use that the service is not available (no rewarded video
// loads, no interstitial becomes ready). Main thread only.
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

// Records the game's own frames (the platform view's picture, read back at every
// second presented frame: the game draws at 60 Hz, its recordings run at 30
// frames a second) into WebM files under recordingsDirectory(), keeping the
// newest kKeptRecordings, and plays the last one back over the game in the video
// view. A frame never waits for the encoder: frames it cannot take in time are
// left out of the recording.
class VideoRecordingClient {
  public:
    static constexpr int kKeptRecordings = 5;
    // The first presented frame of a recording is recorded, then every kFrameInterval-th
    // one; the encoder is told kFrameRate. Each frame keeps the time it was drawn at.
    static constexpr int kFrameInterval = 2;
    static constexpr int kFrameRate = 30;

    // The controller is told when the viewer shows or hides and when a recording stops.
    // Unfinished recordings that an earlier run left (killed while writing) are
    // removed; those that a running copy of the game is writing stay.
    static void start(AppController* delegate);
    // Stops any recording and starts a new one from the next presented frame.
    static void stopAndStartRecording();
    // The recording's file is written once the encoder has taken the frames it holds.
    static void stopRecording();
    // Attached to the current recording (the one being made, or else the last one
    // made since start), written into its file as its comment ("key=value").
    static void setDeveloperData(const std::map<std::string, std::string>& data);
    // Shows the last recording over the game, pausing the game until it ends or a
    // tap closes it. A recording still being made is stopped and shown once written.
    static void playLastRecording();

    // $XDG_DATA_HOME/velloria/recordings.
    static std::string recordingsDirectory();
    // The newest recording kept there; empty when there is none.
    static std::string lastRecordingPath();
    static bool isRecording();
    // Whether a recording that has stopped is still being written.
    static bool isWriting();
    static bool isViewerShown();
    // GE_NO_RECORDING=1 in the environment: no recording is ever started (and
    // GStreamer is not started for one), for measuring the game without it.
    static bool isSwitchedOff();
    // Waits, `seconds` at most, for the start of GStreamer that start() begins
    // beside the launch to end: on a new installation it builds its plugin
    // registry, holding a socket pair and two pipes to its plugin scanner for
    // seconds, and closes them as it ends. True when that start was going on
    // and has ended; false when none was (already ended, or never begun), or
    // when it still goes on.
    static bool waitForGStreamerStart(double seconds);

    // What the last written recording holds, as the log tells it.
    struct Summary {
        std::string path;
        uint64_t framesOffered = 0;
        uint64_t framesRecorded = 0;
    };
    static Summary lastWritten();
    // How the last viewer ended.
    enum class ViewerEnd { None, Completed, Stopped, Closed };
    static ViewerEnd lastViewerEnd();

    // Stops recording and waits until every file is written; closes the viewer
    // without telling the controller (the application is ending).
    static void end();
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
