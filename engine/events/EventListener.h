#pragma once

#include <functional>
#include <new>
#include <string>
#include <utility>

#include "foundation/Ref.h"

namespace ge {

class Event;
class Node;

// What the event dispatcher keeps and calls: the callbacks for one kind of event, the
// id it is filed under, and the registration state the dispatcher maintains.
class EventListener : public Ref {
  public:
    enum class Type : int {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        FOCUS = 6,
        GAME_CONTROLLER = 7,
        CUSTOM = 8,
    };

    using ListenerID = std::string;

    ~EventListener() override;

    // Whether the listener has what it needs to be called; the dispatcher refuses it otherwise.
    virtual bool checkAvailable() = 0;
    virtual EventListener* clone() = 0;

    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    // Dispatcher-side state.
    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    void setRegistered(bool registered) { _isRegistered = registered; }
    bool isRegistered() const { return _isRegistered; }
    void setFixedPriority(int priority) { _fixedPriority = priority; }
    int getFixedPriority() const { return _fixedPriority; }
    void setAssociatedNode(Node* node) { _node = node; }
    Node* getAssociatedNode() const { return _node; }
    void setPaused(bool paused) { _paused = paused; }
    bool isPaused() const { return _paused; }

    const std::function<void(Event*)>& getOnEvent() const { return _onEvent; }

  protected:
    EventListener();
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    std::function<void(Event*)> _onEvent;
    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    // 0: ordered by the scene graph; otherwise lower numbers are called first.
    int _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = true;
    bool _isEnabled = true;
};

// Shared body of each kind's create: nothrow allocation, init, autorelease.
template <class T, class... Args>
T* createListener(Args&&... args) {
    T* listener = new (std::nothrow) T();
    if (!listener) return nullptr;
    if (listener->init(std::forward<Args>(args)...)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

}  // namespace ge
