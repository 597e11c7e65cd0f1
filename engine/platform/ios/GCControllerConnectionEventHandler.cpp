/*
 * Keeps one lazily created handler that forwards controller connect and disconnect notices from
 * the host notification center to two stored callback blocks. observerConnection stores both
 * blocks and then subscribes this object to both notices; the destructor unsubscribes it. The
 * blocks are read and written under _mutex and copied out before they are called.
 */
#include "platform/ios/GCControllerConnectionEventHandler.h"

#include "platform/host/NotificationCenter.h"

namespace {
GCControllerConnectionEventHandler* gInstance = nullptr;
}

const char* const GCControllerDidConnectNotification = "GCControllerDidConnectNotification";
const char* const GCControllerDidDisconnectNotification = "GCControllerDidDisconnectNotification";

GCControllerConnectionEventHandler::~GCControllerConnectionEventHandler() {
    ge::host::NotificationCenter::defaultCenter().removeObserver(this);
}

GCControllerConnectionEventHandler* GCControllerConnectionEventHandler::getInstance() {
    if (!gInstance) gInstance = new GCControllerConnectionEventHandler();
    return gInstance;
}

void GCControllerConnectionEventHandler::destroyInstance() {
    // Deleting runs the destructor, which removes the observer, so notices stop reaching the freed
    // object; deleting a null instance does nothing.
    delete gInstance;
    gInstance = nullptr;
}

void GCControllerConnectionEventHandler::observerConnection(const Block& connection, const Block& disconnection) {
    setConnectionBlock(connection);
    setDisconnectionBlock(disconnection);
    auto& center = ge::host::NotificationCenter::defaultCenter();
    // Clearing this object's earlier subscriptions first keeps repeated calls from stacking them.
    center.removeObserver(this);
    // The machine's notices carry no controller object.
    center.addObserver(this, GCControllerDidConnectNotification, [this] { onControllerConnected(nullptr); });
    center.addObserver(this, GCControllerDidDisconnectNotification, [this] { onControllerDisconnected(nullptr); });
}

void GCControllerConnectionEventHandler::onControllerConnected(GCController* controller) {
    // The copy is taken under the lock and called without it. A block may then set new blocks
    // without deadlocking on the non-recursive std::mutex, and a concurrent set cannot destroy the
    // block while it runs.
    Block block = getConnectionBlock();
    if (block) block(controller);
}

void GCControllerConnectionEventHandler::onControllerDisconnected(GCController* controller) {
    Block block = getDisconnectionBlock();
    if (block) block(controller);
}

GCControllerConnectionEventHandler::Block GCControllerConnectionEventHandler::getConnectionBlock() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return __connectionBlock;
}

void GCControllerConnectionEventHandler::setConnectionBlock(const Block& block) {
    std::lock_guard<std::mutex> lock(_mutex);
    __connectionBlock = block;
}

GCControllerConnectionEventHandler::Block GCControllerConnectionEventHandler::getDisconnectionBlock() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return __disconnectionBlock;
}

void GCControllerConnectionEventHandler::setDisconnectionBlock(const Block& block) {
    std::lock_guard<std::mutex> lock(_mutex);
    __disconnectionBlock = block;
}
