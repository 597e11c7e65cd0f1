#pragma once

#include "platform/host/AudioDecoder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ge::host {

struct AudioDeviceHandle;
struct AudioContextHandle;

// Plays one long file (music): decodes it in pieces on a streaming thread of its
// own and queues them on one OpenAL source in a context of its own, so that the
// effects' master gain and the process-wide current context never touch it.
// Volume, loops, pause, resume, seeking and the current time as a system audio
// player offers them; the end of playback is announced on the main thread.
class MusicPlayer {
  public:
    MusicPlayer();
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Opens the file for playing; false (and one log line) when it cannot be
    // decoded or there is no output device.
    bool open(const std::string& path);
    const std::string& path() const { return path_; }
    // Decodes the first pieces so that play starts at once.
    bool prepareToPlay();

    // Starts or continues from the current time; false when nothing is open.
    bool play();
    // Keeps the position; play continues from it.
    void pause();
    // Ends playback but keeps the current time, as a system player does.
    void stop();
    bool isPlaying() const;

    // Seconds into the file; 0 again once playback ran to its end.
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const;

    // 0 to 1.
    float volume() const;
    void setVolume(float volume);
    // -1 repeats endlessly, 0 plays once, n plays n + 1 times.
    long numberOfLoops() const;
    void setNumberOfLoops(long loops);

    // Called on the main thread after the file played to its end (all loops),
    // with true; not called for stop or pause. Nothing is called once the player is gone.
    void setFinishedHandler(std::function<void(bool successfully)> handler);

    // How work reaches the main thread. The engine installs the scheduler's
    // main-thread queue; without one the notice is called on the streaming thread.
    static void setMainThreadDispatcher(std::function<void(std::function<void()>)> dispatcher);

  private:
    struct Queued {
        uint32_t buffer;
        int64_t startFrame;
        int64_t frames;
    };
    struct Shared {
        std::mutex mutex;
        std::function<void(bool)> finished;
    };

    void closeLocked();
    bool startStreamLocked(bool resetLoops);
    void flushLocked();
    bool fillAndQueueLocked(uint32_t buffer);
    int64_t currentFrameLocked() const;
    // One round of the streaming thread: requeue played pieces, notice the end.
    bool serviceLocked();
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool quit_ = false;

    AudioDeviceHandle* device_ = nullptr;
    AudioContextHandle* context_ = nullptr;
    uint32_t source_ = 0;
    std::vector<uint32_t> buffers_;
    std::deque<Queued> queued_;
    std::vector<int16_t> scratch_;

    std::string path_;
    AudioDecoder decoder_;
    bool open_ = false;
    bool playing_ = false;
    bool paused_ = false;
    bool decodedToEnd_ = false;
    int64_t nextDecodeFrame_ = 0;
    int64_t positionFrame_ = 0;
    long loops_ = 0;
    long loopsLeft_ = 0;
    float volume_ = 1.0f;

    std::shared_ptr<Shared> shared_;
};

}  // namespace ge::host
