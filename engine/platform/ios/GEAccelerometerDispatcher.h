#pragma once

#include <functional>
#include <memory>

#include "platform/host/MotionSensor.h"

namespace ge {
class Scheduler;
}

// Receives accelerometer readings, turns them into the frame of the current
// interface orientation and hands them to the engine on the main thread.
class GEAccelerometerDispatcher {
public:
    // One acceleration sample after the orientation correction.
    struct Acceleration {
        double x = 0, y = 0, z = 0;
        double timestamp = 0;
    };
    using Listener = std::function<void(const Acceleration& acceleration)>;

    static GEAccelerometerDispatcher* sharedAccelerometerDispather();
    // Stops the readings and forgets the shared dispatcher.
    static void destroyShared();

    // Where samples go on the main thread (none: they are dropped).
    static void setListener(Listener listener);
    // The scheduler whose main-thread queue carries samples to the main thread;
    // samples are dropped without one. Set before enabling.
    static void setScheduler(ge::Scheduler* scheduler);
    // The interface orientation samples are turned into: 1 portrait, 2 portrait
    // upside down, 3 landscape right, 4 landscape left.
    static void setInterfaceOrientation(int orientation);

    void setAccelerometerEnabled(bool enabled);
    void setAccelerometerInterval(float interval);
    // One reading (null: a failed one, delivered as zeros).
    void accelerometer(const ge::host::MotionSample* sample);

    // The reading (x, y) in the frame of the interface orientation.
    static void toInterfaceFrame(int orientation, double& x, double& y);

    ~GEAccelerometerDispatcher();

private:
    GEAccelerometerDispatcher();

    std::unique_ptr<Acceleration> _acceleration;
    std::unique_ptr<ge::host::MotionSensor> _motionManager;
};
