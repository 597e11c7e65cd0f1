#pragma once

#include "audio/ios/GSAudioInterruptTargetGroup.h"
#include "foundation/Ref.h"

#include <cstdint>

namespace ge {

class GSSoundEngine;

// A handle on one of the engine's sources, for code that wants to steer a sound
// after starting it. The engine is not retained; a handle that outlives it does
// nothing. Releasing the handle gives the source back to its group.
class GSSoundSource : public Ref, public GSAudioInterruptTarget {
  public:
    GSSoundSource() = default;
    ~GSSoundSource() override;
    virtual bool init(uint32_t sourceId, int sourceIndex, GSSoundEngine* engine);

    void setPitch(float pitch);
    float pitch();
    // Left -1 to right 1.
    void setPan(float pan);
    float pan();
    void setLooping(bool looping);
    bool looping();
    // While muted only the gain to restore changes.
    void setGain(float gain);
    float gain();

    bool isPlaying();
    bool play();
    bool stop();
    bool pause();
    bool rewind();

    bool setSoundId(int soundId);
    int soundId() const { return _soundId; }
    float durationInSeconds() const;

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;
    int lastError() const { return _lastError; }

    uint32_t sourceId() const { return _sourceId; }
    int sourceIndex() const { return _sourceIndex; }

    // Called by the engine as it goes.
    void engineGone() { _engine = nullptr; }

  private:
    // Keeps the OpenAL error of the call just made; true when there was none.
    bool keepError();

    uint32_t _sourceId = 0;
    int _sourceIndex = -1;
    GSSoundEngine* _engine = nullptr;
    int _soundId = -1;
    float _gainToRestore = 1.0f;
    bool _enabled = true;
    bool _mute = false;
    int _lastError = 0;
};

}  // namespace ge
