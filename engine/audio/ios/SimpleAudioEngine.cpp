/*
 * Implements the front end as a singleton made on first use, with its state held in file-scope
 * pointers. The audio manager and its sound engine come from the shared manager, while the buffer
 * manager is made here and bound to that engine. Effect calls turn a path into a sound id through
 * the buffer manager, loading it on demand, and then act on source group 0 of the engine. Music
 * calls go to the audio manager. The session handler keeps the context to restore in a file-scope
 * pointer and switches the current OpenAL context as interruptions begin and end.
 */
#include "audio/ios/SimpleAudioEngine.h"

#include "audio/ios/GSAudioManager.h"
#include "audio/ios/GSBufferManager.h"
#include "audio/ios/GSSoundEngine.h"
#include "foundation/Log.h"
#include "platform/host/AudioSession.h"
#include "platform/host/OpenAL.h"

#include <cstdio>
#include <mutex>

namespace ge {

namespace {

// Taken only by sharedEngine and end; the other calls use the pointers without it.
std::mutex gClassLock;
SimpleAudioEngine* gSharedEngine = nullptr;
GSAudioManager* gAudioManager = nullptr;
GSSoundEngine* gSoundEngine = nullptr;
GSBufferManager* gBufferManager = nullptr;
// The context made current again when an interruption ends; null until setContext is called.
host::AudioContextHandle* gSessionContext = nullptr;

}  // namespace

// After end() the next call builds a fresh engine and fetches the manager again.
SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
    std::lock_guard<std::mutex> lock(gClassLock);
    if (!gSharedEngine) gSharedEngine = new SimpleAudioEngine();
    return gSharedEngine;
}

SimpleAudioEngine::SimpleAudioEngine() {
    if (gSharedEngine) log("Attempted to allocate a second instance of a singleton.");
    gAudioManager = GSAudioManager::sharedManager();
    gSoundEngine = gAudioManager->soundEngine();
    // Made with new and let go through release() in end.
    gBufferManager = new GSBufferManager();
    gBufferManager->initWithEngine(gSoundEngine);
}

SimpleAudioEngine::~SimpleAudioEngine() = default;

// Every pointer is set to null here, so sharedEngine must be called again before any other call.
void SimpleAudioEngine::end() {
    std::lock_guard<std::mutex> lock(gClassLock);
    gAudioManager = nullptr;
    // The buffer manager unloads into the engine, so it goes before the manager that owns the engine.
    if (gBufferManager) gBufferManager->release();
    gBufferManager = nullptr;
    GSAudioManager::end();
    // The sound engine came from the audio manager, so its pointer is dropped along with the
    // manager.
    gSoundEngine = nullptr;
    delete gSharedEngine;
    gSharedEngine = nullptr;
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath) {
    gAudioManager->preloadBackgroundMusic(filePath);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath) {
    gAudioManager->playBackgroundMusic(filePath, true);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop) {
    gAudioManager->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngine::stopBackgroundMusic() {
    gAudioManager->stopBackgroundMusic();
}
void SimpleAudioEngine::pauseBackgroundMusic() {
    gAudioManager->pauseBackgroundMusic();
}
void SimpleAudioEngine::resumeBackgroundMusic() {
    gAudioManager->resumeBackgroundMusic();
}
void SimpleAudioEngine::rewindBackgroundMusic() {
    gAudioManager->rewindBackgroundMusic();
}
bool SimpleAudioEngine::isBackgroundMusicPlaying() {
    return gAudioManager->isBackgroundMusicPlaying();
}
bool SimpleAudioEngine::willPlayBackgroundMusic() {
    return gAudioManager->willPlayBackgroundMusic();
}
float SimpleAudioEngine::backgroundMusicVolume() {
    return gAudioManager->backgroundMusic()->volume();
}
void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    gAudioManager->backgroundMusic()->setVolume(volume);
}
float SimpleAudioEngine::effectsVolume() {
    return gSoundEngine->masterGain();
}
void SimpleAudioEngine::setEffectsVolume(float volume) {
    gSoundEngine->setMasterGain(volume);
}

uint32_t SimpleAudioEngine::playEffect(const std::string& filePath, bool loop) {
    // Defaults are pitch 1, centred pan 0 and gain 1.
    return playEffect(filePath, loop, 1, 0, 1);
}

uint32_t SimpleAudioEngine::playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain) {
    // A file that gives no buffer (-1) returns GS_SOUND_REFUSED, the same code the engine uses for
    // a refused play; otherwise the sound plays in group 0.
    int soundId = gBufferManager->bufferForFile(filePath, true);
    if (soundId == -1) return GS_SOUND_REFUSED;
    return gSoundEngine->playSound(soundId, 0, pitch, pan, gain, loop);
}

void SimpleAudioEngine::stopEffect(uint32_t soundId) {
    gSoundEngine->stopSound(soundId);
}
void SimpleAudioEngine::pauseEffect(uint32_t soundId) {
    gSoundEngine->pauseSound(soundId);
}
void SimpleAudioEngine::resumeEffect(uint32_t soundId) {
    gSoundEngine->resumeSound(soundId);
}
void SimpleAudioEngine::pauseAllEffects() {
    gSoundEngine->pauseAllSounds();
}
void SimpleAudioEngine::resumeAllEffects() {
    gSoundEngine->resumeAllSounds();
}
void SimpleAudioEngine::stopAllEffects() {
    gSoundEngine->stopAllSounds();
}
void SimpleAudioEngine::preloadEffect(const std::string& filePath) {
    // The same call as a play, with the sound id discarded, so the later play finds the buffer
    // loaded.
    gBufferManager->bufferForFile(filePath, true);
}
void SimpleAudioEngine::unloadEffect(const std::string& filePath) {
    gBufferManager->releaseBufferForFile(filePath);
}

GSSoundSource* SimpleAudioEngine::soundSourceForFile(const std::string& filePath) {
    int soundId = gBufferManager->bufferForFile(filePath, true);
    if (soundId == -1) return nullptr;
    // The handle's source is taken from group 0, the group effects play in.
    return gSoundEngine->soundSourceForSound(soundId, 0);
}

void SimpleAudioEngine::setMute(bool mute) {
    // The flag is cached here and passed to the audio manager only when it changes; setEnabled
    // works the same way.
    if (mute == mute_) return;
    mute_ = mute;
    gAudioManager->setMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    gAudioManager->setEnabled(enabled);
}

AudioEngineSessionHandler::AudioEngineSessionHandler() {
    // The observer captures this, so the destructor must remove it before the handler goes.
    _observer = host::AudioSession::shared().addInterruptionObserver([this](int kind) { handleInterruption(kind); });
}

AudioEngineSessionHandler::~AudioEngineSessionHandler() {
    host::AudioSession::shared().removeInterruptionObserver(_observer);
}

void AudioEngineSessionHandler::setContext(host::AudioContextHandle* context) {
    // Static, so one context is shared by every handler.
    gSessionContext = context;
}

void AudioEngineSessionHandler::handleInterruption(int kind) {
    if (kind == host::AudioSession::kInterruptionEnded) {
        if (!host::AudioSession::shared().setActive(true)) {
            // The session has no error codes of its own here; report the generic failure.
            fprintf(stderr, "Error setting audio session active! %d\n", -1);
        }
        // Once an interruption ends, the saved context becomes current again. Once one begins, no
        // context is current, so GSSoundSource::play fails and posts kGSN_BadAlContext until the
        // interruption ends.
        host::OpenAL::makeContextCurrent(gSessionContext);
    } else if (kind == host::AudioSession::kInterruptionBegan) {
        host::OpenAL::makeContextCurrent(nullptr);
    }
}

}  // namespace ge
