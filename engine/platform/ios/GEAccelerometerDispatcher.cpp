#include "platform/ios/GEAccelerometerDispatcher.h"

#include <atomic>
#include <mutex>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"

namespace {
GEAccelerometerDispatcher* gShared = nullptr;
GEAccelerometerDispatcher::Listener gListener;
std::atomic<ge::Scheduler*> gScheduler{nullptr};
std::atomic<int> gOrientation{1};
// Each enable starts a new generation; samples queued under an older one are
// dropped when they arrive, so none reaches a dispatcher that was destroyed.
std::atomic<unsigned> gGeneration{0};
}  // namespace

GEAccelerometerDispatcher* GEAccelerometerDispatcher::sharedAccelerometerDispather() {
    if (!gShared) gShared = new GEAccelerometerDispatcher();
    return gShared;
}

void GEAccelerometerDispatcher::destroyShared() {
    delete gShared;
    gShared = nullptr;
}

void GEAccelerometerDispatcher::setListener(Listener listener) { gListener = std::move(listener); }

void GEAccelerometerDispatcher::setScheduler(ge::Scheduler* scheduler) { gScheduler = scheduler; }

void GEAccelerometerDispatcher::setInterfaceOrientation(int orientation) { gOrientation = orientation; }

GEAccelerometerDispatcher::GEAccelerometerDispatcher()
    : _acceleration(new Acceleration()), _motionManager(new ge::host::MotionSensor()) {
    _motionManager->setUpdateInterval(0.02);
}

GEAccelerometerDispatcher::~GEAccelerometerDispatcher() {
    _motionManager->stopUpdates();
    ++gGeneration;
    if (gShared == this) gShared = nullptr;
}

void GEAccelerometerDispatcher::setAccelerometerEnabled(bool enabled) {
    _motionManager->stopUpdates();
    unsigned generation = ++gGeneration;
    if (!enabled) return;
    ge::Scheduler* scheduler = gScheduler.load();
    if (!scheduler) {
        ge::log("GEAccelerometerDispatcher: enable: no main-thread queue; samples are dropped");
        return;
    }
    // Samples travel to the thread that enabled them (the main thread) through
    // the scheduler's main-thread queue.
    _motionManager->startUpdates([scheduler, generation](const ge::host::MotionSample* reading) {
        bool failed = reading == nullptr;
        ge::host::MotionSample sample = failed ? ge::host::MotionSample() : *reading;
        scheduler->performFunctionInMainThread([sample, failed, generation] {
            if (generation != gGeneration.load() || !gShared) return;
            gShared->accelerometer(failed ? nullptr : &sample);
        });
    });
}

void GEAccelerometerDispatcher::setAccelerometerInterval(float interval) {
    _motionManager->setUpdateInterval(static_cast<double>(interval));
}

void GEAccelerometerDispatcher::toInterfaceFrame(int orientation, double& x, double& y) {
    const double deviceX = x;
    const double deviceY = y;
    switch (orientation) {
        case 1: break;
        case 2:
            // Upside down is the half turn.
            x = -deviceX;
            y = -deviceY;
            break;
        case 3:
            x = -deviceY;
            y = deviceX;
            break;
        case 4:
            x = deviceY;
            y = -deviceX;
            break;
        default: ge::log("GEAccelerometerDispatcher: unknow orientation %d", orientation); break;
    }
}

void GEAccelerometerDispatcher::accelerometer(const ge::host::MotionSample* sample) {
    *_acceleration = Acceleration();
    if (sample) {
        _acceleration->x = sample->x;
        _acceleration->y = sample->y;
        _acceleration->z = sample->z;
        _acceleration->timestamp = sample->timestamp;
    }
    toInterfaceFrame(gOrientation.load(), _acceleration->x, _acceleration->y);
    Acceleration copy = *_acceleration;
    if (gListener) gListener(copy);
}
