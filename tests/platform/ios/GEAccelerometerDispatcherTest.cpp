/*
 * Checks how the accelerometer dispatcher rotates readings into the interface orientation and
 * delivers them. The second test sets a scheduler and orientation, registers an acceleration
 * listener on the director's event dispatcher and installs a fake motion source. It then pumps
 * frames by calling scheduler update until three readings arrive. Disabling the accelerometer must
 * stop delivery, and the end restores every static setting the test changed.
 */
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerAcceleration.h"
#include "foundation/Scheduler.h"
#include "platform/Device.h"
#include "platform/ios/GEAccelerometerDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

TEST(GEAccelerometerDispatcher, TurnsReadingsIntoTheInterfaceFrame) {
    struct Case {
        int orientation;
        double x, y;
    } cases[] = {{1, 0.1, 0.2}, {2, -0.1, -0.2}, {3, -0.2, 0.1}, {4, 0.2, -0.1}, {9, 0.1, 0.2}};
    for (const Case& c : cases) {
        double x = 0.1, y = 0.2;
        GEAccelerometerDispatcher::toInterfaceFrame(c.orientation, x, y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.orientation;
        EXPECT_DOUBLE_EQ(y, c.y) << c.orientation;
    }
}

TEST(GEAccelerometerDispatcher, InjectedReadingsArriveOnTheMainThreadWhileEnabled) {
    auto* scheduler = new ge::Scheduler();
    GEAccelerometerDispatcher::setScheduler(scheduler);
    // Orientation 3 turns the source's (0.1, 0.2) into the (-0.2, 0.1) checked below.
    GEAccelerometerDispatcher::setInterfaceOrientation(3);
    std::vector<ge::Acceleration> received;
    bool insideUpdate = false;
    // The director's dispatcher, which works once a GL view is set; this test has none.
    ge::EventDispatcher* events = ge::Director::getInstance()->getEventDispatcher();
    bool wasEnabled = events->isEnabled();
    events->setEnabled(true);
    auto* listener = ge::EventListenerAcceleration::create([&](ge::Acceleration* acceleration, ge::Event*) {
        // insideUpdate is true only while scheduler update runs, so this shows readings are
        // delivered from within the update, not from the sensor's own thread.
        EXPECT_TRUE(insideUpdate);
        received.push_back(*acceleration);
    });
    events->addEventListenerWithFixedPriority(listener, 1);
    ge::host::MotionSensor::setSource([](ge::host::MotionSample& sample) {
        // Fields are x, y, z and timestamp, matching the checks on received[0].
        sample = {0.1, 0.2, -0.9, 1.5};
        return true;
    });
    auto frame = [&] {
        insideUpdate = true;
        scheduler->update(1.0f / 60);
        insideUpdate = false;
        // The short sleep lets sensor time pass between frames at the 5 ms interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };

    ge::Device::setAccelerometerInterval(0.005f);
    ge::Device::setAccelerometerEnabled(true);
    // The 20 second deadline makes a missing delivery fail the test instead of hanging it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received.size() < 3 && std::chrono::steady_clock::now() < until) frame();
    ASSERT_GE(received.size(), 3u);
    EXPECT_DOUBLE_EQ(received[0].x, -0.2);
    EXPECT_DOUBLE_EQ(received[0].y, 0.1);
    EXPECT_DOUBLE_EQ(received[0].z, -0.9);
    EXPECT_DOUBLE_EQ(received[0].timestamp, 1.5);

    ge::Device::setAccelerometerEnabled(false);
    size_t atStop = received.size();
    // Ten more frames after disabling must add no readings.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(received.size(), atStop);

    // The shared dispatcher is destroyed before its source and scheduler are cleared.
    GEAccelerometerDispatcher::destroyShared();
    ge::host::MotionSensor::setSource(nullptr);
    events->removeEventListener(listener);
    events->setEnabled(wasEnabled);
    GEAccelerometerDispatcher::setScheduler(nullptr);
    GEAccelerometerDispatcher::setInterfaceOrientation(1);
    // The scheduler was made with new and is reference counted, so it is released rather than
    // deleted.
    scheduler->release();
}
