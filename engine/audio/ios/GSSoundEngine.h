#pragma once

#include "audio/ios/GSAudioInterruptTargetGroup.h"
#include "foundation/Ref.h"
#include "foundation/Value.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ge {

namespace host {
struct AudioDeviceHandle;
struct AudioContextHandle;
}  // namespace host

class GSSoundSource;
struct GSBufferLoadRequest;

// Result codes of playSound besides an OpenAL source name.
constexpr uint32_t GS_SOUND_REFUSED = 0x0FEEDBAB;
constexpr uint32_t GS_SOUND_NO_SOURCE = 0x0FEEDFAC;

// Posted when a play failed because no OpenAL context was current.
constexpr const char* kGSN_BadAlContext = "kGSN_BadAlContext";
constexpr const char* kGSN_AsynchLoadComplete = "kGSN_AsynchLoadComplete";

// Plays short sounds: owns the OpenAL context, up to 32 sources, a growable table
// of buffers indexed by sound id, and source groups that decide which source a new
// sound takes. Used on the main thread.
class GSSoundEngine : public Ref, public GSAudioInterruptTarget {
  public:
    static constexpr int kMaxSources = 32;
    static constexpr int kInitialBuffers = 64;
    static constexpr int kBufferGrowth = 16;

    enum BufferState { kBufferEmpty = 0, kBufferReady = 1, kBufferFailed = 2 };

    GSSoundEngine();
    ~GSSoundEngine() override;
    // Opens the output; false (engine not functioning, every play refused) without one.
    virtual bool init();

    // The rate engines made later ask the output for.
    static void setMixerSampleRate(float rate);

    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, const void* soundData, int format, int size, int freq);
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId) const;
    float bufferDurationInSeconds(int soundId) const;
    int bufferSizeInBytes(int soundId) const;
    int bufferFrequencyInHertz(int soundId) const;
    // Number of records in the buffer table.
    int bufferTotal() const { return static_cast<int>(_buffers.size()); }

    // The OpenAL name of the source that plays the sound (the effect id), or
    // GS_SOUND_REFUSED / GS_SOUND_NO_SOURCE.
    uint32_t playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    void stopSound(uint32_t sourceId);
    void pauseSound(uint32_t sourceId);
    void resumeSound(uint32_t sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();
    void stopSourceGroup(int sourceGroupId);

    float masterGain() const;
    void setMasterGain(float gain);
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    // A handle on a source of the group with the sound attached; the source stays
    // out of the group's rotation while the handle lives. Autoreleased; null when none.
    GSSoundSource* soundSourceForSound(int soundId, int sourceGroupId);

    // Replaces the groups: group i gets the next sizes[i] sources. Stops every sound.
    void defineSourceGroups(const std::vector<int>& sizes);
    // Sizes as values; an entry that is not a number counts 0.
    void defineSourceGroups(const ValueVector& sizes);
    void defineSourceGroups(const int* sizes, int total);
    void setSourceGroupNonInterruptible(int sourceGroupId, bool nonInterruptible);
    // A disabled group refuses plays; disabling stops its sources.
    void setSourceGroupEnabled(int sourceGroupId, bool enabled);
    bool sourceGroupEnabled(int sourceGroupId) const;

    // Loads the requests on a thread of their own, then posts kGSN_AsynchLoadComplete
    // there. The engine waits for such loads before it goes.
    void loadBuffersAsynchronously(const std::vector<GSBufferLoadRequest>& requests);

    host::AudioContextHandle* openALContext() const { return _context; }
    int sourceTotal() const { return _sourceTotal; }
    bool functioning() const { return _functioning; }
    int lastErrorCode() const { return _lastErrorCode; }
    float asynchLoadProgress() const;
    void setAsynchLoadProgress(float progress);

    // For GSSoundSource.
    bool attachSound(int sourceIndex, int soundId, int* outError);
    uint32_t sourceName(int sourceIndex) const;
    void unlockSource(int sourceIndex);
    void forgetHandle(GSSoundSource* source);

  private:
    struct _bufferInfo {
        uint32_t bufferId = 0;
        int state = kBufferEmpty;
        int format = 0;
        int size = 0;
        int frequency = 0;
    };
    struct _sourceInfo {
        bool usable = false;
        uint32_t sourceId = 0;
        uint32_t attachedBufferId = 0;
    };
    struct _sourceGroup {
        int startIndex = 0;
        int currentIndex = 0;
        int totalSources = 0;
        bool closed = false;
        bool nonInterruptible = false;
        // Source index shifted left by one; bit 0 set while a handle holds the source.
        std::vector<int> sourceStatuses;
    };

    bool openAL();
    void createBuffers(int start, int end);
    void createSources();
    void setUpSourceGroups(const int* sizes, int total);
    int chooseSource(int sourceGroupId);
    bool sourceIsPlaying(int sourceIndex) const;

    std::vector<_bufferInfo> _buffers;
    _sourceInfo _sources[kMaxSources];
    int _sourceTotal = 0;
    std::vector<_sourceGroup> _groups;
    host::AudioDeviceHandle* _device = nullptr;
    host::AudioContextHandle* _context = nullptr;
    bool _functioning = false;
    bool _enabled = true;
    bool _mute = false;
    float _gainToRestore = 1.0f;
    int _lastErrorCode = 0;
    float _asynchLoadProgress = 0;
    mutable std::mutex _progressMutex;
    std::mutex _bufferLoadLock;
    std::mutex _engineLock;
    std::vector<std::thread> _loaders;
    std::set<GSSoundSource*> _handles;
};

}  // namespace ge
