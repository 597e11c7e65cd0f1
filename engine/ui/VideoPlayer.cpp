#include "ui/VideoPlayer.h"

#include "ui/ios/UIVideoViewWrapperIos.h"

#include <new>

namespace ge::experimental::ui {

VideoPlayer* VideoPlayer::create() {
    auto* player = new (std::nothrow) VideoPlayer();
    if (!player) return nullptr;
    if (!player->init()) {
        player->release();
        return nullptr;
    }
    player->autorelease();
    return player;
}

bool VideoPlayer::init() {
    _native = UIVideoViewWrapperIos::create(this);
    if (!_native) return false;
    _native->retain();
    return true;
}

VideoPlayer::~VideoPlayer() {
    if (_native) {
        // The view must not report to a player that is going.
        _native->setVideoPlayer(nullptr);
        _native->release();
    }
}

void VideoPlayer::onPlayEvent(int event) {
    if (event < 0 || event > 3) return;
    // The listener may replace itself while it runs.
    EventCallback callback = _eventCallback;
    if (callback) callback(this, static_cast<EventType>(event));
}

}  // namespace ge::experimental::ui
