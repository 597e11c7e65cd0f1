#pragma once

#include "events/EventKeyboard.h"
#include "scenegraph/Node.h"

#include <string>
#include <vector>

namespace ge {

class Acceleration;
class Event;
class EventListener;
class EventListenerAcceleration;
class EventListenerKeyboard;
class Touch;

// A window-sized node that can route touches, keys and accelerometer samples to
// its own overridable handlers. Its origin, not its centre, sits at its position.
class Layer : public Node {
  public:
    // All at once (0) or one by one (1).
    enum { TOUCH_MODE_ALL_AT_ONCE = 0, TOUCH_MODE_ONE_BY_ONE = 1 };

    static Layer* create();
    ~Layer() override;

    std::string getDescription() const override;
    bool init() override;

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);
    virtual void onAcceleration(Acceleration* acceleration, Event* event);

    virtual void setTouchMode(int mode);
    virtual int getTouchMode() const { return touchMode; }
    virtual void setSwallowsTouches(bool swallowsTouches);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }
    virtual bool isAccelerometerEnabled() const { return accelerometerEnabled; }
    virtual void setAccelerometerEnabled(bool enabled);
    // Only while the accelerometer is on and the layer is running.
    virtual void setAccelerometerInterval(double interval);
    virtual bool isKeyboardEnabled() const { return keyboardEnabled; }
    virtual void setKeyboardEnabled(bool enabled);
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);
    virtual bool isKeyInputEnabled() const { return keyboardEnabled; }
    virtual void setKeyInputEnabled(bool enabled) { setKeyboardEnabled(enabled); }

    EventListener* getTouchListener() const { return touchListener; }

  protected:
    Layer();

    // With a script engine attached (script type 1) the handlers hand touches to it.
    bool sendScriptTouchEvent(int action, Touch* touch, Event* event);
    bool sendScriptTouchesEvent(int action, const std::vector<Touch*>& touches, Event* event);

    bool touchEnabled = false;
    bool accelerometerEnabled = false;
    bool keyboardEnabled = false;
    EventListener* touchListener = nullptr;
    EventListenerKeyboard* keyboardListener = nullptr;
    EventListenerAcceleration* accelerationListener = nullptr;
    int touchMode = TOUCH_MODE_ALL_AT_ONCE;
    bool _swallowsTouches = true;
};

}  // namespace ge
