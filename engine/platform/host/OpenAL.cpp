#include "platform/host/OpenAL.h"

#define AL_ALEXT_PROTOTYPES
#include "foundation/Log.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace ge::host {

static_assert(OpenAL::kInvalidName == AL_INVALID_NAME && OpenAL::kInvalidOperation == AL_INVALID_OPERATION);
static_assert(OpenAL::kFormatMono8 == AL_FORMAT_MONO8 && OpenAL::kFormatStereo16 == AL_FORMAT_STEREO16);
static_assert(OpenAL::kPitch == AL_PITCH && OpenAL::kPosition == AL_POSITION && OpenAL::kLooping == AL_LOOPING);
static_assert(OpenAL::kBuffer == AL_BUFFER && OpenAL::kGain == AL_GAIN && OpenAL::kSourceState == AL_SOURCE_STATE);
static_assert(OpenAL::kBuffersQueued == AL_BUFFERS_QUEUED && OpenAL::kBuffersProcessed == AL_BUFFERS_PROCESSED);
static_assert(OpenAL::kSampleOffset == AL_SAMPLE_OFFSET);
static_assert(OpenAL::kInitial == AL_INITIAL && OpenAL::kPlaying == AL_PLAYING && OpenAL::kPaused == AL_PAUSED &&
              OpenAL::kStopped == AL_STOPPED);

namespace {

// The sound engine and the music players share one device, as they share one
// output on a phone.
std::mutex gDeviceMutex;
ALCdevice* gDevice = nullptr;
int gDeviceUsers = 0;
// Contexts made on the shared device and not yet destroyed.
int gDeviceContexts = 0;

bool exists(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Whether a sound server or sound card is there to play through.
bool outputDevicePresent() {
    if (std::getenv("PULSE_SERVER")) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string userRuntime = "/run/user/" + std::to_string(getuid());
    for (const std::string& dir : {std::string(runtime ? runtime : ""), userRuntime}) {
        if (dir.empty()) continue;
        if (exists(dir + "/pulse/native") || exists(dir + "/pipewire-0")) return true;
    }
    if (exists("/var/run/pulse/native")) return true;
    std::ifstream cards("/proc/asound/cards");
    std::string line;
    if (cards && std::getline(cards, line) && line.find("no soundcards") == std::string::npos && !line.empty())
        return true;
    return exists("/dev/dsp");
}

// OpenAL Soft settles on one back end the first time it is called, and a machine
// without any output (a build server) would then have no device at all. Such a
// machine gets the null output, which plays in time but silently. A driver list
// given in ALSOFT_DRIVERS is left as it is.
void chooseBackends() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (std::getenv("ALSOFT_DRIVERS") || outputDevicePresent()) return;
        setenv("ALSOFT_DRIVERS", "null", 0);
        log("audio: no output device found, sound goes to the null output");
    });
}

ALCdevice* toDevice(AudioDeviceHandle* handle) {
    return reinterpret_cast<ALCdevice*>(handle);
}
ALCcontext* toContext(AudioContextHandle* handle) {
    return reinterpret_cast<ALCcontext*>(handle);
}

}  // namespace

AudioDeviceHandle* OpenAL::openDefaultDevice() {
    chooseBackends();
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    if (!gDevice) {
        gDevice = alcOpenDevice(nullptr);
        if (!gDevice) {
            log("audio: cannot open the output device");
            return nullptr;
        }
    }
    ++gDeviceUsers;
    return reinterpret_cast<AudioDeviceHandle*>(gDevice);
}

void OpenAL::closeDevice(AudioDeviceHandle* device) {
    if (!device) return;
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    if (toDevice(device) != gDevice || gDeviceUsers <= 0) return;
    if (--gDeviceUsers == 0) {
        alcCloseDevice(gDevice);
        gDevice = nullptr;
        gDeviceContexts = 0;
    }
}

AudioContextHandle* OpenAL::createContext(AudioDeviceHandle* device) {
    if (!device) return nullptr;
    // Nothing here routes sound through effect slots, yet every auxiliary send costs
    // each of a context's 256 voices (made whatever the number of sources) its own
    // filters and gains: 0.8 MB a context with the default two sends. The device
    // takes the setting from its first context; later contexts are made without
    // attributes, which leaves the playing device as it is (attributes would stop
    // and restart it).
    static const ALCint kNoSends[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    const bool shared = toDevice(device) == gDevice;
    ALCcontext* context = nullptr;
    if (shared && gDeviceContexts == 0) context = alcCreateContext(toDevice(device), kNoSends);
    if (!context) context = alcCreateContext(toDevice(device), nullptr);
    if (context && shared) ++gDeviceContexts;
    return reinterpret_cast<AudioContextHandle*>(context);
}

void OpenAL::destroyContext(AudioContextHandle* context) {
    if (!context) return;
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    if (alcGetContextsDevice(toContext(context)) == gDevice && gDevice && gDeviceContexts > 0) --gDeviceContexts;
    if (alcGetCurrentContext() == toContext(context)) alcMakeContextCurrent(nullptr);
    alcDestroyContext(toContext(context));
}

bool OpenAL::makeContextCurrent(AudioContextHandle* context) {
    return alcMakeContextCurrent(toContext(context));
}

AudioContextHandle* OpenAL::currentContext() {
    // The context calls on this thread go to: its own one first, else the process-wide one.
    ALCcontext* context = alcGetThreadContext();
    if (!context) context = alcGetCurrentContext();
    return reinterpret_cast<AudioContextHandle*>(context);
}

bool OpenAL::setThreadContext(AudioContextHandle* context) {
    return alcSetThreadContext(toContext(context));
}

void OpenAL::setMixerOutputRate(float rate) {
    chooseBackends();
    using RateProc = ALvoid (*)(const ALdouble);
    static RateProc proc = reinterpret_cast<RateProc>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    if (proc) proc(rate);
}

int OpenAL::getError() {
    return alGetError();
}

void OpenAL::genBuffer(uint32_t* name) {
    alGenBuffers(1, name);
}
void OpenAL::deleteBuffer(uint32_t name) {
    alDeleteBuffers(1, &name);
}
void OpenAL::bufferData(uint32_t name, int format, const void* data, int size, int frequency) {
    alBufferData(name, format, data, size, frequency);
}

void OpenAL::genSource(uint32_t* name) {
    alGenSources(1, name);
}
void OpenAL::deleteSource(uint32_t name) {
    alDeleteSources(1, &name);
}
void OpenAL::sourcei(uint32_t source, int param, int value) {
    alSourcei(source, param, value);
}
void OpenAL::sourcef(uint32_t source, int param, float value) {
    alSourcef(source, param, value);
}
void OpenAL::source3f(uint32_t source, int param, float x, float y, float z) {
    alSource3f(source, param, x, y, z);
}

int OpenAL::getSourcei(uint32_t source, int param) {
    ALint value = 0;
    alGetSourcei(source, param, &value);
    return value;
}

float OpenAL::getSourcef(uint32_t source, int param) {
    ALfloat value = 0;
    alGetSourcef(source, param, &value);
    return value;
}

void OpenAL::getSource3f(uint32_t source, int param, float* x, float* y, float* z) {
    alGetSource3f(source, param, x, y, z);
}

void OpenAL::sourcePlay(uint32_t source) {
    alSourcePlay(source);
}
void OpenAL::sourceStop(uint32_t source) {
    alSourceStop(source);
}
void OpenAL::sourcePause(uint32_t source) {
    alSourcePause(source);
}
void OpenAL::sourceRewind(uint32_t source) {
    alSourceRewind(source);
}
void OpenAL::sourceQueueBuffers(uint32_t source, int count, const uint32_t* buffers) {
    alSourceQueueBuffers(source, count, buffers);
}
void OpenAL::sourceUnqueueBuffers(uint32_t source, int count, uint32_t* buffers) {
    alSourceUnqueueBuffers(source, count, buffers);
}

void OpenAL::setListenerGain(float gain) {
    alListenerf(AL_GAIN, gain);
}

float OpenAL::listenerGain() {
    ALfloat gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

}  // namespace ge::host
