/*
 * Shows one movie player's view over the GL view and turns its playback notices into numbered
 * events for the engine-side VideoPlayer. A controller exists only after setURL, which tears down
 * any earlier one, creates the new one for a stream or a file, applies the stored keep-ratio
 * setting, adds its view to the EAGL view and hooks two callbacks that capture this wrapper. The
 * frame and the keep-ratio choice are kept in fields, so they can be set before any player exists
 * and still take effect later. Teardown clears both callbacks before stopping, so the stop cannot
 * call back into videoFinished or playStateChange.
 */
#include "ui/ios/UIVideoViewWrapperIos.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/ios/GEEAGLView.h"
#include "ui/VideoPlayer.h"

#include <new>

namespace {

// Goes from the director to its GL view to the EAGL view, and gives null if any step is missing,
// so callers skip adding subviews when there is no director yet.
GEEAGLView* eaglView() {
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    return glview ? glview->getEAGLView() : nullptr;
}

using PlaybackState = ge::host::MoviePlayer::PlaybackState;

}  // namespace

// A failed init releases the new object at once. A successful one is returned autoreleased, so the
// caller must retain it to keep it past the current pool.
UIVideoViewWrapperIos* UIVideoViewWrapperIos::create(ge::experimental::ui::VideoPlayer* videoPlayer) {
    auto* wrapper = new (std::nothrow) UIVideoViewWrapperIos();
    if (!wrapper) return nullptr;
    if (!wrapper->init(videoPlayer)) {
        wrapper->release();
        return nullptr;
    }
    wrapper->autorelease();
    return wrapper;
}

bool UIVideoViewWrapperIos::init(ge::experimental::ui::VideoPlayer* videoPlayer) {
    moviePlayer_.reset();
    _videoPlayer = videoPlayer;
    _keepRatioEnabled = false;
    return true;
}

UIVideoViewWrapperIos::~UIVideoViewWrapperIos() {
    if (moviePlayer_) {
        moviePlayer_->setPlaybackDidFinish(nullptr);
        moviePlayer_->setPlaybackStateDidChange(nullptr);
        moviePlayer_->stop();
        moviePlayer_->view()->removeFromSuperview();
        moviePlayer_.reset();
    }
    _videoPlayer = nullptr;
}

// setURL has already torn down and reset the old controller before it calls this, so on that path
// the held pointer is empty.
void UIVideoViewWrapperIos::setMoviePlayer(std::unique_ptr<MoviePlayerController> player) {
    moviePlayer_ = std::move(player);
}

// The frame is stored so that play() can apply it again. The controller gets it now only if one
// exists.
void UIVideoViewWrapperIos::setFrame(int left, int top, int width, int height) {
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    if (moviePlayer_) moviePlayer_->setFrame(ge::Rect(left, top, width, height));
}

void UIVideoViewWrapperIos::setURL(int source, const std::string& text) {
    if (moviePlayer_) {
        moviePlayer_->setPlaybackDidFinish(nullptr);
        moviePlayer_->setPlaybackStateDidChange(nullptr);
        moviePlayer_->stop();
        moviePlayer_->view()->removeFromSuperview();
        moviePlayer_.reset();
    }
    std::unique_ptr<MoviePlayerController> player;
    // Source 1 passes the text straight through as a streaming URL. Any other source value treats
    // the text as a relative name, for example "movies/intro.mp4", resolves it through FileUtils
    // and turns it into a file URL.
    if (source == 1) {
        player = MoviePlayerController::create(text, ge::host::MoviePlayer::SourceType::Streaming);
    } else {
        std::string path = fullPathFromRelativePath(text);
        player = MoviePlayerController::create(ge::host::MoviePlayer::fileURL(path),
                                               ge::host::MoviePlayer::SourceType::File);
    }
    // The old player is already gone here, so after a failure the wrapper holds none and every
    // other call does nothing until the next setURL succeeds.
    if (!player) {
        ge::log("video view: cannot make a movie player for %s", text.c_str());
        return;
    }
    setMoviePlayer(std::move(player));
    moviePlayer_->setControlStyle(MoviePlayerController::ControlStyleEmbedded);
    moviePlayer_->view()->setUserInteractionEnabled(true);
    // The keep-ratio setting stored before a player existed takes effect here.
    moviePlayer_->setScalingMode(_keepRatioEnabled ? MoviePlayerController::ScalingModeAspectFit
                                                   : MoviePlayerController::ScalingModeFill);
    // Without an EAGL view the player still exists, but its view is never added, so nothing is
    // shown.
    if (GEEAGLView* view = eaglView()) view->addSubview(moviePlayer_->view());
    // Both lambdas hold a raw this pointer. The destructor clears them before the controller is
    // destroyed.
    moviePlayer_->setPlaybackDidFinish(
        [this](ge::host::MoviePlayer::FinishReason reason) { videoFinished(reason); });
    moviePlayer_->setPlaybackStateDidChange([this] { playStateChange(); });
}

void UIVideoViewWrapperIos::play() {
    if (!moviePlayer_) return;
    moviePlayer_->setFrame(ge::Rect(_left, _top, _width, _height));
    moviePlayer_->play();
}

void UIVideoViewWrapperIos::pause() {
    if (moviePlayer_) moviePlayer_->pause();
}

void UIVideoViewWrapperIos::resume() {
    // Resumes only from Paused. From Stopped or Playing nothing happens, so resume never restarts
    // a stopped video.
    if (moviePlayer_ && moviePlayer_->playbackState() == PlaybackState::Paused) moviePlayer_->play();
}

void UIVideoViewWrapperIos::stop() {
    if (moviePlayer_) moviePlayer_->stop();
}

void UIVideoViewWrapperIos::seekTo(float seconds) {
    if (moviePlayer_) moviePlayer_->setCurrentPlaybackTime(seconds);
}

void UIVideoViewWrapperIos::setVisible(bool visible) {
    if (moviePlayer_) moviePlayer_->view()->setHidden(!visible);
}

void UIVideoViewWrapperIos::setKeepRatioEnabled(bool enabled) {
    _keepRatioEnabled = enabled;
    if (moviePlayer_) {
        moviePlayer_->setScalingMode(enabled ? MoviePlayerController::ScalingModeAspectFit
                                             : MoviePlayerController::ScalingModeFill);
    }
}

void UIVideoViewWrapperIos::setFullScreenEnabled(bool enabled) {
    if (moviePlayer_) moviePlayer_->setFullscreen(enabled, true);
}

bool UIVideoViewWrapperIos::isFullScreenEnabled() const {
    return moviePlayer_ ? moviePlayer_->isFullscreen() : false;
}

std::string UIVideoViewWrapperIos::fullPathFromRelativePath(const std::string& path) {
    return ge::FileUtils::getInstance()->fullPathForFilename(path);
}

void UIVideoViewWrapperIos::sendEvent(int event) {
    if (!_videoPlayer) return;
    // The player may let this wrapper go while it hears the event.
    retain();
    _videoPlayer->onPlayEvent(event);
    // The extra retain is balanced by autorelease, not release, so the wrapper survives until the
    // pool drains instead of being freed while this method is still running.
    autorelease();
}

void UIVideoViewWrapperIos::videoFinished(ge::host::MoviePlayer::FinishReason reason) {
    // The finish reason is not consulted. A finish that leaves the player Stopped sends nothing
    // here, and that state reaches the engine as event 2 through playStateChange instead.
    if (_videoPlayer && moviePlayer_ && moviePlayer_->playbackState() != PlaybackState::Stopped) sendEvent(3);
}

void UIVideoViewWrapperIos::playStateChange() {
    if (!moviePlayer_) return;
    // Any state other than these three sends no event.
    switch (moviePlayer_->playbackState()) {
        case PlaybackState::Stopped:
            sendEvent(2);
            break;
        case PlaybackState::Playing:
            sendEvent(0);
            break;
        case PlaybackState::Paused:
            sendEvent(1);
            break;
        default:
            break;
    }
}
