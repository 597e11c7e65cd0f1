/*
 * Wraps one engine source, passing each property and transport call to OpenAL by the source's name
 * and keeping the error that call leaves in _lastError. Every method that reaches OpenAL checks
 * _engine first, so after engineGone the handle touches nothing and answers with 0, false or -1.
 * Muting is kept here: the gain is set to 0 on the source and the earlier gain is held in
 * _gainToRestore, which setGain and gain read and write in place of the source while muted. The
 * destructor hands the source back to the engine and drops the handle from the engine's set.
 */
#include "audio/ios/GSSoundSource.h"

#include "audio/ios/GSSoundEngine.h"
#include "platform/host/NotificationCenter.h"
#include "platform/host/OpenAL.h"

namespace ge {

using host::OpenAL;

// Always returns true; a _soundId of -1 means no sound is attached until setSoundId succeeds.
bool GSSoundSource::init(uint32_t sourceId, int sourceIndex, GSSoundEngine* engine) {
    _sourceId = sourceId;
    _sourceIndex = sourceIndex;
    _engine = engine;
    _soundId = -1;
    _gainToRestore = 1.0f;
    _enabled = true;
    _mute = false;
    _lastError = 0;
    return true;
}

// Skipped when the engine has gone first, because engineGone has then set _engine to null.
GSSoundSource::~GSSoundSource() {
    if (_engine) {
        _engine->unlockSource(_sourceIndex);
        _engine->forgetHandle(this);
    }
}

// OpenAL's getError also clears the error state, so each call here reports one error once.
bool GSSoundSource::keepError() {
    _lastError = OpenAL::getError();
    return _lastError == OpenAL::kNoError;
}

void GSSoundSource::setPitch(float pitch) {
    if (!_engine) return;
    OpenAL::sourcef(_sourceId, OpenAL::kPitch, pitch);
    keepError();
}

float GSSoundSource::pitch() {
    if (!_engine) return 0;
    float value = OpenAL::getSourcef(_sourceId, OpenAL::kPitch);
    keepError();
    return value;
}

void GSSoundSource::setPan(float pan) {
    if (!_engine) return;
    // Pan is the x of the position, with y and z at 0, so pan() reads back only x.
    OpenAL::source3f(_sourceId, OpenAL::kPosition, pan, 0, 0);
    keepError();
}

float GSSoundSource::pan() {
    if (!_engine) return 0;
    float x = 0, y = 0, z = 0;
    OpenAL::getSource3f(_sourceId, OpenAL::kPosition, &x, &y, &z);
    keepError();
    return x;
}

void GSSoundSource::setLooping(bool looping) {
    if (!_engine) return;
    OpenAL::sourcei(_sourceId, OpenAL::kLooping, looping ? 1 : 0);
    keepError();
}

bool GSSoundSource::looping() {
    if (!_engine) return false;
    int value = OpenAL::getSourcei(_sourceId, OpenAL::kLooping);
    keepError();
    return value != 0;
}

void GSSoundSource::setGain(float gain) {
    // The mute test comes before the engine test, so while muted the gain to restore changes even
    // after the engine has gone.
    if (_mute) {
        _gainToRestore = gain;
        return;
    }
    if (!_engine) return;
    OpenAL::sourcef(_sourceId, OpenAL::kGain, gain);
    keepError();
}

float GSSoundSource::gain() {
    if (_mute) return _gainToRestore;
    if (!_engine) return 0;
    float value = OpenAL::getSourcef(_sourceId, OpenAL::kGain);
    keepError();
    return value;
}

bool GSSoundSource::isPlaying() {
    if (!_engine) return false;
    int state = OpenAL::getSourcei(_sourceId, OpenAL::kSourceState);
    keepError();
    return state == OpenAL::kPlaying;
}

bool GSSoundSource::play() {
    // A disabled handle refuses to play. The first getError clears any earlier error so keepError
    // judges only sourcePlay. On failure with no current context, for example while an audio
    // interruption has cleared it, kGSN_BadAlContext is posted.
    if (!_enabled || !_engine) return false;
    OpenAL::getError();
    OpenAL::sourcePlay(_sourceId);
    if (keepError()) return true;
    if (!OpenAL::currentContext()) host::NotificationCenter::defaultCenter().post(kGSN_BadAlContext);
    return false;
}

bool GSSoundSource::stop() {
    if (!_engine) return false;
    OpenAL::getError();
    OpenAL::sourceStop(_sourceId);
    return keepError();
}

bool GSSoundSource::pause() {
    if (!_engine) return false;
    OpenAL::getError();
    OpenAL::sourcePause(_sourceId);
    return keepError();
}

bool GSSoundSource::rewind() {
    if (!_engine) return false;
    OpenAL::getError();
    OpenAL::sourceRewind(_sourceId);
    return keepError();
}

bool GSSoundSource::setSoundId(int soundId) {
    if (!_engine) return false;
    int error = 0;
    // The engine does the attaching and fills in the error; _soundId changes only on success, so a
    // failed attach keeps the old id.
    bool ok = _engine->attachSound(_sourceIndex, soundId, &error);
    _lastError = error;
    if (ok) _soundId = soundId;
    return ok;
}

float GSSoundSource::durationInSeconds() const {
    // -1 when the engine has gone.
    return _engine ? _engine->bufferDurationInSeconds(_soundId) : -1;
}

void GSSoundSource::setMute(bool mute) {
    if (mute == _mute) return;
    // The order matters. When muting, gain() reads the source before _mute is set, and setGain(0)
    // reaches the source because _mute is still false. When unmuting, _mute is cleared first so
    // setGain applies the kept value. For example, gain 0.7, mute, setGain(0.3), unmute leaves the
    // source at 0.3.
    if (mute) {
        _gainToRestore = gain();
        setGain(0);
        _mute = true;
    } else {
        _mute = false;
        setGain(_gainToRestore);
    }
}

void GSSoundSource::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    // Disabling stops the source; enabling again does not restart it.
    if (!enabled) stop();
}

}  // namespace ge
