#include "NewPlayerPopup.h"

#include "ModalLayer.h"
#include "Util.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "ui/Scale9Sprite.h"

namespace {

constexpr float kHeight = 350;
const ge::Size kButtonSize(100, 50);
constexpr float kCaptionSize = 15;

ge::MenuItemSprite* button(const std::string& caption, const ge::MenuCallback& pressed) {
    return ge::MenuItemSprite::create(ModalLayer::buttonImage(caption, false, kButtonSize, kCaptionSize),
                                      ModalLayer::buttonImage(caption, true, kButtonSize, kCaptionSize), pressed);
}

}  // namespace

ModalLayer* NewPlayerPopup::show(ge::Node* parent, const std::string& keptAs, const std::function<void()>& confirmed) {
    ge::ui::Scale9Sprite* frame = ge::ui::Scale9Sprite::createWithSpriteFrameName("popup.png");
    ModalLayer* modal = ModalLayer::create();
    if (!parent || !frame || !modal) return nullptr;
    frame->setContentSize(ge::Size(ModalLayer::kFrameWidth, kHeight));
    const ge::Size modalSize = modal->getContentSize();
    frame->setPosition(modalSize.width / 2, modalSize.height / 2);
    modal->addChild(frame);

    float below = kHeight - 40;
    if (ge::Label* title =
            ModalLayer::popupText(Util::getText(Util::kTextNewPlayerQuestion), 15, ge::TextHAlignment::CENTER)) {
        const float height = title->getContentSize().height;
        title->setPosition(ModalLayer::kFrameWidth / 2, below - height / 2);
        frame->addChild(title);
        below -= height + 20;
    }
    std::string words = Util::getText(Util::kTextNewPlayerLoses);
    if (!keptAs.empty()) words += "\n\n" + Util::getText(Util::kTextNewPlayerKeeps) + "\n" + keptAs;
    if (ge::Label* message = ModalLayer::popupText(words, 13, ge::TextHAlignment::LEFT)) {
        message->setPosition(ModalLayer::kFrameWidth / 2, below - message->getContentSize().height / 2);
        frame->addChild(message);
    }

    // Held by the buttons' callbacks: the layer outlives neither.
    ModalLayer* layer = modal;
    auto* yes = button(Util::getText(7), [layer, confirmed](ge::Ref*) {
        layer->close();
        if (confirmed) confirmed();
    });
    auto* no = button(Util::getText(8), [layer](ge::Ref*) { layer->close(); });
    if (ge::Menu* menu = ge::Menu::create(yes, no, nullptr)) {
        menu->alignItemsHorizontallyWithSpacing(20);
        menu->setPosition(ModalLayer::kFrameWidth / 2, 50);
        frame->addChild(menu);
    }
    parent->addChild(modal);
    return modal;
}
