/*
 * Owns an OpenAL device and context, a fixed array of sources and a growable table of buffers
 * indexed by sound id, and hands sources out by group. init opens OpenAL, makes the initial
 * buffers and as many sources as the library allows up to kMaxSources, and puts them all in one
 * group; defineSourceGroups can split them later. playSound picks a free source round-robin within
 * a group and attaches a ready buffer. soundSourceForSound locks a source for a GSSoundSource
 * handle, so groups skip it until unlockSource. Buffer loads are serialised by _bufferLoadLock,
 * and asynchronous loads run on threads that the destructor joins.
 */
#include "audio/ios/GSSoundEngine.h"

#include "audio/ios/GSAsynchBufferLoader.h"
#include "audio/ios/GSAudioData.h"
#include "audio/ios/GSSoundSource.h"
#include "audio/ios/GSUtilities.h"
#include "foundation/Log.h"
#include "platform/host/NotificationCenter.h"
#include "platform/host/OpenAL.h"

#include <cstdlib>
#include <thread>

namespace ge {

using host::OpenAL;

namespace {
// A rate given through setMixerSampleRate before init is used by openAL; if none was given, openAL
// uses 44100.
float gMixerRate = 0;
bool gMixerRateSet = false;
}  // namespace

GSSoundEngine::GSSoundEngine() = default;

void GSSoundEngine::setMixerSampleRate(float rate) {
    gMixerRate = rate;
    gMixerRateSet = true;
}

bool GSSoundEngine::init() {
    _asynchLoadProgress = 0;
    // The table is sized before openAL so createBuffers can fill entries 0 to kInitialBuffers-1.
    _buffers.assign(kInitialBuffers, _bufferInfo{});
    if (!openAL()) {
        // With _functioning false, playSound, loadBufferFromData and the per-sound controls refuse
        // or do nothing.
        _functioning = false;
        return false;
    }
    // One group holding every created source.
    int all = _sourceTotal;
    setUpSourceGroups(&all, 1);
    _functioning = true;
    _gainToRestore = OpenAL::listenerGain();
    _mute = false;
    _enabled = true;
    return true;
}

bool GSSoundEngine::openAL() {
    _context = nullptr;
    if (!gMixerRateSet) {
        gMixerRate = 44100;
        gMixerRateSet = true;
    }
    GSSetMixerOutputRate(gMixerRate);
    _device = OpenAL::openDefaultDevice();
    if (!_device) return false;
    _context = OpenAL::createContext(_device);
    // On a context failure the device is closed and cleared, so init reports failure with nothing
    // left open.
    if (!_context) {
        log("audio: cannot create an OpenAL context");
        OpenAL::closeDevice(_device);
        _device = nullptr;
        return false;
    }
    OpenAL::makeContextCurrent(_context);
    createBuffers(0, kInitialBuffers - 1);
    createSources();
    OpenAL::getError();
    return true;
}

void GSSoundEngine::createBuffers(int start, int end) {
    // end is inclusive. An entry whose genBuffer fails is marked kBufferFailed, which
    // validateBufferId rejects; the next load into that entry unloads and regenerates it.
    for (int i = start; i <= end; ++i) {
        OpenAL::getError();
        OpenAL::genBuffer(&_buffers[i].bufferId);
        _buffers[i].state = OpenAL::getError() == OpenAL::kNoError ? kBufferEmpty : kBufferFailed;
    }
}

void GSSoundEngine::createSources() {
    _sourceTotal = 0;
    // The loop stops at the first source the library refuses, so _sourceTotal counts only the
    // leading usable sources, and all other code loops only up to it.
    for (int i = 0; i < kMaxSources; ++i) {
        OpenAL::getError();
        OpenAL::genSource(&_sources[i].sourceId);
        if (OpenAL::getError() != OpenAL::kNoError) break;
        OpenAL::sourcei(_sources[i].sourceId, OpenAL::kBuffer, 0);
        if (OpenAL::getError() != OpenAL::kNoError) break;
        _sources[i].usable = true;
        ++_sourceTotal;
    }
}

GSSoundEngine::~GSSoundEngine() {
    // Loader threads are joined before any teardown so none touches buffers being deleted. Handles
    // are then told the engine is gone.
    for (std::thread& loader : _loaders) loader.join();
    for (GSSoundSource* handle : _handles) handle->engineGone();
    if (_context) {
        stopAllSounds();
        _groups.clear();
        for (int i = 0; i < _sourceTotal; ++i) {
            OpenAL::sourcei(_sources[i].sourceId, OpenAL::kBuffer, 0);
            OpenAL::deleteSource(_sources[i].sourceId);
        }
        for (_bufferInfo& buffer : _buffers) OpenAL::deleteBuffer(buffer.bufferId);
        // The current context is cleared only if it is this engine's, so another context stays
        // current.
        if (OpenAL::currentContext() == _context) OpenAL::makeContextCurrent(nullptr);
        OpenAL::destroyContext(_context);
    }
    OpenAL::closeDevice(_device);
}

void GSSoundEngine::setUpSourceGroups(const int* sizes, int total) {
    // Each status holds a source index shifted left one bit, with bit 0 as the lock flag. Sizes
    // {3,5} over 8 sources give group 0 indexes 0–2 and group 1 indexes 3–7. Negative sizes count
    // as 0, and with sizes {6,4} the second group is cut to 2.
    _groups.clear();
    int next = 0;
    for (int g = 0; g < total; ++g) {
        _sourceGroup group;
        int size = sizes[g] > 0 ? sizes[g] : 0;
        // Groups cannot hand out more sources than were made.
        if (next + size > _sourceTotal) {
            log("audio: source group %d wants %d sources, only %d are left", g, size, _sourceTotal - next);
            size = _sourceTotal - next;
        }
        group.totalSources = size;
        for (int i = 0; i < size; ++i) group.sourceStatuses.push_back((next + i) << 1);
        next += size;
        _groups.push_back(std::move(group));
    }
}

void GSSoundEngine::defineSourceGroups(const std::vector<int>& sizes) {
    defineSourceGroups(sizes.data(), static_cast<int>(sizes.size()));
}

void GSSoundEngine::defineSourceGroups(const ValueVector& sizes) {
    std::vector<int> counts;
    for (const Value& size : sizes) {
        // Numeric values become int through asInt. Any other type counts as an empty group, so
        // group ids still match positions.
        switch (size.getType()) {
            case Value::Type::BYTE:
            case Value::Type::INTEGER:
            case Value::Type::FLOAT:
            case Value::Type::DOUBLE:
                counts.push_back(size.asInt());
                break;
            default:
                counts.push_back(0);
                break;
        }
    }
    defineSourceGroups(counts);
}

void GSSoundEngine::defineSourceGroups(const int* sizes, int total) {
    // Playing sounds stop before regrouping; the rebuilt statuses start with every lock bit clear.
    if (!_groups.empty()) stopAllSounds();
    setUpSourceGroups(sizes, total);
}

void GSSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool nonInterruptible) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size())) return;
    _groups[sourceGroupId].nonInterruptible = nonInterruptible;
}

void GSSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabled) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size())) return;
    // A closed group is refused by playSound and also has its sources stopped now.
    _groups[sourceGroupId].closed = !enabled;
    if (!enabled) stopSourceGroup(sourceGroupId);
}

bool GSSoundEngine::sourceGroupEnabled(int sourceGroupId) const {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size())) return false;
    return !_groups[sourceGroupId].closed;
}

bool GSSoundEngine::sourceIsPlaying(int sourceIndex) const {
    return OpenAL::getSourcei(_sources[sourceIndex].sourceId, OpenAL::kSourceState) == OpenAL::kPlaying;
}

// Scans the group's entries from startIndex, wrapping, and skips locked entries and, in a
// non-interruptible group, playing sources. The next scan starts after the chosen entry. With 3
// entries, startIndex 1 and entry 1 locked, index 2 is returned and startIndex wraps to 0. If
// every entry is skipped the result is -1.
int GSSoundEngine::chooseSource(int sourceGroupId) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size())) return -1;
    _sourceGroup& group = _groups[sourceGroupId];
    if (group.totalSources == 0) return -1;
    const int start = group.startIndex;
    int position = start;
    do {
        int status = group.sourceStatuses[position];
        if (!(status & 1)) {
            int index = status >> 1;
            if (!(group.nonInterruptible && sourceIsPlaying(index))) {
                group.startIndex = position + 1 >= group.totalSources ? 0 : position + 1;
                return index;
            }
        }
        position = position + 1 >= group.totalSources ? 0 : position + 1;
    } while (position != start);
    return -1;
}

uint32_t GSSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop) {
    if (!_enabled || !_functioning || !validateBufferId(soundId)) return GS_SOUND_REFUSED;
    // An out-of-range group id is not refused here; chooseSource returns -1 for it, giving
    // GS_SOUND_NO_SOURCE.
    if (sourceGroupId >= 0 && sourceGroupId < static_cast<int>(_groups.size()) && _groups[sourceGroupId].closed)
        return GS_SOUND_REFUSED;
    int index = chooseSource(sourceGroupId);
    if (index < 0) return GS_SOUND_NO_SOURCE;
    uint32_t source = _sources[index].sourceId;
    uint32_t buffer = _buffers[soundId].bufferId;
    OpenAL::getError();
    // A source chosen from an interruptible group may still be playing, so it is stopped before
    // its buffer is replaced.
    if (sourceIsPlaying(index)) OpenAL::sourceStop(source);
    OpenAL::sourcei(source, OpenAL::kBuffer, static_cast<int>(buffer));
    OpenAL::sourcef(source, OpenAL::kPitch, pitch);
    OpenAL::sourcei(source, OpenAL::kLooping, loop ? 1 : 0);
    OpenAL::sourcef(source, OpenAL::kGain, gain);
    // Pan is the x position of the source.
    OpenAL::source3f(source, OpenAL::kPosition, pan, 0, 0);
    // Errors are cleared before sourcePlay, so _lastErrorCode reflects only the play call.
    OpenAL::getError();
    OpenAL::sourcePlay(source);
    _lastErrorCode = OpenAL::getError();
    if (_lastErrorCode == OpenAL::kNoError) {
        _sources[index].attachedBufferId = buffer;
        // The OpenAL source name is returned, not the index.
        return source;
    }
    // A failed play with no current context posts kGSN_BadAlContext for listeners to rebuild
    // audio.
    if (!OpenAL::currentContext()) host::NotificationCenter::defaultCenter().post(kGSN_BadAlContext);
    return GS_SOUND_NO_SOURCE;
}

void GSSoundEngine::stopSound(uint32_t sourceId) {
    if (_functioning) OpenAL::sourceStop(sourceId);
}

void GSSoundEngine::pauseSound(uint32_t sourceId) {
    if (_functioning) OpenAL::sourcePause(sourceId);
}

void GSSoundEngine::resumeSound(uint32_t sourceId) {
    if (!_functioning) return;
    // Only paused sources restart; stopped or playing ones are left as they are.
    if (OpenAL::getSourcei(sourceId, OpenAL::kSourceState) == OpenAL::kPaused) OpenAL::sourcePlay(sourceId);
}

void GSSoundEngine::stopAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) OpenAL::sourceStop(_sources[i].sourceId);
}

void GSSoundEngine::pauseAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) pauseSound(_sources[i].sourceId);
}

void GSSoundEngine::resumeAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) resumeSound(_sources[i].sourceId);
}

void GSSoundEngine::stopSourceGroup(int sourceGroupId) {
    if (!_functioning || sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size())) return;
    for (int status : _groups[sourceGroupId].sourceStatuses) OpenAL::sourceStop(_sources[status >> 1].sourceId);
}

float GSSoundEngine::masterGain() const {
    // While muted the listener gain is 0, so the saved gain is reported instead. Example: gain
    // 0.8, then mute saves 0.8; setMasterGain(0.5) while muted saves 0.5; unmute sets the listener
    // to 0.5.
    return _mute ? _gainToRestore : OpenAL::listenerGain();
}

void GSSoundEngine::setMasterGain(float gain) {
    if (_mute)
        _gainToRestore = gain;
    else
        OpenAL::setListenerGain(gain);
}

void GSSoundEngine::setMute(bool mute) {
    if (mute == _mute) return;
    if (mute) {
        _gainToRestore = masterGain();
        _mute = true;
        OpenAL::setListenerGain(0);
    } else {
        _mute = false;
        setMasterGain(_gainToRestore);
    }
}

void GSSoundEngine::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    // Disabling stops every source, and playSound refuses while disabled.
    if (!enabled) stopAllSounds();
}

bool GSSoundEngine::validateBufferId(int soundId) const {
    return soundId >= 0 && soundId < static_cast<int>(_buffers.size()) && _buffers[soundId].state == kBufferReady;
}

float GSSoundEngine::bufferDurationInSeconds(int soundId) const {
    if (!validateBufferId(soundId)) return -1;
    const _bufferInfo& buffer = _buffers[soundId];
    float factor = 0;
    // The factor is one over bytes per frame. Example: 88200 bytes of stereo 16-bit at 44100 Hz
    // gives 0.25·88200/44100 = 0.5 s. An unknown format gives 0.
    switch (buffer.format) {
        case OpenAL::kFormatMono8:
            factor = 1.0f;
            break;
        case OpenAL::kFormatMono16:
            factor = 0.5f;
            break;
        case OpenAL::kFormatStereo8:
            factor = 0.5f;
            break;
        case OpenAL::kFormatStereo16:
            factor = 0.25f;
            break;
        default:
            break;
    }
    return buffer.frequency > 0 ? factor * buffer.size / buffer.frequency : 0;
}

int GSSoundEngine::bufferSizeInBytes(int soundId) const {
    return validateBufferId(soundId) ? _buffers[soundId].size : -1;
}

int GSSoundEngine::bufferFrequencyInHertz(int soundId) const {
    return validateBufferId(soundId) ? _buffers[soundId].frequency : -1;
}

bool GSSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
    std::string path = GSUtilities::fullPathFromRelativePath(filePath);
    int size = 0, format = 0, rate = 0;
    // A null result from the reader reaches loadBufferFromData, which marks the entry failed.
    // OpenAL copies the data in bufferData, so it is freed here in every case.
    void* data = GSReadAudioFile(path, &size, &format, &rate);
    bool ok = loadBufferFromData(soundId, data, format, size, rate);
    free(data);
    return ok;
}

bool GSSoundEngine::loadBufferFromData(int soundId, const void* soundData, int format, int size, int freq) {
    // This serialises loads from asynchronous loader threads with loads from the caller's thread.
    std::lock_guard<std::mutex> lock(_bufferLoadLock);
    if (!_functioning || soundId < 0) return false;
    // The table grows in whole kBufferGrowth steps until soundId fits. For example, with 64
    // entries and a growth of 16, soundId 70 gives one step (80 entries) and soundId 80 gives two
    // (96).
    if (soundId >= static_cast<int>(_buffers.size())) {
        int oldTotal = static_cast<int>(_buffers.size());
        int steps = (soundId - oldTotal) / kBufferGrowth + 1;
        int newTotal = oldTotal + steps * kBufferGrowth;
        try {
            _buffers.resize(newTotal);
        } catch (const std::bad_alloc&) {
            log("audio: cannot grow the buffer table to %d", newTotal);
            return false;
        }
        createBuffers(oldTotal, newTotal - 1);
    }
    _bufferInfo& buffer = _buffers[soundId];
    if (!soundData) {
        buffer.state = kBufferFailed;
        return false;
    }
    // A filled or failed entry is unloaded first, which deletes and regenerates its OpenAL buffer.
    if (buffer.state != kBufferEmpty && !unloadBuffer(soundId)) return false;
    OpenAL::getError();
    OpenAL::bufferData(buffer.bufferId, format, soundData, size, freq);
    _lastErrorCode = OpenAL::getError();
    if (_lastErrorCode != OpenAL::kNoError) {
        buffer.state = kBufferFailed;
        return false;
    }
    buffer.format = format;
    buffer.size = size;
    buffer.frequency = freq;
    buffer.state = kBufferReady;
    return true;
}

bool GSSoundEngine::unloadBuffer(int soundId) {
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size())) return false;
    _bufferInfo& buffer = _buffers[soundId];
    // Every source holding this buffer is stopped and detached first, because OpenAL will not
    // delete a buffer that is attached to a source.
    for (int i = 0; i < _sourceTotal; ++i) {
        if (_sources[i].attachedBufferId != buffer.bufferId) continue;
        OpenAL::getError();
        OpenAL::sourceStop(_sources[i].sourceId);
        OpenAL::sourcei(_sources[i].sourceId, OpenAL::kBuffer, 0);
        _lastErrorCode = OpenAL::getError();
        if (_lastErrorCode == OpenAL::kNoError) _sources[i].attachedBufferId = 0;
    }
    OpenAL::deleteBuffer(buffer.bufferId);
    _lastErrorCode = OpenAL::getError();
    bool ok = _lastErrorCode == OpenAL::kNoError;
    // A fresh buffer name keeps the entry usable. The entry is empty only if both the delete and
    // the generate succeeded; otherwise it is failed.
    OpenAL::genBuffer(&buffer.bufferId);
    _lastErrorCode = OpenAL::getError();
    ok = ok && _lastErrorCode == OpenAL::kNoError;
    buffer.state = ok ? kBufferEmpty : kBufferFailed;
    buffer.format = buffer.size = buffer.frequency = 0;
    return ok;
}

bool GSSoundEngine::attachSound(int sourceIndex, int soundId, int* outError) {
    // The source must be one that was created, and the sound must be ready.
    if (sourceIndex < 0 || sourceIndex >= _sourceTotal || !validateBufferId(soundId)) return false;
    uint32_t source = _sources[sourceIndex].sourceId;
    if (sourceIsPlaying(sourceIndex)) OpenAL::sourceStop(source);
    OpenAL::getError();
    OpenAL::sourcei(source, OpenAL::kBuffer, static_cast<int>(_buffers[soundId].bufferId));
    _lastErrorCode = OpenAL::getError();
    if (outError) *outError = _lastErrorCode;
    if (_lastErrorCode != OpenAL::kNoError) return false;
    _sources[sourceIndex].attachedBufferId = _buffers[soundId].bufferId;
    return true;
}

uint32_t GSSoundEngine::sourceName(int sourceIndex) const {
    // 0 is returned for an index outside the created sources.
    return sourceIndex >= 0 && sourceIndex < _sourceTotal ? _sources[sourceIndex].sourceId : 0;
}

void GSSoundEngine::unlockSource(int sourceIndex) {
    // The lock bit is cleared on every group entry that names the index.
    for (_sourceGroup& group : _groups)
        for (int& status : group.sourceStatuses)
            if ((status >> 1) == sourceIndex) status &= ~1;
}

void GSSoundEngine::forgetHandle(GSSoundSource* source) {
    _handles.erase(source);
}

GSSoundSource* GSSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
    if (!_functioning) return nullptr;
    // The source comes from the group's round-robin choice, so a non-interruptible group never
    // gives up a playing source here.
    int index = chooseSource(sourceGroupId);
    if (index < 0) return nullptr;
    auto* source = new GSSoundSource();
    source->init(_sources[index].sourceId, index, this);
    _handles.insert(source);
    // Lock the first entry naming the source, so that no group hands it out meanwhile.
    bool locked = false;
    for (_sourceGroup& group : _groups) {
        for (int& status : group.sourceStatuses) {
            if ((status >> 1) == index) {
                status |= 1;
                locked = true;
                break;
            }
        }
        if (locked) break;
    }
    if (!source->setSoundId(soundId)) {
        source->release();
        return nullptr;
    }
    // Defaults are set because the chosen source may keep settings from an earlier sound.
    source->setPitch(1);
    source->setPan(0);
    source->setGain(1);
    source->setLooping(false);
    source->autorelease();
    return source;
}

float GSSoundEngine::asynchLoadProgress() const {
    // Progress has its own mutex, separate from the load lock, so reading it never waits on a
    // buffer load.
    std::lock_guard<std::mutex> lock(_progressMutex);
    return _asynchLoadProgress;
}

void GSSoundEngine::setAsynchLoadProgress(float progress) {
    std::lock_guard<std::mutex> lock(_progressMutex);
    _asynchLoadProgress = progress;
}

void GSSoundEngine::loadBuffersAsynchronously(const std::vector<GSBufferLoadRequest>& requests) {
    // _engineLock guards _loaders. Each call starts a thread running a copy of the loader made for
    // the requests, and these threads are joined only by the destructor.
    std::lock_guard<std::mutex> lock(_engineLock);
    _loaders.emplace_back([loader = GSAsynchBufferLoader(requests, this)]() mutable { loader.main(); });
}

}  // namespace ge
