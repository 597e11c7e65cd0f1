/*
 * Keeps one shared dispatcher that, once enabled, starts the motion sensor and sends each reading
 * through a scheduler's main-thread queue to accelerometer, which turns x and y into the interface
 * orientation and dispatches an acceleration event. File-scope state holds the shared instance, an
 * optional scheduler, the orientation and a generation counter. Every enable first stops, which
 * bumps the generation, so samples queued under an earlier enable are dropped when they arrive.
 * The scheduler is retained while updates run and released again in stopUpdates.
 */
#include "platform/ios/GEAccelerometerDispatcher.h"

#include "events/EventAcceleration.h"
#include "events/EventDispatcher.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"

#include <atomic>

namespace {
// Created lazily by sharedAccelerometerDispather; queued closures look it up here instead of
// capturing the dispatcher, so a deleted one is never called.
GEAccelerometerDispatcher* gShared = nullptr;
ge::Scheduler* gScheduler = nullptr;
// Starts at 1, portrait, so readings pass unchanged until setInterfaceOrientation is called.
std::atomic<int> gOrientation{1};
// Each enable starts a new generation; samples queued under an older one are
// dropped when they arrive, so none outlives its enable or the dispatcher.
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

void GEAccelerometerDispatcher::setScheduler(ge::Scheduler* scheduler) {
    gScheduler = scheduler;
}

void GEAccelerometerDispatcher::setInterfaceOrientation(int orientation) {
    gOrientation = orientation;
}

GEAccelerometerDispatcher::GEAccelerometerDispatcher()
    : _acceleration(new ge::Acceleration()), _motionManager(new ge::host::MotionSensor()) {
    // 0.02 seconds between readings, about 50 a second, until setAccelerometerInterval changes it.
    _motionManager->setUpdateInterval(0.02);
}

GEAccelerometerDispatcher::~GEAccelerometerDispatcher() {
    stopUpdates();
    // Clearing the global on direct deletion makes samples still queued find no dispatcher and
    // stop.
    if (gShared == this) gShared = nullptr;
    _acceleration->release();
}

void GEAccelerometerDispatcher::stopUpdates() {
    _motionManager->stopUpdates();
    // Any sample already queued carries the old generation and is dropped on arrival.
    ++gGeneration;
    if (_queueScheduler) _queueScheduler->release();
    _queueScheduler = nullptr;
}

void GEAccelerometerDispatcher::setAccelerometerEnabled(bool enabled) {
    // Stopping first keeps at most one sensor stream and one scheduler retain; a disable ends
    // here.
    stopUpdates();
    if (!enabled) return;
    ge::Scheduler* scheduler = gScheduler;
    if (!scheduler) {
        ge::DirectorServices* director = ge::DirectorServices::get();
        scheduler = director ? director->getScheduler() : nullptr;
    }
    if (!scheduler) {
        ge::log("GEAccelerometerDispatcher: enable: no main-thread queue; no samples");
        return;
    }
    // The closures hold the scheduler as a raw pointer, so it is retained until stopUpdates
    // releases it.
    scheduler->retain();
    _queueScheduler = scheduler;
    unsigned generation = gGeneration.load();
    // Samples travel to the thread that enabled them (the main thread) through
    // the scheduler's main-thread queue.
    _motionManager->startUpdates([scheduler, generation](const ge::host::MotionSample* reading) {
        // A null reading becomes a default sample with the failed flag, so accelerometer later
        // receives null and sends zeros.
        bool failed = reading == nullptr;
        ge::host::MotionSample sample = failed ? ge::host::MotionSample() : *reading;
        // The sample is captured by value because the reading pointer need not outlive this
        // callback.
        scheduler->performFunctionInMainThread([sample, failed, generation] {
            // Example: an enable captures generation 3; a later enable or disable makes it 4, and
            // samples still carrying 3 return here unseen.
            if (generation != gGeneration.load() || !gShared) return;
            gShared->accelerometer(failed ? nullptr : &sample);
        });
    });
}

void GEAccelerometerDispatcher::setAccelerometerInterval(float interval) {
    _motionManager->setUpdateInterval(static_cast<double>(interval));
}

// Example: device (0.5, 0.2) becomes (-0.2, 0.5) in orientation 3 and (0.2, -0.5) in orientation
// 4; an unknown orientation is logged and left unchanged.
void GEAccelerometerDispatcher::toInterfaceFrame(int orientation, double& x, double& y) {
    const double deviceX = x;
    const double deviceY = y;
    switch (orientation) {
        case 1:
            break;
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
        default:
            ge::log("GEAccelerometerDispatcher: unknow orientation %d", orientation);
            break;
    }
}

void GEAccelerometerDispatcher::accelerometer(const ge::host::MotionSample* sample) {
    // A null sample gives zero for every axis and for the timestamp.
    _acceleration->x = sample ? sample->x : 0;
    _acceleration->y = sample ? sample->y : 0;
    _acceleration->z = sample ? sample->z : 0;
    _acceleration->timestamp = sample ? sample->timestamp : 0;
    toInterfaceFrame(gOrientation.load(), _acceleration->x, _acceleration->y);

    // The event is built after the conversion, so listeners see interface-frame values.
    ge::EventAcceleration event(*_acceleration);
    // A reading never brings a director to life; without one nobody listens.
    if (ge::DirectorServices* director = ge::DirectorServices::getIfExists()) {
        director->getEventDispatcher()->dispatchEvent(&event);
    }
}
