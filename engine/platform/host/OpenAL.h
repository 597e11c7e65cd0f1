#pragma once

#include <cstdint>

namespace ge::host {

// Opaque handles on an OpenAL device and context.
struct AudioDeviceHandle;
struct AudioContextHandle;

// A plain C++ front on OpenAL Soft, so that sound code above the host layer needs
// no OpenAL header. Object names, parameters and error codes keep OpenAL's values.
class OpenAL {
  public:
    static constexpr int kNoError = 0;
    static constexpr int kInvalidName = 0xA001;
    static constexpr int kInvalidOperation = 0xA004;

    static constexpr int kFormatMono8 = 0x1100;
    static constexpr int kFormatMono16 = 0x1101;
    static constexpr int kFormatStereo8 = 0x1102;
    static constexpr int kFormatStereo16 = 0x1103;

    static constexpr int kPitch = 0x1003;
    static constexpr int kPosition = 0x1004;
    static constexpr int kLooping = 0x1007;
    static constexpr int kBuffer = 0x1009;
    static constexpr int kGain = 0x100A;
    static constexpr int kSourceState = 0x1010;
    static constexpr int kBuffersQueued = 0x1015;
    static constexpr int kBuffersProcessed = 0x1016;
    static constexpr int kSampleOffset = 0x1025;

    static constexpr int kInitial = 0x1011;
    static constexpr int kPlaying = 0x1012;
    static constexpr int kPaused = 0x1013;
    static constexpr int kStopped = 0x1014;

    // The default output device, shared: every open adds a user and every close
    // removes one; the device itself closes with its last user. Null when none.
    static AudioDeviceHandle* openDefaultDevice();
    static void closeDevice(AudioDeviceHandle* device);

    static AudioContextHandle* createContext(AudioDeviceHandle* device);
    static void destroyContext(AudioContextHandle* context);
    // The process-wide current context (null for none).
    static bool makeContextCurrent(AudioContextHandle* context);
    static AudioContextHandle* currentContext();
    // A context for the calling thread alone, which takes precedence over the
    // process-wide one; null hands the thread back to the process-wide context.
    static bool setThreadContext(AudioContextHandle* context);

    // Calls the mixer-rate extension when the library has one; does nothing otherwise.
    static void setMixerOutputRate(float rate);

    // Reads and clears the error of the current context.
    static int getError();

    static void genBuffer(uint32_t* name);
    static void deleteBuffer(uint32_t name);
    static void bufferData(uint32_t name, int format, const void* data, int size, int frequency);

    static void genSource(uint32_t* name);
    static void deleteSource(uint32_t name);
    static void sourcei(uint32_t source, int param, int value);
    static void sourcef(uint32_t source, int param, float value);
    static void source3f(uint32_t source, int param, float x, float y, float z);
    static int getSourcei(uint32_t source, int param);
    static float getSourcef(uint32_t source, int param);
    static void getSource3f(uint32_t source, int param, float* x, float* y, float* z);
    static void sourcePlay(uint32_t source);
    static void sourceStop(uint32_t source);
    static void sourcePause(uint32_t source);
    static void sourceRewind(uint32_t source);
    static void sourceQueueBuffers(uint32_t source, int count, const uint32_t* buffers);
    static void sourceUnqueueBuffers(uint32_t source, int count, uint32_t* buffers);

    static void setListenerGain(float gain);
    static float listenerGain();
};

}  // namespace ge::host
