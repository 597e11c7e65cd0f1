#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ge::host {

// One accelerometer reading: acceleration along the device axes in units of
// Earth's gravity, and the reading's time in seconds.
struct MotionSample {
    double x = 0, y = 0, z = 0;
    double timestamp = 0;
};

// The machine's accelerometer. A desktop has none, so readings come from a
// source that a test or tool injects; without one no readings arrive. While
// updates run, a sampling thread reads the source once per interval and hands
// each reading to the handler (on that thread).
class MotionSensor {
  public:
    // Fills the sample; false reports a failed reading.
    using Source = std::function<bool(MotionSample& sample)>;
    // Receives the reading, or null for a failed one.
    using Handler = std::function<void(const MotionSample* sample)>;

    // The process-wide reading source (null: none). Safe from any thread.
    static void setSource(Source source);

    MotionSensor() = default;
    ~MotionSensor();
    MotionSensor(const MotionSensor&) = delete;
    MotionSensor& operator=(const MotionSensor&) = delete;

    void setUpdateInterval(double seconds);
    double getUpdateInterval() const;
    // Starts (or restarts with the new handler) the readings.
    void startUpdates(Handler handler);
    // Stops the readings; no handler call runs once this returns.
    void stopUpdates();
    bool isActive() const;

  private:
    void run();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    double _interval = 0.02;
    bool _running = false;
    Handler _handler;
    std::thread _thread;
};

}  // namespace ge::host
