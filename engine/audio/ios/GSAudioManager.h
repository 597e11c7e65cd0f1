#pragma once

#include "audio/ios/GSAudioInterruptTargetGroup.h"
#include "audio/ios/GSLongAudioSource.h"
#include "foundation/Ref.h"
#include "platform/host/AudioSession.h"

#include <functional>
#include <string>
#include <vector>

namespace ge {

class GSSoundEngine;
class Scheduler;

constexpr const char* kGSN_AudioManagerInitialised = "kGSN_AudioManagerInitialised";

// Modes: how the game's sound mixes with other programs' sound.
enum GSAudioManagerMode {
    kAMM_FxOnly = 0,                     // ambient; no music
    kAMM_FxPlusMusic = 1,                // solo ambient
    kAMM_FxPlusMusicIfNoOtherAudio = 2,  // solo ambient, or ambient without music while other audio plays
    kAMM_MediaPlayback = 3,
    kAMM_PlayAndRecord = 4,
};

// What happens to the long audio channels when the application resigns.
enum GSAudioManagerResignBehavior {
    kAMRBDoNothing = 0,
    kAMRBStopPlay = 1,  // stop, and play again what played on becoming active
    kAMRBStop = 2,
};

enum GSAudioManagerState { kAMStateUninitialised = 0, kAMStateInitialising = 1, kAMStateInitialised = 2 };

// Application notices the manager can follow (see setResignBehavior).
constexpr const char* kApplicationWillResignActive = "ApplicationWillResignActive";
constexpr const char* kApplicationDidBecomeActive = "ApplicationDidBecomeActive";
constexpr const char* kApplicationWillTerminate = "ApplicationWillTerminate";

// Makes the shared audio manager; run on its own thread by initAsynchronously.
class GSAsynchInitialiser {
  public:
    void main();
};

// The process-wide owner of sound: the audio session's category, the sound
// engine, and two long audio channels of which the first plays background music.
class GSAudioManager : public Ref,
                       public GSAudioInterruptTarget,
                       public GSLongAudioSourceDelegate,
                       public host::AudioSession::Delegate {
  public:
    static constexpr int kChannelCount = 2;

    // Made on first use with the configured mode (default 2).
    static GSAudioManager* sharedManager();
    // The shared manager if it is made, without making it.
    static GSAudioManager* sharedManagerIfMade();
    static int sharedManagerState();
    // The mode for the first sharedManager.
    static void configure(int mode);
    // Makes the shared manager on a thread of its own.
    static void initAsynchronously(int mode);
    static void end();

    void setMode(int mode);
    int mode() const { return _mode; }
    const std::string& audioSessionCategory() const { return _audioSessionCategory; }
    bool audioSessionSetCategory(const std::string& category);
    bool audioSessionSetActive(bool active);
    bool isOtherAudioPlaying() const;
    bool isDeviceMuted() const;

    GSSoundEngine* soundEngine() const { return _soundEngine; }
    GSLongAudioSource* backgroundMusic() const { return _backgroundMusic; }
    bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    GSLongAudioSource* audioSourceForChannel(int channel) const;
    GSLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);
    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void rewindBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const;

    // When the background music has played to its end, the selector is called (on
    // the main thread) for the listener; the listener is not retained.
    void setBackgroundMusicCompletionListener(void* listener, std::function<void(void* listener)> selector);
    // autoHandle also follows the application's resign, become-active and terminate notices.
    void setResignBehavior(int behavior, bool autoHandle);

    void beginInterruption() override;
    void endInterruption() override;
    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();

    void gsAudioSourceDidFinishPlaying(GSLongAudioSource* source) override;

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

  protected:
    GSAudioManager();
    ~GSAudioManager() override;
    virtual bool init(int mode);

  private:
    friend class GSAsynchInitialiser;
    static GSAudioManager* makeShared();

    GSSoundEngine* _soundEngine = nullptr;
    // Where the music's end is announced: the director's main-thread queue.
    Scheduler* _scheduler = nullptr;
    GSLongAudioSource* _backgroundMusic = nullptr;
    std::vector<GSLongAudioSource*> audioSourceChannels;
    std::string _audioSessionCategory;
    int _mode = kAMM_FxPlusMusicIfNoOtherAudio;
    void* backgroundMusicCompletionListener = nullptr;
    std::function<void(void*)> backgroundMusicCompletionSelector;
    bool _willPlayBackgroundMusic = false;
    bool _mute = false;
    bool enabled_ = true;
    bool _resigned = false;
    bool _interrupted = false;
    bool _audioSessionActive = false;
    bool _isObservingAppEvents = false;
    int _resignBehavior = kAMRBDoNothing;
};

}  // namespace ge
