/*
 * Implements a layer node that turns touch, accelerometer and keyboard input on and off by
 * creating event listeners and registering them, and forwards those events to a script engine.
 * Each setter keeps one listener per kind. It removes the old listener from the dispatcher before
 * making a new one, and registers the new one with scene-graph priority against this layer.
 * Touches reach the script engine only when scriptType is 1; acceleration and key releases go for
 * any nonzero scriptType. Touch actions are coded 0 to 3 for began, moved, ended and cancelled.
 */
#include "scenegraph/Layer.h"

#include "events/Acceleration.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerAcceleration.h"
#include "events/EventListenerKeyboard.h"
#include "events/EventListenerTouchAllAtOnce.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/DirectorServices.h"
#include "foundation/ScriptEngineManager.h"
#include "platform/Device.h"

#include <cstdio>
#include <new>

namespace ge {

namespace {

// What a script engine receives with a layer's input events.
struct LayerScriptData {
    void* nativeObject;
    int actionType;
    // Points at the touch, the touch vector or the acceleration, depending on the event; null for
    // keys.
    const void* payload;
    void* event;
};

bool sendToScriptEngine(int type, LayerScriptData* data) {
    ScriptEngineManager* manager = ScriptEngineManager::getInstanceIfExists();
    ScriptEngineProtocol* engine = manager ? manager->getScriptEngine() : nullptr;
    if (!engine) return false;
    ScriptEvent event{type, data};
    // False when no engine exists or the engine returns zero.
    return engine->sendEvent(&event) != 0;
}

}  // namespace

Layer::Layer() {
    ignoreAnchorPointForPosition = true;
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer::~Layer() = default;

Layer* Layer::create() {
    auto* layer = new (std::nothrow) Layer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool Layer::init() {
    // Sized to the director's window at init time; later window changes do not resize it.
    setContentSize(DirectorServices::get()->getWinSize());
    return true;
}

std::string Layer::getDescription() const {
    char text[64];
    // snprintf truncates the text to fit the 64-byte buffer.
    std::snprintf(text, sizeof(text), "<Layer | Tag = %d>", _tag);
    return text;
}

void Layer::setTouchEnabled(bool enabled) {
    if (touchEnabled == enabled) return;
    touchEnabled = enabled;
    // Disabling drops the listener reference even when there was no dispatcher to unregister it
    // from.
    if (!enabled) {
        if (eventDispatcher && touchListener) eventDispatcher->removeEventListener(touchListener);
        touchListener = nullptr;
        return;
    }
    // An existing listener is kept as it is.
    if (touchListener) return;
    // Any mode other than all-at-once gets a one-by-one listener, which alone carries the swallow
    // setting.
    if (touchMode != TOUCH_MODE_ALL_AT_ONCE) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(_swallowsTouches);
        // The callbacks call the virtual handlers, so subclasses that override them receive the
        // touches.
        listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        touchListener = listener;
    } else {
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesBegan(touches, event);
        };
        listener->onTouchesMoved = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesMoved(touches, event);
        };
        listener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesEnded(touches, event);
        };
        listener->onTouchesCancelled = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesCancelled(touches, event);
        };
        touchListener = listener;
    }
    // Without a dispatcher the listener is made but never registered.
    if (eventDispatcher) eventDispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);
}

void Layer::setTouchMode(int mode) {
    if (touchMode == mode) return;
    touchMode = mode;
    if (touchEnabled) {
        // Toggling off and on rebuilds the listener with the new mode. With touch off, the mode
        // only applies at the next enable.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setSwallowsTouches(bool swallowsTouches) {
    if (_swallowsTouches == swallowsTouches) return;
    _swallowsTouches = swallowsTouches;
    // Same rebuild, so the new swallow setting reaches a fresh listener.
    if (touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setAccelerometerEnabled(bool enabled) {
    if (accelerometerEnabled == enabled) return;
    accelerometerEnabled = enabled;
    // The device is switched before the listeners change, even when no dispatcher exists.
    Device::setAccelerometerEnabled(enabled);
    if (eventDispatcher && accelerationListener) eventDispatcher->removeEventListener(accelerationListener);
    accelerationListener = nullptr;
    if (!enabled) return;
    accelerationListener = EventListenerAcceleration::create(
        [this](Acceleration* acceleration, Event* event) { onAcceleration(acceleration, event); });
    if (eventDispatcher && accelerationListener) {
        eventDispatcher->addEventListenerWithSceneGraphPriority(accelerationListener, this);
    }
}

void Layer::setAccelerometerInterval(double interval) {
    // Ignored unless accelerometer input is enabled and the layer is running; the interval is
    // narrowed to float.
    if (accelerometerEnabled && _running) Device::setAccelerometerInterval(static_cast<float>(interval));
}

void Layer::setKeyboardEnabled(bool enabled) {
    if (keyboardEnabled == enabled) return;
    keyboardEnabled = enabled;
    if (eventDispatcher && keyboardListener) eventDispatcher->removeEventListener(keyboardListener);
    keyboardListener = nullptr;
    if (!enabled) return;
    keyboardListener = EventListenerKeyboard::create();
    keyboardListener->onKeyPressed = [this](EventKeyboard::KeyCode key, Event* event) { onKeyPressed(key, event); };
    keyboardListener->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) { onKeyReleased(key, event); };
    // Without a dispatcher the keyboard listener is kept but never registered.
    if (eventDispatcher) eventDispatcher->addEventListenerWithSceneGraphPriority(keyboardListener, this);
}

bool Layer::onTouchBegan(Touch* touch, Event* event) {
    // The engine's answer decides whether the touch is claimed; without script handling every
    // touch is claimed.
    if (scriptType == 1) return sendScriptTouchEvent(0, touch, event);
    return true;
}

void Layer::onTouchMoved(Touch* touch, Event* event) {
    if (scriptType == 1) sendScriptTouchEvent(1, touch, event);
}

void Layer::onTouchEnded(Touch* touch, Event* event) {
    if (scriptType == 1) sendScriptTouchEvent(2, touch, event);
}

void Layer::onTouchCancelled(Touch* touch, Event* event) {
    if (scriptType == 1) sendScriptTouchEvent(3, touch, event);
}

void Layer::onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {
    if (scriptType == 1) sendScriptTouchesEvent(0, touches, event);
}

void Layer::onTouchesMoved(const std::vector<Touch*>& touches, Event* event) {
    if (scriptType == 1) sendScriptTouchesEvent(1, touches, event);
}

void Layer::onTouchesEnded(const std::vector<Touch*>& touches, Event* event) {
    if (scriptType == 1) sendScriptTouchesEvent(2, touches, event);
}

void Layer::onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {
    if (scriptType == 1) sendScriptTouchesEvent(3, touches, event);
}

void Layer::onAcceleration(Acceleration* acceleration, Event* event) {
    // Any nonzero scriptType sends this, unlike touches, which need type 1.
    if (scriptType == 0) return;
    LayerScriptData data{this, 0, acceleration, event};
    sendToScriptEngine(kAccelerometerEvent, &data);
}

// The base layer ignores key presses; only releases reach the script engine.
void Layer::onKeyPressed(EventKeyboard::KeyCode, Event*) {}

void Layer::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (scriptType == 0) return;
    // The key code travels in actionType, with no payload.
    LayerScriptData data{this, static_cast<int>(keyCode), nullptr, event};
    sendToScriptEngine(kKeypadEvent, &data);
}

bool Layer::sendScriptTouchEvent(int action, Touch* touch, Event* event) {
    // Repeats the callers' check, so a direct call from a subclass obeys the same rule.
    if (scriptType != 1) return false;
    LayerScriptData data{this, action, touch, event};
    return sendToScriptEngine(kTouchEvent, &data);
}

bool Layer::sendScriptTouchesEvent(int action, const std::vector<Touch*>& touches, Event* event) {
    if (scriptType != 1) return false;
    // Passes the vector's address, which stays valid only during the send.
    LayerScriptData data{this, action, &touches, event};
    return sendToScriptEngine(kTouchesEvent, &data);
}

}  // namespace ge
