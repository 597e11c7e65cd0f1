/*
 * Keeps the audio session's state behind one mutex and fans interruption notices out to one
 * delegate and a list of observers. The events a system would raise are driven by hand: setters
 * for other audio, the route and failing activations let tests shape what is reported. interrupt
 * delivers to the delegate first, then to the observers in the order they were added.
 */
#include "platform/host/AudioSession.h"

namespace ge::host {

AudioSession& AudioSession::shared() {
    // Allocated once and never destroyed, so the reference stays valid for the whole process, even
    // while other statics are destroyed.
    static AudioSession* session = new AudioSession();
    return *session;
}

bool AudioSession::setCategory(const std::string& category) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Any string is accepted and stored; nothing checks it against the named categories.
    category_ = category;
    return true;
}

std::string AudioSession::category() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return category_;
}

bool AudioSession::setActive(bool active) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only activations use up the failure count; deactivating always succeeds. With a count of 2,
    // the first two setActive(true) calls return false and leave active_ as it was, and the third
    // succeeds.
    if (active && failingActivations_ > 0) {
        --failingActivations_;
        return false;
    }
    active_ = active;
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

bool AudioSession::isOtherAudioPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return otherAudioPlaying_;
}

std::string AudioSession::audioRoute() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return route_;
}

void AudioSession::setDelegate(Delegate* delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = delegate;
}

AudioSession::Delegate* AudioSession::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_;
}

int AudioSession::addInterruptionObserver(std::function<void(int kind)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tokens start at 1 and only increase, so each one is distinct and a removed token is not
    // handed out again.
    int token = nextToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void AudioSession::removeInterruptionObserver(int token) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A token that is unknown or already removed is ignored.
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        if (it->first == token) {
            observers_.erase(it);
            return;
        }
    }
}

void AudioSession::setOtherAudioPlaying(bool playing) {
    std::lock_guard<std::mutex> lock(mutex_);
    otherAudioPlaying_ = playing;
}

void AudioSession::setAudioRoute(const std::string& route) {
    std::lock_guard<std::mutex> lock(mutex_);
    route_ = route;
}

void AudioSession::failNextActivations(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    failingActivations_ = count;
}

void AudioSession::interrupt(bool began) {
    Delegate* delegate;
    std::vector<std::function<void(int)>> observers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delegate = delegate_;
        // The observers are copied so that one added or removed during delivery does not disturb
        // this pass; an observer removed during the pass still gets this notice.
        for (auto& entry : observers_) observers.push_back(entry.second);
    }
    // Called without the lock: the receivers call back into the session.
    if (delegate) {
        if (began)
            delegate->beginInterruption();
        else
            delegate->endInterruption();
    }
    for (auto& observer : observers) observer(began ? kInterruptionBegan : kInterruptionEnded);
}

}  // namespace ge::host
