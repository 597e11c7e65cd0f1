/*
 * Checks that the connection handler singleton passes controller connect and disconnect
 * notifications from the default notification center to its callbacks. It passes them only after
 * observerConnection is called, and only until destroyInstance.
 */
#include "platform/host/NotificationCenter.h"
#include "platform/ios/GCControllerConnectionEventHandler.h"

#include <gtest/gtest.h>

TEST(GCControllerConnectionEventHandler, ForwardsNoticesWhileItExists) {
    int connected = 0, disconnected = 0;
    auto* handler = GCControllerConnectionEventHandler::getInstance();
    // getInstance returns the same object on each call.
    EXPECT_EQ(handler, GCControllerConnectionEventHandler::getInstance());
    auto& center = ge::host::NotificationCenter::defaultCenter();
    center.post(GCControllerDidConnectNotification);  // before observing: nobody listens
    handler->observerConnection([&](GCController*) { ++connected; }, [&](GCController*) { ++disconnected; });
    center.post(GCControllerDidConnectNotification);
    center.post(GCControllerDidDisconnectNotification);
    center.post(GCControllerDidDisconnectNotification);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(disconnected, 2);
    // Once the instance is destroyed, later notifications no longer reach the callbacks, so
    // connected stays 1.
    GCControllerConnectionEventHandler::destroyInstance();
    center.post(GCControllerDidConnectNotification);
    EXPECT_EQ(connected, 1);
}
