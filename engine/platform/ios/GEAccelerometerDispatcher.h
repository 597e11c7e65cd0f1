#pragma once

#include "events/Acceleration.h"
#include "platform/host/MotionSensor.h"

#include <memory>

namespace ge {
class Scheduler;
}

// Receives accelerometer readings, turns them into the frame of the current
// interface orientation and dispatches them as acceleration events on the main
// thread.
class GEAccelerometerDispatcher {
  public:
    static GEAccelerometerDispatcher* sharedAccelerometerDispather();
    // Stops the readings and forgets the shared dispatcher.
    static void destroyShared();

    // Test and tool option: the scheduler whose main-thread queue carries
    // samples to the main thread (retained at enable). Default: the director's.
    static void setScheduler(ge::Scheduler* scheduler);
    // The interface orientation samples are turned into: 1 portrait, 2 portrait
    // upside down, 3 landscape right, 4 landscape left. The desktop window is
    // always portrait.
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
    void stopUpdates();

    ge::Acceleration* _acceleration = nullptr;
    std::unique_ptr<ge::host::MotionSensor> _motionManager;
    ge::Scheduler* _queueScheduler = nullptr;  // retained while updates run
};
