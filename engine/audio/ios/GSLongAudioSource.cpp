/*
 * Wraps one host music player per loaded file and keeps its own paused, stopped, mute, enabled,
 * volume and loop state, so settings made before a file opens or while muted are applied to the
 * next player. init registers an interruption observer with the shared audio session, and the
 * destructor removes it. The player's finish handler goes to the delegate, and an interruption's
 * end plays the player again. For the background-music source, the shared manager's
 * willPlayBackgroundMusic decides whether a reload or the end of an interruption may start sound.
 */
#include "audio/ios/GSLongAudioSource.h"

#include "audio/ios/GSAudioManager.h"
#include "audio/ios/GSUtilities.h"
#include "platform/host/AudioSession.h"
#include "platform/host/MusicPlayer.h"

namespace ge {

GSLongAudioSource::GSLongAudioSource() = default;

GSLongAudioSource::~GSLongAudioSource() {
    if (_interruptionObserver) host::AudioSession::shared().removeInterruptionObserver(_interruptionObserver);
}

bool GSLongAudioSource::init() {
    _state = kStateNothingLoaded;
    // The observer captures this, so it must be removed before the source dies, as the destructor
    // does. Only a source that was playing when the interruption began is paused and later
    // resumed.
    _interruptionObserver = host::AudioSession::shared().addInterruptionObserver([this](int kind) {
        if (kind == host::AudioSession::kInterruptionBegan) {
            _interruptedWhilePlaying = _player && _player->isPlaying();
            if (_interruptedWhilePlaying) _player->pause();
            audioPlayerBeginInterruption();
        } else if (_interruptedWhilePlaying) {
            _interruptedWhilePlaying = false;
            audioPlayerEndInterruption();
        }
    });
    return true;
}

bool GSLongAudioSource::mayStartPlaying() const {
    if (_mute || !enabled_) return false;
    if (_backgroundMusic) {
        GSAudioManager* manager = GSAudioManager::sharedManagerIfMade();
        if (manager && !manager->willPlayBackgroundMusic()) return false;
    }
    return true;
}

void GSLongAudioSource::load(const std::string& filePath) {
    // Loading the file that is already loaded pauses it, then either rewinds, which plays, or only
    // moves the position to 0 so the music stays silent.
    if (_state == kStateLoaded && filePath == _filePath) {
        pause();
        // Start over; but a reload must not make music heard that is muted or not to be played.
        if (mayStartPlaying()) {
            rewind();
        } else if (_player) {
            _player->setCurrentTime(0);
        }
    } else {
        // A different file drops the old player first. If the new file fails to open, _player
        // stays null and later calls that test _player do nothing.
        if (_state == kStateLoaded) {
            _filePath.clear();
            _player.reset();
        }
        _filePath = filePath;
        auto player = std::make_unique<host::MusicPlayer>();
        if (player->open(GSUtilities::fullPathFromRelativePath(filePath))) {
            player->prepareToPlay();
            // The handler captures this; the player is owned by _player and is destroyed with the
            // source.
            player->setFinishedHandler([this](bool successfully) { audioPlayerDidFinishPlaying(successfully); });
            _player = std::move(player);
            if (_delegate) _delegate->gsAudioSourceFileDidChange(this);
        }
    }
    // The stored volume and loop count are applied to every player, whether it is new or reloaded.
    if (_player) {
        // The volume a muted source gives its player is 0, whatever the file.
        _player->setVolume(playerVolume());
        _player->setNumberOfLoops(static_cast<long>(_numberOfLoops));
    }
    _state = kStateLoaded;
}

void GSLongAudioSource::play() {
    if (!enabled_) return;
    _systemPaused = false;
    _paused = false;
    _stopped = false;
    if (_player) _player->play();
}

void GSLongAudioSource::stop() {
    _paused = false;
    _stopped = true;
    if (_player) _player->stop();
}

void GSLongAudioSource::pause() {
    _paused = true;
    if (_player) _player->pause();
}

void GSLongAudioSource::rewind() {
    _paused = false;
    if (_player) {
        _player->setCurrentTime(0);
        _player->play();
    }
    _stopped = false;
}

void GSLongAudioSource::resume() {
    // Only play or rewind clears _stopped, so resume stays silent after stop.
    if (_stopped) return;
    _paused = false;
    if (_player) _player->play();
}

bool GSLongAudioSource::isPlaying() const {
    if (_state == kStateNothingLoaded || !_player) return false;
    return _player->isPlaying();
}

void GSLongAudioSource::setVolume(float volume) {
    _volume = volume;
    // While muted only the stored volume changes; setMute(false) applies it to the player later.
    if (_state == kStateLoaded && !_mute && _player) _player->setVolume(volume);
}

void GSLongAudioSource::setMute(bool mute) {
    if (mute == _mute) return;
    // Unmuting restores _volume, including any change made by setVolume while muted.
    if (_player) _player->setVolume(mute ? 0.0f : _volume);
    _mute = mute;
}

void GSLongAudioSource::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) {
        // A disabled source ends silent, at the start, and play refuses it until enabled again.
        pause();
        if (_player) _player->setCurrentTime(0);
    }
}

void GSLongAudioSource::setNumberOfLoops(int64_t loops) {
    // The count is stored as well, so a player opened by a later load gets it too.
    if (_player) _player->setNumberOfLoops(static_cast<long>(loops));
    _numberOfLoops = loops;
}

void GSLongAudioSource::audioPlayerDidFinishPlaying(bool successfully) {
    if (_delegate) _delegate->gsAudioSourceDidFinishPlaying(this);
}

void GSLongAudioSource::audioPlayerBeginInterruption() {}

void GSLongAudioSource::audioPlayerEndInterruption() {
    // Background music comes back after an interruption only if the manager, when it is made,
    // still wants music; other sources always resume.
    if (_backgroundMusic) {
        GSAudioManager* manager = GSAudioManager::sharedManagerIfMade();
        if (manager && !manager->willPlayBackgroundMusic()) return;
    }
    if (_player) _player->play();
}

}  // namespace ge
