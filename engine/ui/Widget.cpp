/*
 * Implements the widget base. Touches arrive through a listener made in setTouchEnabled and must
 * pass onTouchBegan's enabled, visibility and clipping checks. They then drive the highlight state
 * and reach the callbacks under a retain, with each phase first offered to the widget parents
 * through interceptTouchEvent. Sizes and positions are kept both absolutely and as fractions of
 * the parent's content size; setContentSize, setPosition and updateSizeAndPosition keep the two in
 * step, and a size change cascades to widget children through onSizeChanged. Focus lives in one
 * static pointer shared by all widgets. Cloning makes the subclass's instance, copies properties,
 * then recurses into widget children.
 */
#include "ui/Widget.h"

#include "events/EventDispatcher.h"
#include "events/EventFocus.h"
#include "events/EventListenerTouchOneByOne.h"
#include "events/Touch.h"
#include "foundation/DirectorServices.h"
#include "ui/Layout.h"
#include "ui/LayoutComponent.h"

#include <new>

namespace ge::ui {

// The one widget holding focus across the whole program; set by onFocusChange and cleared by the
// destructor of that widget.
Widget* Widget::_focusedWidget = nullptr;

namespace {

// a / b per axis, 0 where the parent's dimension is not above 0.
float fraction(float value, float parent) {
    // Example: 50 in a parent dimension of 200 gives 0.25; a parent dimension of 0 gives 0 instead
    // of dividing by zero.
    return parent > 0 ? value / parent : 0.0f;
}

}  // namespace

Widget::Widget() = default;

Widget::~Widget() {
    // Removes and releases the touch listener, whose lambdas capture this, so the dispatcher
    // cannot call into a destroyed widget.
    setTouchEnabled(false);
    if (_focusedWidget == this) _focusedWidget = nullptr;
}

// On a failed init the object is deleted directly; delete on a null result of the nothrow new is
// harmless.
Widget* Widget::create() {
    auto* widget = new (std::nothrow) Widget();
    if (widget && widget->init()) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

bool Widget::init() {
    if (!ProtectedNode::init()) return false;
    // Subclasses build their renderers before the state hooks below run, so
    // onPressStateChangedToNormal can already style them.
    initRenderer();
    _bright = true;
    _brightStyle = BrightStyle::NORMAL;
    onPressStateChangedToNormal();
    // The default focus hook flips the focused flags; sendFocusChange calls it on both widgets.
    onFocusChanged = [this](Widget* losing, Widget* getting) { onFocusChange(losing, getting); };
    onNextFocusedWidget = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // _ignoreSize starts false, so this call does take effect and sets the content size to
    // getVirtualRendererSize().
    ignoreContentAdaptWithSize(true);
    return true;
}

std::string Widget::getDescription() const {
    return "Widget";
}

void Widget::setEnabled(bool enabled) {
    // Only stored; onTouchBegan reads it for this widget and for every ancestor widget it finds.
    _enabled = enabled;
}

void Widget::addEventListener(const EventCallback& callback) {
    _eventCallback = callback;
}

void Widget::addTouchEventListener(Ref* target, SEL_TouchEvent selector) {
    // The target is stored as a raw pointer with no retain here; it is called through the selector
    // in sendTouchEvent.
    _touchEventListener = target;
    _touchEventSelector = selector;
}

void Widget::setTouchEnabled(bool enabled) {
    // Repeated calls with the same value do nothing, so the listener is never created or released
    // twice.
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (_touchEnabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        // If no listener can be made, the flag is reverted, so isTouchEnabled() never reports true
        // without a listener.
        if (!_touchListener) {
            _touchEnabled = false;
            return;
        }
        // Held until touch is disabled or the widget is destroyed; the release below balances it.
        _touchListener->retain();
        // A touch this widget accepts in onTouchBegan is not offered to lower listeners.
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        // Without a dispatcher the listener is kept but never registered, so no touches arrive.
        if (EventDispatcher* dispatcher = getEventDispatcher()) {
            dispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
        }
    } else if (_touchListener) {
        if (EventDispatcher* dispatcher = getEventDispatcher()) dispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
}

// --- Touches ---

Widget* Widget::findAncestorWidget(Node* node) {
    // A plain node's parent is passed over: the search resumes at that parent's parent.
    while (node) {
        Node* parent = node->getParent();
        // Reaching the root without a widget ends the search with null.
        if (!parent) return nullptr;
        if (auto* widget = dynamic_cast<Widget*>(parent)) return widget;
        node = parent->getParent();
        if (!node) return nullptr;
    }
    return nullptr;
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    // Cleared first so a rejected touch never leaves an earlier hit recorded.
    _hitted = false;
    bool enabled = _enabled;
    // Enabled only if this widget and each ancestor widget found through findAncestorWidget is
    // enabled.
    for (Widget* ancestor = findAncestorWidget(this); enabled && ancestor; ancestor = findAncestorWidget(ancestor)) {
        enabled = ancestor->isEnabled();
    }
    bool visible = isVisible();
    // Visible only if this node and every node up to the root is visible.
    for (Node* node = getParent(); visible && node; node = node->getParent()) visible = node->isVisible();
    if (visible && enabled) {
        _touchBeganPosition = touch->getLocation();
        // A hit must lie inside this widget's own rectangle and inside each clipping layout above
        // it.
        _hitted = hitTest(_touchBeganPosition) && isInsideClippingAncestors(_touchBeganPosition);
    }
    // Returning false lets the dispatcher offer the touch elsewhere, and this widget then gets no
    // moved, ended or cancelled calls for it.
    if (!_hitted) return false;
    setHighlighted(true);
    Widget* parent = getWidgetParent();
    // The parent chain sees the phase before this widget's own callbacks run.
    if (_propagateTouchEvents && parent) parent->interceptTouchEvent(TouchEventType::BEGAN, this, touch);
    sendBeganEvent();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    _touchMovePosition = touch->getLocation();
    // Highlight follows the finger: dragging out of the rectangle unhighlights and dragging back
    // in highlights again. No clipping check is made here.
    setHighlighted(hitTest(_touchMovePosition));
    Widget* parent = getWidgetParent();
    if (_propagateTouchEvents && parent) parent->interceptTouchEvent(TouchEventType::MOVED, this, touch);
    sendMovedEvent();
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    _touchEndPosition = touch->getLocation();
    Widget* parent = getWidgetParent();
    if (_propagateTouchEvents && parent) parent->interceptTouchEvent(TouchEventType::ENDED, this, touch);
    // Read after the parent's intercept, so a parent that unhighlights the sender there turns this
    // release into a cancel.
    bool highlighted = _highlight;
    setHighlighted(false);
    // ENDED and the click callback fire only for a release inside the rectangle; a release
    // elsewhere sends CANCELED.
    if (highlighted) {
        releaseUpEvent();
    } else {
        cancelUpEvent();
    }
}

void Widget::onTouchCancelled(Touch*, Event*) {
    setHighlighted(false);
    // Unlike the other phases, a cancel is not offered to the parent chain.
    cancelUpEvent();
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    // The default only forwards upward with the original sender, so any widget above that
    // overrides this receives it.
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(event, sender, touch);
}

void Widget::sendTouchEvent(TouchEventType type) {
    // The std::function callback runs before the target's selector; either may be unset.
    if (_touchEventCallback) _touchEventCallback(this, type);
    if (_touchEventListener && _touchEventSelector) (_touchEventListener->*_touchEventSelector)(this, type);
}

void Widget::sendBeganEvent() {
    // A callback may drop the last other reference to this widget.
    retain();
    sendTouchEvent(TouchEventType::BEGAN);
    release();
}

void Widget::sendMovedEvent() {
    retain();
    sendTouchEvent(TouchEventType::MOVED);
    release();
}

void Widget::releaseUpEvent() {
    retain();
    sendTouchEvent(TouchEventType::ENDED);
    // The click callback runs after the ENDED touch callback, inside the same retain.
    if (_clickEventListener) _clickEventListener(this);
    release();
}

void Widget::cancelUpEvent() {
    retain();
    sendTouchEvent(TouchEventType::CANCELED);
    release();
}

void Widget::setHighlighted(bool highlighted) {
    // Unchanged values return early, so the press hooks never fire twice in a row for the same
    // state.
    if (highlighted == _highlight) return;
    _highlight = highlighted;
    if (!_bright) {
        // A widget that is not bright calls the disabled hook on every highlight change and leaves
        // _brightStyle as it is.
        onPressStateChangedToDisabled();
    } else if (_highlight) {
        // The style check keeps the pressed hook from repeating if the style is already HIGHLIGHT.
        if (_brightStyle != BrightStyle::HIGHLIGHT) {
            _brightStyle = BrightStyle::HIGHLIGHT;
            onPressStateChangedToPressed();
        }
    } else if (_brightStyle != BrightStyle::NORMAL) {
        _brightStyle = BrightStyle::NORMAL;
        onPressStateChangedToNormal();
    }
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    Vec2 point = convertToNodeSpace(worldPoint);
    // Edges count as inside. With content 100 x 40, the local point (100, 40) hits and (100.5, 0)
    // misses.
    return point.x >= 0 && point.y >= 0 && point.x <= _contentSize.width && point.y <= _contentSize.height;
}

bool Widget::isInsideClippingAncestors(const Vec2& worldPoint) {
    Widget* from = this;
    // Reset before the walk; set below only if some clipping layout lies above.
    from->_affectByClipping = false;
    for (;;) {
        Layout* clipping = nullptr;
        // Finds the nearest ancestor layout with clipping enabled. The walk stops at the first
        // parent that is not a widget.
        for (Widget* parent = from->getWidgetParent(); parent; parent = parent->getWidgetParent()) {
            auto* layout = dynamic_cast<Layout*>(parent);
            if (layout && layout->isClippingEnabled()) {
                clipping = layout;
                break;
            }
        }
        if (!clipping) return true;
        _affectByClipping = true;
        if (!clipping->hitTest(worldPoint)) return false;
        // Continues above that layout, so every clipping layout up the widget chain must contain
        // the point.
        from = clipping;
    }
}

Widget* Widget::getWidgetParent() {
    // Null both when there is no parent and when the parent is a plain node.
    return dynamic_cast<Widget*>(getParent());
}

// --- Size and position ---

void Widget::setSize(const Size& size) {
    setContentSize(size);
}

const Size& Widget::getSize() const {
    return getContentSize();
}

Node* Widget::getVirtualRenderer() {
    // The base widget draws nothing of its own; subclasses return the node that renders them.
    return this;
}

Size Widget::getVirtualRendererSize() const {
    return _contentSize;
}

void Widget::setContentSize(const Size& contentSize) {
    ProtectedNode::setContentSize(contentSize);
    // Records the requested size even when the content size is replaced on the next line.
    _customSize = contentSize;
    // When ignoring the requested size (and not unifying), the content size becomes the renderer's
    // own size.
    if (!_unifySize && _ignoreSize) _contentSize = getVirtualRendererSize();
    // The percentage is refreshed only while running. Example: a custom size of 50 x 20 in a
    // parent of 200 x 80 gives (0.25, 0.25); with no parent it gives (0, 0).
    if (!_usingLayoutComponent && _running) {
        Node* parent = getParent();
        Size parentSize = parent ? parent->getContentSize() : Size();
        _sizePercent =
            Vec2(fraction(_customSize.width, parentSize.width), fraction(_customSize.height, parentSize.height));
    }
    // Cascades the new size to the widget children.
    onSizeChanged();
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    // With unify size on, the ignore flag is left unchanged and the requested size is applied
    // again.
    if (_unifySize) {
        setContentSize(_customSize);
        return;
    }
    if (_ignoreSize == ignore) return;
    _ignoreSize = ignore;
    // Switching to ignore adopts the renderer's size; switching back restores the requested size.
    setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
}

void Widget::setSizePercent(const Vec2& percent) {
    // In layout-component mode the percent goes to the component, which applies it; _sizePercent
    // is not stored.
    if (_usingLayoutComponent) {
        LayoutComponent* component = getOrCreateLayoutComponent();
        if (!component) return;
        component->usePercentContentSize(true);
        component->setContentSizePercent(percent);
        component->applyLayout();
        return;
    }
    _sizePercent = percent;
    Size size = _customSize;
    if (_running) {
        Node* parent = getParent();
        Size parentSize = parent ? parent->getContentSize() : Size();
        // Example: percent (0.5, 0.25) in a running widget's parent of 200 x 80 gives 100 x 20.
        // When not running, the custom size is kept unchanged.
        size = Size(parentSize.width * percent.x, parentSize.height * percent.y);
    }
    setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
    // Set after setContentSize, which stored the renderer size as custom size while ignoring; this
    // keeps the requested size.
    _customSize = size;
}

void Widget::updateSizeAndPosition(const Size& parentSize) {
    if (_sizeType == SizeType::PERCENT) {
        // PERCENT sizing derives the size from the parent; ABSOLUTE keeps the custom size and
        // recomputes the fractions instead.
        Size size(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
        setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
        _customSize = size;
    } else {
        setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
        _sizePercent =
            Vec2(fraction(_customSize.width, parentSize.width), fraction(_customSize.height, parentSize.height));
    }
    Vec2 position = getPosition();
    if (_positionType == PositionType::PERCENT) {
        // Example: a position percent of (0.5, 0.5) in a 200 x 80 parent places the widget at
        // (100, 40).
        position = Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
    } else if (parentSize.width <= 0 || parentSize.height <= 0) {
        // A zero or negative parent dimension resets both fractions to 0, avoiding a division by
        // zero.
        _positionPercent = Vec2();
    } else {
        _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
    }
    setPosition(position);
}

void Widget::setPosition(const Vec2& position) {
    // Fractions are recomputed only while running, outside layout-component mode, and under a
    // widget parent.
    if (!_usingLayoutComponent && _running) {
        if (Widget* parent = getWidgetParent()) {
            const Size& parentSize = parent->getContentSize();
            if (parentSize.width <= 0 || parentSize.height <= 0) {
                _positionPercent = Vec2();
            } else {
                _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
            }
        }
    }
    ProtectedNode::setPosition(position);
}

void Widget::onSizeChanged() {
    if (_usingLayoutComponent) return;
    for (Node* child : _children) {
        // Only widget children are resized; plain node children keep their size.
        if (auto* widget = dynamic_cast<Widget*>(child)) widget->updateSizeAndPosition(_contentSize);
    }
}

void Widget::onEnter() {
    if (!_usingLayoutComponent) {
        Node* parent = getParent();
        // The widget is sized and placed against its parent's content size before the base enter
        // runs, and against a zero size when there is no parent.
        updateSizeAndPosition(parent ? parent->getContentSize() : Size());
    }
    ProtectedNode::onEnter();
}

void Widget::onExit() {
    // Stops the per-frame update before leaving the scene.
    unscheduleUpdate();
    ProtectedNode::onExit();
}

float Widget::getLeftBoundary() const {
    // Uses the unscaled, unrotated content size. Example: x 100, anchor 0.5 and width 40 give a
    // left edge of 80 and a right edge of 120.
    return getPosition().x - _anchorPoint.x * _contentSize.width;
}

float Widget::getBottomBoundary() const {
    return getPosition().y - _anchorPoint.y * _contentSize.height;
}

float Widget::getRightBoundary() const {
    return getLeftBoundary() + _contentSize.width;
}

float Widget::getTopBoundary() const {
    return getBottomBoundary() + _contentSize.height;
}

LayoutComponent* Widget::getOrCreateLayoutComponent() {
    if (auto* found = dynamic_cast<LayoutComponent*>(getComponent(LayoutComponent::COMPONENT_NAME))) return found;
    LayoutComponent* component = LayoutComponent::create();
    // Null when the new component cannot be added, and also when creation itself fails.
    if (component && !addComponent(component)) return nullptr;
    return component;
}

// --- Layout parameters ---

void Widget::setLayoutParameter(LayoutParameter* parameter) {
    if (!parameter) return;
    // Stored under its own type, and that type becomes the one getLayoutParameter() reads.
    _layoutParameterDictionary.insert(static_cast<int>(parameter->getLayoutType()), parameter);
    _layoutParameterType = parameter->getLayoutType();
}

LayoutParameter* Widget::getLayoutParameter() const {
    return getLayoutParameter(_layoutParameterType);
}

LayoutParameter* Widget::getLayoutParameter(LayoutParameter::Type type) const {
    return _layoutParameterDictionary.at(static_cast<int>(type));
}

// --- Flipping and scale: flips are kept as negative scales ---

void Widget::setScaleX(float scaleX) {
    // A flip is stored as a negated scale. Example: scale 2 with X flipped is stored as -2.
    ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Widget::getScaleX() const {
    float scale = ProtectedNode::getScaleX();
    // Negated back, so callers see the unflipped scale whatever the flip state.
    return _flippedX ? -scale : scale;
}

void Widget::setScaleY(float scaleY) {
    ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Widget::getScaleY() const {
    float scale = ProtectedNode::getScaleY();
    return _flippedY ? -scale : scale;
}

void Widget::setScale(float scale) {
    setScaleX(scale);
    setScaleY(scale);
    // Z has no flip and goes straight to the base.
    ProtectedNode::setScaleZ(scale);
}

void Widget::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

float Widget::getScale() const {
    // Reports only the X scale.
    return getScaleX();
}

void Widget::setFlippedX(bool flippedX) {
    // The unflipped scale is read before the flag changes, then stored again with the new sign.
    // Example: scale 2 becomes a stored -2 when flipping on.
    float scale = getScaleX();
    _flippedX = flippedX;
    setScaleX(scale);
}

void Widget::setFlippedY(bool flippedY) {
    float scale = getScaleY();
    _flippedY = flippedY;
    setScaleY(scale);
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Invisible widgets skip adaptRenderers as well as drawing.
    if (!_visible) return;
    // Lets subclasses fit their renderers to the current size just before drawing.
    adaptRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

// --- Focus ---

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    // A non-null result from the custom hook decides the next widget and sends the focus change
    // from this widget.
    if (onNextFocusedWidget && onNextFocusedWidget(direction)) {
        Widget* next = onNextFocusedWidget(direction);
        sendFocusChange(this, next);
        return next;
    }
    if (!_focused) {
        if (!current) return nullptr;
        // An unfocused widget hands focus straight to a non-layout current widget.
        if (!dynamic_cast<Layout*>(current)) return current;
    }
    // Otherwise the enclosing layout decides; without one, a current layout decides for itself.
    if (auto* parent = dynamic_cast<Layout*>(getParent())) return parent->findNextFocusedWidget(direction, current);
    if (!current) return nullptr;
    if (auto* layout = dynamic_cast<Layout*>(current)) return layout->findNextFocusedWidget(direction, current);
    return current;
}

void Widget::sendFocusChange(Widget* losing, Widget* getting) {
    // A losing widget that is not actually focused is replaced by the widget recorded as focused.
    if (losing && !losing->isFocused()) losing = _focusedWidget;
    if (losing == getting) return;
    // The getting widget's hook runs before the losing one's; then a focus event is dispatched if
    // a director exists.
    if (getting && getting->onFocusChanged) getting->onFocusChanged(losing, getting);
    if (losing && losing->onFocusChanged) losing->onFocusChanged(losing, getting);
    EventFocus event(losing, getting);
    if (DirectorServices* director = DirectorServices::getIfExists()) {
        if (EventDispatcher* dispatcher = director->getEventDispatcher()) dispatcher->dispatchEvent(&event);
    }
}

void Widget::onFocusChange(Widget* losing, Widget* getting) {
    if (losing) losing->setFocused(false);
    if (getting) {
        getting->setFocused(true);
        // The recorded focus changes only when some widget gets focus.
        _focusedWidget = getting;
    }
}

Widget* Widget::getCurrentFocusedWidget() {
    return _focusedWidget;
}

// --- Cloning ---

Widget* Widget::clone() {
    // The virtual factory makes the subclass's own type before its properties and children are
    // copied.
    Widget* copy = createCloneInstance();
    if (!copy) return nullptr;
    copy->copyProperties(this);
    copy->copyClonedWidgetChildren(this);
    return copy;
}

Widget* Widget::createCloneInstance() {
    return Widget::create();
}

void Widget::copyClonedWidgetChildren(Widget* model) {
    for (Node* child : model->getChildren()) {
        auto* widget = dynamic_cast<Widget*>(child);
        // Plain node children are not cloned, and a child whose clone cannot be made is skipped.
        if (!widget) continue;
        Widget* copy = widget->createCloneInstance();
        if (!copy) continue;
        copy->copyProperties(widget);
        copy->copyClonedWidgetChildren(widget);
        addChild(copy);
    }
}

void Widget::copyProperties(Widget* model) {
    if (!model) return;
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    _bright = model->_bright;
    if (_bright) {
        _brightStyle = BrightStyle::NORMAL;
        onPressStateChangedToNormal();
    } else {
        onPressStateChangedToDisabled();
    }
    // Creates a fresh touch listener for the copy when the model had touch enabled.
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    // Copied before setContentSize so the model's ignore rule applies to the size set next.
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->_contentSize);
    // Restored after setContentSize, which overwrote the custom size.
    _customSize = model->_customSize;
    _sizeType = model->_sizeType;
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    // Applied after the scales: setFlippedX reads the unflipped scale and stores it with the
    // model's sign.
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    // The callbacks and the raw listener target are shared with the model, not duplicated.
    _touchEventCallback = model->_touchEventCallback;
    _touchEventListener = model->_touchEventListener;
    _touchEventSelector = model->_touchEventSelector;
    _clickEventListener = model->_clickEventListener;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;
    // Subclass hook for their own state, run before the layout parameters are cloned.
    copySpecialProperties(model);
    for (const auto& entry : model->_layoutParameterDictionary) {
        if (LayoutParameter* copy = entry.second->clone()) setLayoutParameter(copy);
    }
    // The map's order is arbitrary: the clone reads the same kind of parameter as its model.
    _layoutParameterType = model->_layoutParameterType;
}

}  // namespace ge::ui
