/*
 * Shows a host movie player's pictures in a view and places that view on screen. MovieView::draw
 * pulls the latest picture from the controller's player each time it is drawn and scales it by the
 * controller's scaling mode. The controller owns both the player and the view. It keeps the frame
 * asked for while not full screen, so that leaving full screen can put it back. The two notices
 * are handed straight to the player.
 */
#include "ui/ios/MoviePlayerController.h"

#include "foundation/DirectorServices.h"
#include "platform/GLView.h"
#include "platform/ios/GEEAGLView.h"

#include <algorithm>

void MovieView::draw(ge::host::ViewCanvas& canvas) {
    // The picture is taken from the player at every draw, so the view shows whatever the player
    // last handed over.
    if (ge::host::MoviePlayer* player = controller_->player()) player->takeFrame(image_);
    if (image_.empty()) return;
    float width = frame().size.width;
    float height = frame().size.height;
    ge::Rect target(0, 0, width, height);
    // Fill stretches the picture over the whole view and ignores its aspect ratio; the other modes
    // compute one scale for both axes.
    if (controller_->scalingMode() != MoviePlayerController::ScalingModeFill) {
        float pictureWidth = static_cast<float>(image_.width);
        float pictureHeight = static_cast<float>(image_.height);
        // Any mode other than None or AspectFill fits. For a 200x100 view and a 400x100 picture,
        // fit gives min(0.5, 1) = 0.5, a 200x50 picture at y = 25; fill gives max(0.5, 1) = 1, a
        // 400x100 picture at x = -100.
        float scale = controller_->scalingMode() == MoviePlayerController::ScalingModeNone ? 1.0f
                      : controller_->scalingMode() == MoviePlayerController::ScalingModeAspectFill
                          ? std::max(width / pictureWidth, height / pictureHeight)
                          : std::min(width / pictureWidth, height / pictureHeight);
        float w = pictureWidth * scale;
        float h = pictureHeight * scale;
        target = ge::Rect((width - w) / 2, (height - h) / 2, w, h);
    }
    canvas.drawImage(image_, target);
}

std::unique_ptr<MoviePlayerController> MoviePlayerController::create(const std::string& url,
                                                                     ge::host::MoviePlayer::SourceType type) {
    auto player = ge::host::MoviePlayer::create(url, type);
    // The constructor is private, so each controller comes from here with a player, and the other
    // methods use player_ without a null check.
    if (!player) return nullptr;
    std::unique_ptr<MoviePlayerController> controller(new MoviePlayerController());
    controller->player_ = std::move(player);
    return controller;
}

MoviePlayerController::~MoviePlayerController() {
    // Both notices are cleared before the view is taken out of its superview.
    player_->setPlaybackDidFinish(nullptr);
    player_->setPlaybackStateDidChange(nullptr);
    view_.removeFromSuperview();
}

void MoviePlayerController::setFrame(const ge::Rect& frame) {
    frame_ = frame;
    // While full screen the frame is only stored; setFullscreen(false) applies it later.
    if (!fullscreen_) view_.setFrame(frame);
}

void MoviePlayerController::setFullscreen(bool fullscreen, bool animated) {
    fullscreen_ = fullscreen;
    if (!fullscreen) {
        view_.setFrame(frame_);
        return;
    }
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    GEEAGLView* eagl = glview ? glview->getEAGLView() : nullptr;
    // Without a director, GL view or platform view, full screen is recorded but the view keeps its
    // frame; animated is never read.
    if (eagl) view_.setFrame(eagl->bounds());
}

void MoviePlayerController::setPlaybackDidFinish(std::function<void(ge::host::MoviePlayer::FinishReason)> callback) {
    player_->setPlaybackDidFinish(std::move(callback));
}

void MoviePlayerController::setPlaybackStateDidChange(std::function<void()> callback) {
    player_->setPlaybackStateDidChange(std::move(callback));
}
