#include "ModalLayer.h"

#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"

#include <new>

ModalLayer* ModalLayer::create() {
    auto* layer = new (std::nothrow) ModalLayer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

ModalLayer::~ModalLayer() = default;

bool ModalLayer::init() {
    if (!initWithColor(ge::Color4B(200, 120, 120, 0))) return false;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(ge::Vec2(0.5f, 0.5f));
    setLocalZOrder(999);

    auto* listener = ge::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](ge::Touch*, ge::Event*) {
        if (hideOnTouch) {
            setVisible(false);
        } else if (closeOnTouch) {
            // Kept alive until the frame ends: ending the layer now would take its
            // listener out of this very dispatch, and the touch would then reach
            // whatever lies behind.
            retain();
            autorelease();
            removeFromParentAndCleanup(true);
        }
        return true;
    };
    listener->onTouchEnded = [this](ge::Touch*, ge::Event*) { setVisible(true); };
    listener->onTouchCancelled = [](ge::Touch*, ge::Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

    const ge::Size& size = ge::Director::getInstance()->getWinSize();
    setContentSize(size);
    setPosition(size.width / 2, size.height / 2);

    hideOnTouch = false;
    closeOnTouch = false;
    return true;
}
