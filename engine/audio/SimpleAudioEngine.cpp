/*
 * Gives game code a singleton sound facade that forwards every call to the platform's shared
 * `SimpleAudioEngine`. File names are turned into full paths first, and the two volume setters
 * clamp their value. The facade keeps no state of its own beyond its lazily created instance.
 */
#include "audio/SimpleAudioEngine.h"

#include "audio/ios/SimpleAudioEngine.h"
#include "platform/FileUtils.h"

#include <cmath>
#include <new>
#include <string>

namespace gesound {

namespace {

// Created on first `getInstance` and not deleted by any code here.
SimpleAudioEngine* gInstance = nullptr;

::ge::SimpleAudioEngine* platform() {
    return ::ge::SimpleAudioEngine::sharedEngine();
}

// A name that is not found becomes "", which then fails to load like any missing file.
std::string fullPath(const char* filePath) {
    // A null name is treated like an empty one.
    return ::ge::FileUtils::getInstance()->fullPathForFilename(filePath ? filePath : "");
}

float clampUnit(float value) {
    // NaN fails every comparison, so it is checked first; examples: 1.5 gives 1, -0.2 gives 0, 0.4
    // stays 0.4.
    if (std::isnan(value)) return 1.0f;
    if (value > 1.0f) return 1.0f;
    if (value < 0.0f) return 0.0f;
    return value;
}

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    // `nothrow` means this returns null if the allocation fails, and a later call tries again.
    if (!gInstance) gInstance = new (std::nothrow) SimpleAudioEngine();
    return gInstance;
}

SimpleAudioEngine::SimpleAudioEngine() = default;
SimpleAudioEngine::~SimpleAudioEngine() = default;

void SimpleAudioEngine::preloadBackgroundMusic(const char* filePath) {
    platform()->preloadBackgroundMusic(fullPath(filePath));
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop) {
    platform()->playBackgroundMusic(fullPath(filePath), loop);
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
    platform()->stopBackgroundMusic();
}
void SimpleAudioEngine::pauseBackgroundMusic() {
    platform()->pauseBackgroundMusic();
}
void SimpleAudioEngine::resumeBackgroundMusic() {
    platform()->resumeBackgroundMusic();
}
void SimpleAudioEngine::rewindBackgroundMusic() {
    platform()->rewindBackgroundMusic();
}
bool SimpleAudioEngine::willPlayBackgroundMusic() {
    return platform()->willPlayBackgroundMusic();
}
bool SimpleAudioEngine::isBackgroundMusicPlaying() {
    return platform()->isBackgroundMusicPlaying();
}
float SimpleAudioEngine::getBackgroundMusicVolume() {
    return platform()->backgroundMusicVolume();
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    platform()->setBackgroundMusicVolume(clampUnit(volume));
}

float SimpleAudioEngine::getEffectsVolume() {
    return platform()->effectsVolume();
}
void SimpleAudioEngine::setEffectsVolume(float volume) {
    platform()->setEffectsVolume(clampUnit(volume));
}

// Pitch, pan and gain go through unchecked, and the returned id is the platform's own.
unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan, float gain) {
    return platform()->playEffect(fullPath(filePath), loop, pitch, pan, gain);
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId) {
    platform()->pauseEffect(soundId);
}
void SimpleAudioEngine::pauseAllEffects() {
    platform()->pauseAllEffects();
}
void SimpleAudioEngine::resumeEffect(unsigned int soundId) {
    platform()->resumeEffect(soundId);
}
void SimpleAudioEngine::resumeAllEffects() {
    platform()->resumeAllEffects();
}
void SimpleAudioEngine::stopEffect(unsigned int soundId) {
    platform()->stopEffect(soundId);
}
void SimpleAudioEngine::stopAllEffects() {
    platform()->stopAllEffects();
}
void SimpleAudioEngine::preloadEffect(const char* filePath) {
    // Preload and unload resolve names the same way, so the same name reaches the platform as the
    // same path.
    platform()->preloadEffect(fullPath(filePath));
}
void SimpleAudioEngine::unloadEffect(const char* filePath) {
    platform()->unloadEffect(fullPath(filePath));
}

}  // namespace gesound
