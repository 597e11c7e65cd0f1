#pragma once

#include <cstdint>
#include <string>

namespace ge {

namespace host {
struct AudioContextHandle;
}

class GSAudioManager;
class GSSoundEngine;
class GSBufferManager;
class GSSoundSource;

// The platform side of the simple audio front end: one call per operation on the
// audio manager, the sound engine and the buffer manager. Paths are full paths.
class SimpleAudioEngine {
  public:
    static SimpleAudioEngine* sharedEngine();
    // Tears down the engine, the audio manager and everything they made.
    static void end();

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();
    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float effectsVolume();
    void setEffectsVolume(float volume);

    uint32_t playEffect(const std::string& filePath, bool loop);
    uint32_t playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain);
    void stopEffect(uint32_t soundId);
    void pauseEffect(uint32_t soundId);
    void resumeEffect(uint32_t soundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);
    // Autoreleased; null when the file does not load or no source is free.
    GSSoundSource* soundSourceForFile(const std::string& filePath);

    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

  private:
    SimpleAudioEngine();
    ~SimpleAudioEngine();

    bool mute_ = false;
    bool enabled_ = true;
};

// Follows the audio session's interruptions: at the end it activates the session
// again and makes the context set by setContext current; at the start it makes no
// context current.
class AudioEngineSessionHandler {
  public:
    AudioEngineSessionHandler();
    ~AudioEngineSessionHandler();
    void handleInterruption(int kind);
    static void setContext(host::AudioContextHandle* context);

  private:
    int _observer = 0;
};

}  // namespace ge
