#pragma once

#include "foundation/Rect.h"
#include "platform/host/HostView.h"
#include "platform/host/MoviePlayer.h"

#include <functional>
#include <memory>
#include <string>

class MoviePlayerController;

// The view a movie player shows its pictures in: over the GL view, with a clear
// background; the picture fills the view or, keeping its aspect ratio, fits in it.
class MovieView : public ge::host::HostView {
  public:
    explicit MovieView(MoviePlayerController* controller) : controller_(controller) {}
    void draw(ge::host::ViewCanvas& canvas) override;

  private:
    MoviePlayerController* controller_;
    ge::host::ViewImage image_;
};

// A movie player with its view, as engine code drives it: playback through the
// host's GStreamer player, the picture's scaling, full screen over the GL view,
// and the two notices (playback finished, playback state changed).
class MoviePlayerController {
  public:
    enum ScalingMode { ScalingModeNone = 0, ScalingModeAspectFit = 1, ScalingModeAspectFill = 2, ScalingModeFill = 3 };
    enum ControlStyle { ControlStyleNone = 0, ControlStyleEmbedded = 1, ControlStyleFullscreen = 2 };

    // Null (logged) when the host cannot play movies.
    static std::unique_ptr<MoviePlayerController> create(const std::string& url,
                                                         ge::host::MoviePlayer::SourceType type);
    ~MoviePlayerController();

    MovieView* view() { return &view_; }
    ge::host::MoviePlayer* player() { return player_.get(); }

    void play() { player_->play(); }
    void pause() { player_->pause(); }
    void stop() { player_->stop(); }
    ge::host::MoviePlayer::PlaybackState playbackState() const { return player_->playbackState(); }
    double currentPlaybackTime() const { return player_->currentPlaybackTime(); }
    void setCurrentPlaybackTime(double seconds) { player_->setCurrentPlaybackTime(seconds); }

    void setScalingMode(int mode) { scalingMode_ = mode; }
    int scalingMode() const { return scalingMode_; }
    // The host draws no playback controls; the style is kept for whoever asks.
    void setControlStyle(int style) { controlStyle_ = style; }
    int controlStyle() const { return controlStyle_; }
    // Full screen: the view covers the whole GL view until turned off (no animation on this host).
    void setFullscreen(bool fullscreen, bool animated);
    bool isFullscreen() const { return fullscreen_; }
    // Where the view goes when it is not full screen.
    void setFrame(const ge::Rect& frame);

    // The notices; an empty function stops observing.
    void setPlaybackDidFinish(std::function<void(ge::host::MoviePlayer::FinishReason)> callback);
    void setPlaybackStateDidChange(std::function<void()> callback);

  private:
    MoviePlayerController() : view_(this) {}

    std::unique_ptr<ge::host::MoviePlayer> player_;
    MovieView view_;
    int scalingMode_ = ScalingModeAspectFit;
    int controlStyle_ = ControlStyleEmbedded;
    bool fullscreen_ = false;
    ge::Rect frame_;
};
