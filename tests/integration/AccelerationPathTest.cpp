#include "events/EventDispatcher.h"
#include "events/EventListenerAcceleration.h"
#include "integration/RunningEngine.h"
#include "platform/Device.h"
#include "platform/host/MotionSensor.h"
#include "platform/ios/GEAccelerometerDispatcher.h"
#include "scenegraph/Node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ge::test {
namespace {

class AccelerationPathTest : public RunningEngine {
  protected:
    void TearDown() override {
        Device::setAccelerometerEnabled(false);
        GEAccelerometerDispatcher::destroyShared();
        host::MotionSensor::setSource(nullptr);
        GEAccelerometerDispatcher::setInterfaceOrientation(1);
        RunningEngine::TearDown();
    }

    // Frames of the running engine until the count is reached (bounded: the
    // sensor's thread runs on the real clock, the frames on the virtual one).
    void framesUntil(const std::vector<Acceleration>& received, size_t count) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received.size() < count && std::chrono::steady_clock::now() < until) {
            frame();
        }
    }
    void frame() {
        insideFrame = true;
        tick();
        insideFrame = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    bool insideFrame = false;
};

// Readings of the injected motion source cross from the sensor's thread into the
// director's frame and reach an acceleration listener of a node in the running
// scene, in the order read and turned into the interface's frame.
TEST_F(AccelerationPathTest, SensorReadingsReachTheSceneListenerDuringFrames) {
    start(320, 480, ResolutionPolicy::SHOW_ALL);
    std::atomic<int> reads{0};
    host::MotionSensor::setSource([&reads](host::MotionSample& sample) {
        int n = ++reads;
        sample = {0.1 * n, 0.5, -0.9, 10.0 + n};
        return true;
    });
    GEAccelerometerDispatcher::setInterfaceOrientation(4);  // landscape left: (x, y) becomes (y, -x)

    std::vector<Acceleration> received;
    Node* node = Node::create();
    scene->addChild(node);
    auto* listener = EventListenerAcceleration::create([&](Acceleration* acceleration, Event*) {
        EXPECT_TRUE(insideFrame);
        received.push_back(*acceleration);
    });
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    tick();

    Device::setAccelerometerInterval(0.005f);
    Device::setAccelerometerEnabled(true);
    framesUntil(received, 4);
    ASSERT_GE(received.size(), 4u);
    for (size_t i = 0; i < received.size(); ++i) {
        // The source's count comes back as the timestamp and, turned, as -y.
        const double n = received[i].timestamp - 10.0;
        EXPECT_DOUBLE_EQ(received[i].x, 0.5);
        EXPECT_NEAR(received[i].y, -0.1 * n, 1e-9);
        EXPECT_DOUBLE_EQ(received[i].z, -0.9);
        if (i > 0) {
            EXPECT_GT(received[i].timestamp, received[i - 1].timestamp);
        }
    }

    // Disabled: readings already on their way are dropped, and none follow.
    Device::setAccelerometerEnabled(false);
    size_t atStop = received.size();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(received.size(), atStop);

    // A node that leaves the scene takes its listener with it.
    Device::setAccelerometerEnabled(true);
    framesUntil(received, atStop + 1);
    ASSERT_GT(received.size(), atStop);
    node->removeFromParent();
    size_t atRemoval = received.size();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(received.size(), atRemoval);
}

}  // namespace
}  // namespace ge::test
