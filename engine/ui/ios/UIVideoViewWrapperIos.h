#pragma once

#include "foundation/Ref.h"
#include "platform/host/MoviePlayer.h"
#include "ui/ios/MoviePlayerController.h"

#include <memory>
#include <string>

namespace ge::experimental::ui {
class VideoPlayer;
}

// The native side of a video player: one movie player whose view lies over the
// GL view in a given frame, playing a URL or a resource file, with its playback
// notices turned into the engine-side player's events (0 playing, 1 paused,
// 2 stopped, 3 completed). Everything but setFrame, setKeepRatioEnabled and
// fullPathFromRelativePath does nothing until setURL made a movie player.
class UIVideoViewWrapperIos : public ge::Ref {
  public:
    // Null when it cannot be made.
    static UIVideoViewWrapperIos* create(ge::experimental::ui::VideoPlayer* videoPlayer);
    ~UIVideoViewWrapperIos() override;
    bool init(ge::experimental::ui::VideoPlayer* videoPlayer);

    // Frame in the GL view's points (origin top left).
    void setFrame(int left, int top, int width, int height);
    // Source 1: the text is a URL (streamed); any other: a file, found through the file service.
    void setURL(int source, const std::string& text);
    void play();
    void pause();
    void resume();
    void stop();
    void seekTo(float seconds);
    void setVisible(bool visible);
    void setKeepRatioEnabled(bool enabled);
    void setFullScreenEnabled(bool enabled);
    bool isFullScreenEnabled() const;

    static std::string fullPathFromRelativePath(const std::string& path);

    // The movie player's notices.
    void videoFinished(ge::host::MoviePlayer::FinishReason reason);
    void playStateChange();

    MoviePlayerController* moviePlayer() const { return moviePlayer_.get(); }
    void setMoviePlayer(std::unique_ptr<MoviePlayerController> player);
    bool keepRatioEnabled() const { return _keepRatioEnabled; }
    // The engine-side player that hears the events; null: nobody.
    void setVideoPlayer(ge::experimental::ui::VideoPlayer* videoPlayer) { _videoPlayer = videoPlayer; }

  private:
    UIVideoViewWrapperIos() = default;
    void sendEvent(int event);

    int _left = 0;
    int _top = 0;
    int _width = 0;
    int _height = 0;
    bool _keepRatioEnabled = false;
    ge::experimental::ui::VideoPlayer* _videoPlayer = nullptr;
    std::unique_ptr<MoviePlayerController> moviePlayer_;
};
