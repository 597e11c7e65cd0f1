/*
 * Runs the sampling loop behind MotionSensor. startUpdates spawns a thread that, under the
 * instance mutex, waits out each interval and copies the process-wide source under its own mutex.
 * It reads the source and then calls the handler with the instance mutex released. stopUpdates
 * clears the running flag, wakes the wait and joins the thread.
 */
#include "platform/host/MotionSensor.h"

#include <chrono>

namespace ge::host {

namespace {
// Guards gSource apart from any instance mutex, so setSource only waits for a brief copy of the
// source and never for a handler call.
std::mutex gSourceMutex;
MotionSensor::Source gSource;
}  // namespace

void MotionSensor::setSource(Source source) {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    gSource = std::move(source);
}

MotionSensor::~MotionSensor() {
    stopUpdates();
}

void MotionSensor::setUpdateInterval(double seconds) {
    std::lock_guard<std::mutex> lock(_mutex);
    _interval = seconds > 0 ? seconds : 0.0;
}

double MotionSensor::getUpdateInterval() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _interval;
}

void MotionSensor::startUpdates(Handler handler) {
    // Joins any earlier thread first, so one sensor never runs two sampling threads; _mutex is
    // taken only afterwards because stopUpdates takes it too.
    stopUpdates();
    std::lock_guard<std::mutex> lock(_mutex);
    _handler = std::move(handler);
    _running = true;
    _thread = std::thread([this] { run(); });
}

void MotionSensor::stopUpdates() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _running = false;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

bool MotionSensor::isActive() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _running;
}

void MotionSensor::run() {
    std::unique_lock<std::mutex> lock(_mutex);
    while (_running) {
        // An interval of 0 still yields between readings.
        auto interval = std::chrono::duration<double>(_interval > 0 ? _interval : 0.001);
        // True only when _running was cleared, so a stop ends the loop without another reading;
        // after a plain timeout the source is read.
        if (_wake.wait_for(lock, interval, [this] { return !_running; })) break;
        Source source;
        {
            std::lock_guard<std::mutex> sourceLock(gSourceMutex);
            source = gSource;
        }
        // Without a source the loop just waits again, and the handler gets no call.
        if (!source) continue;
        MotionSample sample;
        bool ok = source(sample);
        // Copied, then called with _mutex released, so the handler can call setUpdateInterval or
        // isActive without blocking on this thread's lock.
        Handler handler = _handler;
        lock.unlock();
        handler(ok ? &sample : nullptr);
        lock.lock();
    }
}

}  // namespace ge::host
