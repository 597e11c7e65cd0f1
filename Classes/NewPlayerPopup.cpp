#include "NewPlayerPopup.h"

#include "ModalLayer.h"
#include "Util.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"

namespace {

const ge::Size kButtonSize(100, 50);
constexpr float kCaptionSize = 15;
// The buttons' centre above the frame's bottom, and the space between them and
// the message.
constexpr float kButtonsY = 50;
constexpr float kButtonsGap = 20;
// The question at 15 points, 40 below the frame's top, and the message at 13, 20
// below it. A short message keeps the frame's usual height; a long place to keep
// the file at makes it taller.
const ModalLayer::TextFrameLayout kLayout{15, 13, 40, 20, kButtonsY + kButtonSize.height / 2 + kButtonsGap, 350};

ge::MenuItemSprite* button(const std::string& caption, const ge::MenuCallback& pressed) {
    return ge::MenuItemSprite::create(ModalLayer::buttonImage(caption, false, kButtonSize, kCaptionSize),
                                      ModalLayer::buttonImage(caption, true, kButtonSize, kCaptionSize), pressed);
}

}  // namespace

ModalLayer* NewPlayerPopup::show(ge::Node* parent, const std::string& keptAs, const std::function<void()>& confirmed,
                                 bool shut) {
    ModalLayer* modal = ModalLayer::create();
    if (!parent || !modal) return nullptr;
    std::string words = Util::getText(shut ? Util::kTextNewPlayerNoChange : Util::kTextNewPlayerLoses);
    const std::string place = shut ? "" : keptAs;
    if (!place.empty()) words += "\n\n" + Util::getText(Util::kTextNewPlayerKeeps);
    ge::Node* frame = modal->addTextFrame(Util::getText(Util::kTextNewPlayerQuestion), PopupMessage(words, place),
                                          ge::TextHAlignment::LEFT, kLayout);
    if (!frame) return nullptr;

    // Held by the buttons' callbacks: the layer outlives neither.
    ModalLayer* layer = modal;
    auto* yes = button(Util::getText(7), [layer, confirmed](ge::Ref*) {
        layer->close();
        if (confirmed) confirmed();
    });
    auto* no = button(Util::getText(8), [layer](ge::Ref*) { layer->close(); });
    if (ge::Menu* menu = ge::Menu::create(yes, no, nullptr)) {
        menu->alignItemsHorizontallyWithSpacing(20);
        menu->setPosition(ModalLayer::kFrameWidth / 2, kButtonsY);
        frame->addChild(menu);
    }
    parent->addChild(modal);
    return modal;
}
