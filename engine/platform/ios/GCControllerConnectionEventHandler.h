#pragma once

#include <functional>
#include <mutex>

// A game controller as the machine reports it. This machine reports none, so
// no connection or disconnection ever arrives; the handler is kept for code
// written against it.
struct GCController;

// Names of the machine's notices for controllers coming and going.
extern const char* const GCControllerDidConnectNotification;
extern const char* const GCControllerDidDisconnectNotification;

// Forwards game-controller connections and disconnections to stored callbacks.
class GCControllerConnectionEventHandler {
  public:
    using Block = std::function<void(GCController* controller)>;

    static GCControllerConnectionEventHandler* getInstance();
    static void destroyInstance();

    ~GCControllerConnectionEventHandler();

    // Stores both callbacks and starts observing the two notices.
    void observerConnection(const Block& connection, const Block& disconnection);

    // The observers of the two notifications.
    void onControllerConnected(GCController* controller);
    void onControllerDisconnected(GCController* controller);

    Block getConnectionBlock() const;
    void setConnectionBlock(const Block& block);
    Block getDisconnectionBlock() const;
    void setDisconnectionBlock(const Block& block);

  private:
    GCControllerConnectionEventHandler() = default;

    mutable std::mutex _mutex;  // the properties are atomic
    Block __connectionBlock;
    Block __disconnectionBlock;
};
