#include "ModalLayer.h"

#include "Util.h"
#include "app/Director.h"
#include "content/Label.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "ui/Scale9Sprite.h"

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

ModalLayer* ModalLayer::showMessagePopup(ge::Node* parent, const std::string& title, const std::string& message) {
    ge::ui::Scale9Sprite* frame = ge::ui::Scale9Sprite::createWithSpriteFrameName("popup.png");
    ModalLayer* modal = ModalLayer::create();
    if (!parent || !frame || !modal) return nullptr;
    frame->setContentSize(ge::Size(300, 350));
    parent->addChild(modal);
    const ge::Size modalSize = modal->getContentSize();
    frame->setPosition(modalSize.width / 2, modalSize.height / 2);
    modal->addChild(frame);
    const ge::Size frameSize = frame->getContentSize();
    const std::string font = Util::getFontName("Helvetica-Bold");

    float titleY = frameSize.height - 50;
    float titleHeight = 0;
    if (ge::Label* titleLabel = ge::Label::createWithSystemFont(title, font, 15, ge::Size::ZERO,
                                                                ge::TextHAlignment::CENTER,
                                                                ge::TextVAlignment::CENTER)) {
        titleLabel->setTextColor(ge::Color4B::WHITE);
        titleLabel->setDimensions(frameSize.width - 10, 0);
        titleHeight = titleLabel->getContentSize().height;
        titleY = frameSize.height - titleHeight / 2 - 50;
        titleLabel->setPosition(frameSize.width / 2, titleY);
        frame->addChild(titleLabel);
    }
    const bool alone = title.empty();
    if (ge::Label* messageLabel = ge::Label::createWithSystemFont(
            message, font, 15, ge::Size::ZERO, alone ? ge::TextHAlignment::CENTER : ge::TextHAlignment::LEFT,
            ge::TextVAlignment::CENTER)) {
        messageLabel->setTextColor(ge::Color4B::WHITE);
        messageLabel->setDimensions(frameSize.width - 10, 0);
        float messageHeight = messageLabel->getContentSize().height;
        messageLabel->setPosition(frameSize.width / 2, alone ? frameSize.height / 2
                                                             : titleY - titleHeight / 2 - messageHeight / 2 - 30);
        frame->addChild(messageLabel);
    }
    modal->setCloseOnTouch(true);
    return modal;
}
