/*
 * Owns the audio singleton. Static functions make, wait for and end one shared manager under a
 * class lock, either on demand or from a background initialiser thread. The manager's mode sets
 * the audio session category and whether background music may play. It owns one sound-effects
 * engine and a fixed set of long-audio channels, with channel 0 as the background music.
 * Interruptions and app resign/activate events switch the session and the OpenAL context off and
 * back on, and with the stop-play behaviour, channels that were playing resume from their saved
 * place.
 */
#include "audio/ios/GSAudioManager.h"

#include "audio/ios/GSSoundEngine.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/host/MusicPlayer.h"
#include "platform/host/NotificationCenter.h"
#include "platform/host/OpenAL.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace ge {

using host::AudioSession;
using host::OpenAL;

namespace {

// Guards `gState`, the configured mode, `gInitThread` and the creation of the shared manager.
std::mutex gClassLock;
// Atomic so `sharedManagerIfMade` can read it without the lock.
std::atomic<GSAudioManager*> gShared{nullptr};
int gState = kAMStateUninitialised;
int gConfiguredMode = kAMM_FxPlusMusicIfNoOtherAudio;
bool gConfigured = false;
std::thread gInitThread;

// The asynchronous initialiser's thread ends once the manager is made; wait for it
// before anyone else uses or ends the manager.
void joinInitThread() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(gClassLock);
        // The initialiser thread must not join itself, and joining happens outside the lock
        // because that thread takes the same lock in `makeShared`.
        if (!gInitThread.joinable() || gInitThread.get_id() == std::this_thread::get_id()) return;
        thread = std::move(gInitThread);
    }
    thread.join();
}

}  // namespace

void GSAsynchInitialiser::main() {
    GSAudioManager::makeShared();
}

GSAudioManager* GSAudioManager::makeShared() {
    bool made = false;
    GSAudioManager* manager;
    {
        std::lock_guard<std::mutex> lock(gClassLock);
        // Only the call that actually creates the manager sets `made`, so the notice is posted
        // once per manager.
        if (!gShared) {
            auto* fresh = new GSAudioManager();
            // A mode from `configure` or `initAsynchronously` wins over the default.
            fresh->init(gConfigured ? gConfiguredMode : kAMM_FxPlusMusicIfNoOtherAudio);
            gShared = fresh;
            gState = kAMStateInitialised;
            made = true;
        }
        manager = gShared;
    }
    // Posted after the lock is released, so observers may call back into the static functions.
    if (made) host::NotificationCenter::defaultCenter().post(kGSN_AudioManagerInitialised);
    return manager;
}

GSAudioManager* GSAudioManager::sharedManager() {
    joinInitThread();
    return makeShared();
}

GSAudioManager* GSAudioManager::sharedManagerIfMade() {
    // Does not wait: null until creation completes, including while the initialiser thread runs.
    return gShared;
}

int GSAudioManager::sharedManagerState() {
    std::lock_guard<std::mutex> lock(gClassLock);
    return gState;
}

void GSAudioManager::configure(int mode) {
    std::lock_guard<std::mutex> lock(gClassLock);
    gConfiguredMode = mode;
    gConfigured = true;
}

void GSAudioManager::initAsynchronously(int mode) {
    std::lock_guard<std::mutex> lock(gClassLock);
    // Only the first call from the uninitialised state starts a thread; later calls are ignored
    // even with another mode.
    if (gState != kAMStateUninitialised) return;
    gState = kAMStateInitialising;
    gConfiguredMode = mode;
    gConfigured = true;
    gInitThread = std::thread([] { GSAsynchInitialiser().main(); });
}

void GSAudioManager::end() {
    joinInitThread();
    GSAudioManager* manager;
    {
        std::lock_guard<std::mutex> lock(gClassLock);
        manager = gShared.exchange(nullptr);
        // Back to uninitialised, so a later `sharedManager` or `initAsynchronously` can make a
        // fresh manager.
        gState = kAMStateUninitialised;
    }
    // Released outside the lock so the destructor runs unlocked.
    if (manager) manager->release();
}

GSAudioManager::GSAudioManager() {
    if (gShared) log("Attempted to allocate a second instance of a singleton.");
}

bool GSAudioManager::init(int mode) {
    AudioSession::shared().setDelegate(this);
    _mode = mode;
    backgroundMusicCompletionListener = nullptr;
    backgroundMusicCompletionSelector = nullptr;
    _mute = false;
    enabled_ = true;
    _resigned = _interrupted = _audioSessionActive = _isObservingAppEvents = false;
    // Also decides `_willPlayBackgroundMusic`, which the play and resume calls check.
    setMode(mode);
    // The music players announce their end on their own threads; the game wants it on the main thread.
    if (DirectorServices* director = DirectorServices::getIfExists()) {
        _scheduler = director->getScheduler();
        _scheduler->retain();
        Scheduler* scheduler = _scheduler;
        host::MusicPlayer::setMainThreadDispatcher(
            [scheduler](std::function<void()> notice) { scheduler->performFunctionInMainThread(notice); });
    }
    _soundEngine = new GSSoundEngine();
    // A failed engine init is only logged; the manager and its music channels still work.
    if (!_soundEngine->init()) log("audio: sound effects are off: no output device");
    for (int i = 0; i < kChannelCount; ++i) {
        auto* channel = new GSLongAudioSource();
        channel->init();
        channel->setBackgroundMusic(i == 0);
        audioSourceChannels.push_back(channel);
    }
    // Only channel 0 gets this manager as delegate, so completion callbacks come from background
    // music only.
    _backgroundMusic = audioSourceChannels[0];
    _backgroundMusic->setDelegate(this);
    host::NotificationCenter::defaultCenter().addObserver(this, kGSN_BadAlContext, [this] { badAlContextHandler(); });
    return true;
}

// The music is stopped before the channels are released, and the dispatcher is cleared only after
// the channels that use it are gone.
GSAudioManager::~GSAudioManager() {
    if (_backgroundMusic) _backgroundMusic->stop();
    if (_soundEngine) _soundEngine->release();
    host::NotificationCenter::defaultCenter().removeObserver(this);
    audioSessionSetActive(false);
    // The delegate is cleared only if it is still this manager, leaving a newer manager's in
    // place.
    if (AudioSession::shared().delegate() == this) AudioSession::shared().setDelegate(nullptr);
    for (GSLongAudioSource* channel : audioSourceChannels) {
        channel->setDelegate(nullptr);
        channel->release();
    }
    // The players and their threads are gone; nothing uses the scheduler any more.
    if (_scheduler) {
        host::MusicPlayer::setMainThreadDispatcher(nullptr);
        _scheduler->release();
    }
}

void GSAudioManager::setMode(int mode) {
    _mode = mode;
    std::string category;
    switch (mode) {
        case kAMM_FxOnly:
            category = AudioSession::kCategoryAmbient;
            _willPlayBackgroundMusic = false;
            break;
        case kAMM_FxPlusMusic:
            category = AudioSession::kCategorySoloAmbient;
            _willPlayBackgroundMusic = true;
            break;
        case kAMM_MediaPlayback:
            category = AudioSession::kCategoryPlayback;
            _willPlayBackgroundMusic = true;
            break;
        case kAMM_PlayAndRecord:
            category = AudioSession::kCategoryPlayAndRecord;
            _willPlayBackgroundMusic = true;
            break;
        // Covers `kAMM_FxPlusMusicIfNoOtherAudio` and any unknown mode: music is allowed only if
        // no other app's audio plays at the time of the call.
        default:
            if (isOtherAudioPlaying()) {
                category = AudioSession::kCategoryAmbient;
                _willPlayBackgroundMusic = false;
            } else {
                category = AudioSession::kCategorySoloAmbient;
                _willPlayBackgroundMusic = true;
            }
            break;
    }
    _audioSessionCategory = category;
    audioSessionSetCategory(category);
}

bool GSAudioManager::audioSessionSetCategory(const std::string& category) {
    return AudioSession::shared().setCategory(category);
}

bool GSAudioManager::audioSessionSetActive(bool active) {
    if (!AudioSession::shared().setActive(active)) return false;
    _audioSessionActive = active;
    return true;
}

bool GSAudioManager::isOtherAudioPlaying() const {
    return AudioSession::shared().isOtherAudioPlaying();
}

bool GSAudioManager::isDeviceMuted() const {
    // An empty audio route counts as muted.
    return AudioSession::shared().audioRoute().empty();
}

void GSAudioManager::setMute(bool mute) {
    if (mute == _mute) return;
    _mute = mute;
    _soundEngine->setMute(mute);
    for (GSLongAudioSource* channel : audioSourceChannels) channel->setMute(mute);
}

void GSAudioManager::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    _soundEngine->setEnabled(enabled);
    for (GSLongAudioSource* channel : audioSourceChannels) channel->setEnabled(enabled);
}

GSLongAudioSource* GSAudioManager::audioSourceForChannel(int channel) const {
    // An out-of-range channel gives null, and `audioSourceLoad` then loads nothing.
    if (channel < 0 || channel >= static_cast<int>(audioSourceChannels.size())) return nullptr;
    return audioSourceChannels[channel];
}

GSLongAudioSource* GSAudioManager::audioSourceLoad(const std::string& filePath, int channel) {
    GSLongAudioSource* source = audioSourceForChannel(channel);
    if (source) source->load(filePath);
    return source;
}

void GSAudioManager::preloadBackgroundMusic(const std::string& filePath) {
    _backgroundMusic->load(filePath);
}

void GSAudioManager::playBackgroundMusic(const std::string& filePath, bool loop) {
    _backgroundMusic->load(filePath);
    // -1 is passed for looping music, 0 otherwise.
    _backgroundMusic->setNumberOfLoops(loop ? -1 : 0);
    // The file is loaded even when music may not play or the manager is muted, but it is not
    // started.
    if (_willPlayBackgroundMusic && !_mute) _backgroundMusic->play();
}

void GSAudioManager::stopBackgroundMusic() {
    _backgroundMusic->stop();
}
void GSAudioManager::pauseBackgroundMusic() {
    _backgroundMusic->pause();
}
void GSAudioManager::rewindBackgroundMusic() {
    _backgroundMusic->rewind();
}

void GSAudioManager::resumeBackgroundMusic() {
    // Resumes only music that is paused, and only while music is allowed and not muted.
    if (!_willPlayBackgroundMusic || _mute || !_backgroundMusic->paused()) return;
    _backgroundMusic->resume();
}

bool GSAudioManager::isBackgroundMusicPlaying() const {
    return _backgroundMusic->isPlaying();
}

void GSAudioManager::setBackgroundMusicCompletionListener(void* listener, std::function<void(void*)> selector) {
    backgroundMusicCompletionListener = listener;
    backgroundMusicCompletionSelector = std::move(selector);
}

void GSAudioManager::gsAudioSourceDidFinishPlaying(GSLongAudioSource* source) {
    if (backgroundMusicCompletionSelector) backgroundMusicCompletionSelector(backgroundMusicCompletionListener);
}

void GSAudioManager::beginInterruption() {
    audioSessionInterrupted();
}
void GSAudioManager::endInterruption() {
    audioSessionResumed();
}

void GSAudioManager::audioSessionInterrupted() {
    // Repeated interruption notices are ignored until a resume clears the flag.
    if (_interrupted) return;
    _interrupted = true;
    audioSessionSetActive(false);
    if (OpenAL::currentContext()) {
        OpenAL::makeContextCurrent(nullptr);
        // Clears any error left by detaching the context.
        OpenAL::getError();
    }
}

void GSAudioManager::audioSessionResumed() {
    if (!_interrupted) return;
    _interrupted = false;
    bool active = audioSessionSetActive(true);
    // Retries up to 10 times 500 ms apart, blocking the caller for up to 5 s. The context is
    // restored even if the session never became active.
    for (int retry = 0; !active && retry < 10; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        active = audioSessionSetActive(true);
    }
    if (!OpenAL::currentContext()) OpenAL::makeContextCurrent(_soundEngine->openALContext());
}

void GSAudioManager::badAlContextHandler() {
    // Recovers when a bad-context notice arrives during an interruption whose end was never
    // reported.
    if (_interrupted && !OpenAL::currentContext()) audioSessionResumed();
}

void GSAudioManager::setResignBehavior(int behavior, bool autoHandle) {
    _resignBehavior = behavior;
    // Observers are added once; later calls only change `_resignBehavior`, and `autoHandle` false
    // leaves any existing observers in place.
    if (!autoHandle || _isObservingAppEvents) return;
    auto& center = host::NotificationCenter::defaultCenter();
    center.addObserver(this, kApplicationWillResignActive, [this] { applicationWillResignActive(); });
    center.addObserver(this, kApplicationDidBecomeActive, [this] { applicationDidBecomeActive(); });
    center.addObserver(this, kApplicationWillTerminate, [this] { applicationWillTerminate(); });
    _isObservingAppEvents = true;
}

void GSAudioManager::applicationWillResignActive() {
    _resigned = true;
    audioSessionSetCategory(AudioSession::kCategoryAmbient);
    if (_resignBehavior == kAMRBStop) {
        for (GSLongAudioSource* channel : audioSourceChannels) channel->stop();
    } else if (_resignBehavior == kAMRBStopPlay) {
        for (GSLongAudioSource* channel : audioSourceChannels) {
            bool playing = channel->isPlaying();
            // Set on every channel, so a channel that was not playing loses any earlier
            // system-paused mark.
            channel->setSystemPaused(playing);
            if (playing) channel->setSystemPauseLocation(channel->audioSourcePlayer()->currentTime());
            channel->stop();
        }
    }
}

void GSAudioManager::applicationDidBecomeActive() {
    if (!_resigned) return;
    _resigned = false;
    // Restores the mode's own category after the ambient one set on resign.
    setMode(_mode);
    // With no restore behaviour, or with music disallowed, stopped channels stay stopped and keep
    // their system-paused marks.
    if (_resignBehavior != kAMRBStopPlay || !_willPlayBackgroundMusic) return;
    for (GSLongAudioSource* channel : audioSourceChannels) {
        if (!channel->systemPaused()) continue;
        // What played before resigning plays on from where it was.
        if (channel->audioSourcePlayer()) channel->audioSourcePlayer()->setCurrentTime(channel->systemPauseLocation());
        channel->play();
        channel->setSystemPaused(false);
    }
}

void GSAudioManager::applicationWillTerminate() {
    // Only the background music is stopped on termination.
    stopBackgroundMusic();
}

}  // namespace ge
