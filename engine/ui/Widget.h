/*
 * Declares the widget base that concrete controls derive from. Subclasses plug in through the
 * protected virtual hooks: initRenderer and adaptRenderers for their drawing nodes, the
 * onPressStateChangedTo hooks for the visual states, releaseUpEvent and cancelUpEvent for touch
 * endings, and createCloneInstance with copySpecialProperties for cloning. Most public setters
 * just store a flag or value that Widget.cpp reads later, so their effect appears at the next
 * touch, size change, enter or visit. Fields shared by the sizing code (_customSize, _sizePercent,
 * _positionPercent, the ignore and unify flags) must stay consistent, which is why the .cpp writes
 * them in a fixed order.
 */
#pragma once

#include "foundation/Map.h"
#include "scenegraph/ProtectedNode.h"
#include "ui/LayoutParameter.h"
#include "ui/LayoutParameterProtocol.h"

#include <functional>
#include <string>

namespace ge {
class EventListenerTouchOneByOne;
class Event;
class Touch;
}  // namespace ge

namespace ge::ui {

class LayoutComponent;

// Base of the UI widgets: a node with enabled, bright and highlighted states, touch
// handling through a swallowing one-by-one listener whose hit test respects clipping
// layouts above it, sizes and positions kept as fractions of the parent, layout parameters
// for the layout managers, focus navigation, flipping and cloning of widget trees.
class Widget : public ProtectedNode, public LayoutParameterProtocol {
  public:
    enum class FocusDirection { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };
    enum class PositionType { ABSOLUTE = 0, PERCENT = 1 };
    enum class SizeType { ABSOLUTE = 0, PERCENT = 1 };
    enum class TouchEventType { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
    // NONE is the value before init, which sets NORMAL; HIGHLIGHT marks the pressed look.
    enum class BrightStyle { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };

    using TouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ClickCallback = std::function<void(Ref*)>;
    using EventCallback = std::function<void(Ref*, int)>;
    using SEL_TouchEvent = void (Ref::*)(Ref*, TouchEventType);

    static Widget* create();
    ~Widget() override;

    // A new widget of the same kind with the same properties and cloned widget children.
    Widget* clone();

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // Kept for subclasses; the widget itself never calls it.
    virtual void addEventListener(const EventCallback& callback);
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }
    virtual void setSize(const Size& size);
    virtual void setSizePercent(const Vec2& percent);
    virtual const Size& getSize() const;
    virtual bool hitTest(const Vec2& worldPoint) const;
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    LayoutParameter* getLayoutParameter() const override;
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    virtual Node* getVirtualRenderer();
    virtual Size getVirtualRendererSize() const;
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

    std::string getDescription() const override;
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override;
    void setScale(float scaleX, float scaleY) override;
    using Node::setPosition;
    void setPosition(const Vec2& position) override;
    void setContentSize(const Size& contentSize) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlight; }
    bool isBright() const { return _bright; }
    BrightStyle getBrightStyle() const { return _brightStyle; }
    Widget* getWidgetParent();
    static Widget* findAncestorWidget(Node* node);
    bool isInsideClippingAncestors(const Vec2& worldPoint);
    bool isAffectedByClipping() const { return _affectByClipping; }
    void updateSizeAndPosition(const Size& parentSize);
    LayoutComponent* getOrCreateLayoutComponent();
    float getLeftBoundary() const;
    float getBottomBoundary() const;
    float getRightBoundary() const;
    float getTopBoundary() const;
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter(LayoutParameter::Type type) const;
    void copyProperties(Widget* model);

    // Focus.
    bool isFocused() const { return _focused; }
    // Only sets the flag: it neither records the global focused widget nor sends a focus event.
    void setFocused(bool focused) { _focused = focused; }
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enabled) { _focusEnabled = enabled; }
    void sendFocusChange(Widget* losing, Widget* getting);
    static Widget* getCurrentFocusedWidget();
    void onFocusChange(Widget* losing, Widget* getting);
    // init installs onFocusChange here; a replacement that skips it leaves the focused flags
    // unchanged on focus moves.
    std::function<void(Widget*, Widget*)> onFocusChanged;
    // A non-null return overrides findNextFocusedWidget's navigation.
    std::function<Widget*(FocusDirection)> onNextFocusedWidget;

    // Callbacks and options.
    void addTouchEventListener(const TouchCallback& callback) { _touchEventCallback = callback; }
    void addTouchEventListener(Ref* target, SEL_TouchEvent selector);
    void addClickEventListener(const ClickCallback& callback) { _clickEventListener = callback; }
    // When off, touch phases are not offered to the parent chain through interceptTouchEvent.
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    // When on, the requested size always wins over the renderer size, and
    // ignoreContentAdaptWithSize stops changing its flag.
    void setUnifySizeEnabled(bool enabled) { _unifySize = enabled; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    // When on, the widget stops keeping its size and position fractions and leaves layout to its
    // component.
    void setLayoutComponentEnabled(bool enabled) { _usingLayoutComponent = enabled; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }
    // Takes effect at the next updateSizeAndPosition, on enter or when the parent's size changes.
    void setSizeType(SizeType type) { _sizeType = type; }
    SizeType getSizeType() const { return _sizeType; }
    void setPositionType(PositionType type) { _positionType = type; }
    PositionType getPositionType() const { return _positionType; }
    // Only stored; it places the widget at the next updateSizeAndPosition if the position type is
    // PERCENT.
    void setPositionPercent(const Vec2& percent) { _positionPercent = percent; }
    const Vec2& getPositionPercent() const { return _positionPercent; }
    const Vec2& getSizePercent() const { return _sizePercent; }
    const Size& getCustomSize() const { return _customSize; }
    // The touch's location when that phase last ran; the began position is updated only for an
    // enabled, visible widget.
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

  protected:
    Widget();

    virtual void onSizeChanged();
    virtual void initRenderer() {}
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    virtual void adaptRenderers() {}
    virtual Widget* createCloneInstance();
    virtual void copySpecialProperties(Widget* model) {}
    virtual void copyClonedWidgetChildren(Widget* model);

    void sendBeganEvent();
    void sendMovedEvent();
    // Runs the touch callback and the target's selector for the phase.
    void sendTouchEvent(TouchEventType type);

    // Set through setLayoutComponentEnabled; see that setter.
    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    // A widget that is not bright shows the disabled state and ignores highlight styling.
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    // Set by isInsideClippingAncestors when any clipping layout lies above this widget.
    bool _affectByClipping = false;
    // When true, the content size follows the renderer's size and _customSize keeps the requested
    // size.
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    // The size last requested, kept even when the content size follows the renderer.
    Size _customSize;
    // Content size as fractions of the parent's, for example (0.25, 0.25) for 50 x 20 in 200 x 80.
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    // Whether the last began touch passed the hit and clipping tests.
    bool _hitted = false;
    // Retained while touch is enabled and null otherwise.
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    // One parameter per layout type, keyed by the type's integer value.
    Map<int, LayoutParameter*> _layoutParameterDictionary;
    LayoutParameter::Type _layoutParameterType = LayoutParameter::Type::NONE;
    bool _focused = false;
    bool _focusEnabled = true;
    // Not retained; paired with _touchEventSelector and used only when both are set.
    Ref* _touchEventListener = nullptr;
    SEL_TouchEvent _touchEventSelector = nullptr;
    TouchCallback _touchEventCallback;
    ClickCallback _clickEventListener;
    EventCallback _eventCallback;

    static Widget* _focusedWidget;
};

}  // namespace ge::ui
