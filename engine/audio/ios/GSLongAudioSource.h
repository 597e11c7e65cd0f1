#pragma once

#include "audio/ios/GSAudioInterruptTargetGroup.h"
#include "foundation/Ref.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ge {

namespace host {
class MusicPlayer;
}

class GSLongAudioSource;

// Told about a long audio source's file and its end; both are optional.
class GSLongAudioSourceDelegate {
  public:
    virtual ~GSLongAudioSourceDelegate() = default;
    virtual void gsAudioSourceFileDidChange(GSLongAudioSource* source) {}
    virtual void gsAudioSourceDidFinishPlaying(GSLongAudioSource* source) {}
};

// Plays one long file (music) through the host's music player.
class GSLongAudioSource : public Ref, public GSAudioInterruptTarget {
  public:
    enum State { kStateNothingLoaded = 0, kStateLoaded = 1 };

    GSLongAudioSource();
    ~GSLongAudioSource() override;
    virtual bool init();

    // Loads the file, or, when it is the file already loaded, starts it over.
    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    // Back to the start, playing.
    void rewind();
    // Continues after pause; nothing after stop.
    void resume();
    bool isPlaying() const;

    float volume() const { return _volume; }
    void setVolume(float volume);
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;
    int64_t numberOfLoops() const { return _numberOfLoops; }
    void setNumberOfLoops(int64_t loops);
    bool paused() const { return _paused; }
    bool backgroundMusic() const { return _backgroundMusic; }
    void setBackgroundMusic(bool backgroundMusic) { _backgroundMusic = backgroundMusic; }
    GSLongAudioSourceDelegate* delegate() const { return _delegate; }
    void setDelegate(GSLongAudioSourceDelegate* delegate) { _delegate = delegate; }
    host::MusicPlayer* audioSourcePlayer() const { return _player.get(); }
    const std::string& audioSourceFilePath() const { return _filePath; }
    int state() const { return _state; }

    // Where a resigning application left it.
    bool systemPaused() const { return _systemPaused; }
    void setSystemPaused(bool systemPaused) { _systemPaused = systemPaused; }
    double systemPauseLocation() const { return _systemPauseLocation; }
    void setSystemPauseLocation(double seconds) { _systemPauseLocation = seconds; }

    // From the player.
    void audioPlayerDidFinishPlaying(bool successfully);
    void audioPlayerBeginInterruption();
    void audioPlayerEndInterruption();

  private:
    // Whether a load may start the music: not while muted or disabled, and not
    // the background music while the session says music is not to be played.
    bool mayStartPlaying() const;
    float playerVolume() const { return _mute ? 0.0f : _volume; }

    std::unique_ptr<host::MusicPlayer> _player;
    std::string _filePath;
    int64_t _numberOfLoops = 0;
    float _volume = 1.0f;
    GSLongAudioSourceDelegate* _delegate = nullptr;
    bool _mute = false;
    bool enabled_ = true;
    bool _backgroundMusic = false;
    bool _paused = false;
    bool _stopped = false;
    bool _systemPaused = false;
    double _systemPauseLocation = 0;
    int _state = kStateNothingLoaded;
    int _interruptionObserver = 0;
    // The system pauses a playing player for an interruption and tells only such players its end.
    bool _interruptedWhilePlaying = false;
};

}  // namespace ge
