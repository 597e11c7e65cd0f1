#include "platform/ios/GCControllerConnectionEventHandler.h"

namespace {
GCControllerConnectionEventHandler* gInstance = nullptr;
}

GCControllerConnectionEventHandler* GCControllerConnectionEventHandler::getInstance() {
    if (!gInstance) gInstance = new GCControllerConnectionEventHandler();
    return gInstance;
}

void GCControllerConnectionEventHandler::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

void GCControllerConnectionEventHandler::observerConnection(const Block& connection, const Block& disconnection) {
    setConnectionBlock(connection);
    setDisconnectionBlock(disconnection);
    _observing = true;
}

void GCControllerConnectionEventHandler::onControllerConnected(GCController* controller) {
    Block block = getConnectionBlock();
    if (_observing && block) block(controller);
}

void GCControllerConnectionEventHandler::onControllerDisconnected(GCController* controller) {
    Block block = getDisconnectionBlock();
    if (_observing && block) block(controller);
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
