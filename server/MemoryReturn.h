#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velloria {

// Gives memory the process has freed back to the system, on a thread of its
// own: once `due` says so (looked at every second), and at most once every
// `interval`. Giving memory back walks the whole heap and holds the
// allocator's locks meanwhile; off the gate's loops, and at a bounded rate, it
// holds up no connection, and a stop goes on beside it (stopping), waiting
// for it only at the stop's end (stop).
class MemoryReturn {
  public:
    MemoryReturn(std::function<bool()> due, std::chrono::milliseconds interval);
    // Stops (stop).
    ~MemoryReturn();
    MemoryReturn(const MemoryReturn&) = delete;
    MemoryReturn& operator=(const MemoryReturn&) = delete;

    // Gives nothing back from now on, without waiting: memory being given
    // back now goes on beside what the caller does next.
    void stopping();
    // Ends the thread (stopping): at once, or once the memory it is giving
    // back has gone.
    void stop();

  private:
    void run();

    const std::function<bool()> _due;
    const std::chrono::milliseconds _interval;
    std::mutex _mutex;
    std::condition_variable _stopped;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace velloria
