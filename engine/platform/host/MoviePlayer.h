#pragma once

#include "platform/host/HostView.h"

#include <functional>
#include <memory>
#include <string>

namespace ge::host {

class DisplayLink;

// A movie played by GStreamer (a playbin): from a URL or a file, its pictures
// decoded to RGBA for whoever shows them, its sound through GStreamer's own
// audio output (a silent sink where the machine has none). Operations and
// notices are on the main thread: the player reads GStreamer's messages at every
// refresh of the main run loop and tells its listeners then, as the system's
// notifications would arrive. Decoding runs on GStreamer's threads.
class MoviePlayer {
  public:
    enum class PlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3 };
    // Why playback finished.
    enum class FinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
    enum class SourceType { Unknown = 0, File = 1, Streaming = 2 };

    // A player for a URL ("file://", "http://" and whatever GStreamer reads);
    // null (logged) when GStreamer or its playbin is missing. Nothing is read
    // until play() or prepareToPlay().
    static std::unique_ptr<MoviePlayer> create(const std::string& url, SourceType type);
    // The file URL of an absolute path (characters outside the URL alphabet escaped).
    static std::string fileURL(const std::string& path);
    // Whether GStreamer starts on this machine.
    static bool isAvailable();
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    const std::string& url() const { return url_; }
    SourceType sourceType() const { return sourceType_; }

    void prepareToPlay();
    void play();
    void pause();
    // Stops and goes back to the start; a finished notice (user exited) follows.
    void stop();
    // While a state notice is delivered, the state that notice announces (the
    // player may have moved on since, as when a stream fails at once).
    PlaybackState playbackState() const { return announcing_ ? announced_ : state_; }
    // Seconds from the start; a time set while stopped applies when playing starts.
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    // Seconds, 0 while unknown.
    double duration() const;

    // The newest decoded picture, if one came since the last call: moved into image.
    bool takeFrame(ViewImage& image);
    // Size of the pictures in pixels (0 until the first arrives).
    int naturalWidth() const;
    int naturalHeight() const;

    // Notices, called on the main thread from the run loop.
    void setPlaybackStateDidChange(std::function<void()> callback) { stateChanged_ = std::move(callback); }
    void setPlaybackDidFinish(std::function<void(FinishReason)> callback) { finished_ = std::move(callback); }

    // Reads GStreamer's pending messages and sends the notices; the run loop calls it.
    void poll();

  private:
    struct Shared;
    MoviePlayer() = default;
    bool build();
    void setState(PlaybackState state);
    void post(std::function<void()> notice);
    void deliver();

    std::string url_;
    SourceType sourceType_ = SourceType::Unknown;
    PlaybackState state_ = PlaybackState::Stopped;
    PlaybackState announced_ = PlaybackState::Stopped;
    bool announcing_ = false;
    double pendingSeek_ = -1.0;
    bool prerolled_ = false;
    // The last position read or sought; answered while a seek settles and the
    // stream cannot say.
    mutable double lastPosition_ = 0.0;
    void* pipeline_ = nullptr;
    void* bus_ = nullptr;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<DisplayLink> link_;
    std::vector<std::function<void()>> notices_;
    std::function<void()> stateChanged_;
    std::function<void(FinishReason)> finished_;
};

}  // namespace ge::host
