#include "NewPlayerPopup.h"

#include "ModalLayer.h"
#include "Util.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "ui/Scale9Sprite.h"

namespace {

constexpr float kWidth = 300;
constexpr float kHeight = 350;

ge::Label* text(const std::string& words, float size, ge::TextHAlignment alignment) {
    ge::Label* label = ge::Label::createWithSystemFont(words, Util::getFontName("Helvetica-Bold"), size, ge::Size::ZERO,
                                                       alignment, ge::TextVAlignment::CENTER);
    if (!label) return nullptr;
    label->setTextColor(ge::Color4B::WHITE);
    label->setDimensions(kWidth - 2 * ModalLayer::kTextMargin, 0);
    return label;
}

ge::Node* buttonImage(const std::string& caption, bool pressed) {
    ge::Node* image = ge::ui::Scale9Sprite::createWithSpriteFrameName("button.png");
    if (!image) image = ge::Node::create();
    image->setContentSize(ge::Size(100, 50));
    if (pressed) image->setColor(ge::Color3B(100, 100, 100));
    if (ge::Label* label = ge::Label::createWithSystemFont(caption, Util::getFontName("Helvetica-Bold"), 15)) {
        label->setTextColor(ge::Color4B::WHITE);
        label->setPosition(50, 25);
        image->addChild(label);
    }
    return image;
}

}  // namespace

ModalLayer* NewPlayerPopup::show(ge::Node* parent, const std::string& keptAs, const std::function<void()>& confirmed) {
    ge::ui::Scale9Sprite* frame = ge::ui::Scale9Sprite::createWithSpriteFrameName("popup.png");
    ModalLayer* modal = ModalLayer::create();
    if (!parent || !frame || !modal) return nullptr;
    frame->setContentSize(ge::Size(kWidth, kHeight));
    const ge::Size modalSize = modal->getContentSize();
    frame->setPosition(modalSize.width / 2, modalSize.height / 2);
    modal->addChild(frame);

    float below = kHeight - 40;
    if (ge::Label* title = text(Util::getText(Util::kTextNewPlayerQuestion), 15, ge::TextHAlignment::CENTER)) {
        const float height = title->getContentSize().height;
        title->setPosition(kWidth / 2, below - height / 2);
        frame->addChild(title);
        below -= height + 20;
    }
    std::string words = Util::getText(Util::kTextNewPlayerLoses);
    if (!keptAs.empty()) words += "\n\n" + Util::getText(Util::kTextNewPlayerKeeps) + "\n" + keptAs;
    if (ge::Label* message = text(words, 13, ge::TextHAlignment::LEFT)) {
        message->setPosition(kWidth / 2, below - message->getContentSize().height / 2);
        frame->addChild(message);
    }

    // Held by the buttons' callbacks: the layer outlives neither.
    ModalLayer* layer = modal;
    auto* yes = ge::MenuItemSprite::create(buttonImage(Util::getText(7), false), buttonImage(Util::getText(7), true),
                                           [layer, confirmed](ge::Ref*) {
                                               layer->retain();
                                               layer->autorelease();
                                               layer->removeFromParentAndCleanup(true);
                                               if (confirmed) confirmed();
                                           });
    auto* no = ge::MenuItemSprite::create(buttonImage(Util::getText(8), false), buttonImage(Util::getText(8), true),
                                          [layer](ge::Ref*) {
                                              layer->retain();
                                              layer->autorelease();
                                              layer->removeFromParentAndCleanup(true);
                                          });
    if (ge::Menu* menu = ge::Menu::create(yes, no, nullptr)) {
        menu->alignItemsHorizontallyWithSpacing(20);
        menu->setPosition(kWidth / 2, 50);
        frame->addChild(menu);
    }
    parent->addChild(modal);
    return modal;
}
