#include "ModalLayer.h"

#include "Util.h"
#include "app/Director.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "ui/Scale9Sprite.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

namespace {

constexpr float kMessageFrameHeight = 350;
constexpr float kTextSize = 15;
// The alert's frame, from the top: space above the title, between the title and
// the message, between the message and the button, and below the button.
constexpr float kAlertTop = 24;
constexpr float kAlertTitleGap = 12;
constexpr float kAlertButtonGap = 20;
constexpr float kAlertBottom = 18;
constexpr float kButtonWidth = 100;
constexpr float kButtonHeight = 44;
constexpr float kButtonTextSize = 17;
// The smallest text a long popup shrinks to, and what it leaves of the window
// above and below its frame.
constexpr float kSmallestPopupTextSize = 10;
constexpr float kWindowMargin = 20;

// What stands where a message was shortened.
const char* const kEllipsis = "\u2026";

float heightOf(const ge::Node* node) {
    return node ? node->getContentSize().height : 0;
}

// Marks drawn on the character before them (combining accents, Thai vowel and
// tone marks, the vowel and final jamo of Hangul).
bool isMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) ||
           (c >= 0x0E47 && c <= 0x0E4E) || (c >= 0x1160 && c <= 0x11FF);
}

// Where each character of the UTF-8 text starts, then the text's end: a text is
// only ever cut between two characters, and never between one and its marks.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t j = 1; j < length && i + j < text.size(); ++j) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        }
        if (starts.empty() || !isMark(c)) starts.push_back(i);
        i += length;
    }
    starts.push_back(text.size());
    return starts;
}

// The place with only `kept` of its characters, the first ones and the last ones
// around an ellipsis; the end, where a path has its file's name, keeps the larger half.
std::string cutInTheMiddle(const std::string& place, const std::vector<size_t>& starts, size_t kept) {
    const size_t characters = starts.size() - 1;
    const size_t head = kept / 2;
    const size_t tail = kept - head;
    return place.substr(0, starts[head]) + kEllipsis + place.substr(starts[characters - tail]);
}

// The text's first `kept` characters and an ellipsis.
std::string cutAtTheEnd(const std::string& text, const std::vector<size_t>& starts, size_t kept) {
    return text.substr(0, starts[kept]) + kEllipsis;
}

// The label of the longest of the texts cut(0) to cut(most), a text keeping that
// many characters, that fits as `fitting` says (its label, or null when it does
// not fit); null when not even cut(0) does. Longer texts take no less room.
ge::Label* longestThatFits(size_t most, const std::function<std::string(size_t)>& cut,
                           const std::function<ge::Label*(const std::string&)>& fitting) {
    ge::Label* best = nullptr;
    size_t low = 0;
    size_t high = most;
    while (low <= high) {
        const size_t middle = low + (high - low) / 2;
        if (ge::Label* label = fitting(cut(middle))) {
            best = label;
            low = middle + 1;
        } else if (middle == 0) {
            break;
        } else {
            high = middle - 1;
        }
    }
    return best;
}

}  // namespace

ge::Label* ModalLayer::popupText(const std::string& text, float size, ge::TextHAlignment align) {
    ge::Label* label = ge::Label::createWithSystemFont(text, Util::getFontName("Helvetica-Bold"), size, ge::Size::ZERO,
                                                       align, ge::TextVAlignment::CENTER);
    if (!label) return nullptr;
    label->setTextColor(ge::Color4B::WHITE);
    label->setDimensions(kFrameWidth - 2 * kTextMargin, 0);
    return label;
}

ge::Node* ModalLayer::buttonImage(const std::string& caption, bool pressed, const ge::Size& size, float captionSize) {
    ge::ui::Scale9Sprite* frame = ge::ui::Scale9Sprite::createWithSpriteFrameName("button.png");
    ge::Node* image = frame ? static_cast<ge::Node*>(frame) : ge::Node::create();
    image->setContentSize(size);
    if (frame && pressed) frame->setColor(ge::Color3B(100, 100, 100));
    if (ge::Label* label =
            ge::Label::createWithSystemFont(caption, Util::getFontName("Helvetica-Bold"), captionSize, ge::Size::ZERO,
                                            ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER)) {
        label->setTextColor(ge::Color4B::WHITE);
        label->setPosition(size.width / 2, size.height / 2);
        image->addChild(label);
    }
    return image;
}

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
            close();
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

void ModalLayer::close() {
    // Ending the layer now would take its listeners out of the very dispatch that
    // closes it, and the touch would then reach whatever lies behind.
    retain();
    autorelease();
    removeFromParentAndCleanup(true);
}

ModalLayer* ModalLayer::showMessagePopup(ge::Node* parent, const std::string& title, const std::string& message) {
    ge::ui::Scale9Sprite* frame = ge::ui::Scale9Sprite::createWithSpriteFrameName("popup.png");
    ModalLayer* modal = ModalLayer::create();
    if (!parent || !frame || !modal) return nullptr;
    frame->setContentSize(ge::Size(kFrameWidth, kMessageFrameHeight));
    parent->addChild(modal);
    const ge::Size modalSize = modal->getContentSize();
    frame->setPosition(modalSize.width / 2, modalSize.height / 2);
    modal->addChild(frame);
    const ge::Size frameSize = frame->getContentSize();

    float titleY = frameSize.height - 50;
    float titleHeight = 0;
    if (ge::Label* titleLabel = popupText(title, kTextSize, ge::TextHAlignment::CENTER)) {
        titleHeight = titleLabel->getContentSize().height;
        titleY = frameSize.height - titleHeight / 2 - 50;
        titleLabel->setPosition(frameSize.width / 2, titleY);
        frame->addChild(titleLabel);
    }
    const bool alone = title.empty();
    if (ge::Label* messageLabel =
            popupText(message, kTextSize, alone ? ge::TextHAlignment::CENTER : ge::TextHAlignment::LEFT)) {
        float messageHeight = messageLabel->getContentSize().height;
        messageLabel->setPosition(frameSize.width / 2,
                                  alone ? frameSize.height / 2 : titleY - titleHeight / 2 - messageHeight / 2 - 30);
        frame->addChild(messageLabel);
    }
    modal->setCloseOnTouch(true);
    return modal;
}

ModalLayer* ModalLayer::showAlertPopup(ge::Node* parent, const std::string& title, const PopupMessage& message,
                                       const std::string& button) {
    ModalLayer* modal = ModalLayer::create();
    if (!parent || !modal) return nullptr;
    const ge::TextHAlignment align = title.empty() ? ge::TextHAlignment::CENTER : ge::TextHAlignment::LEFT;
    const TextFrameLayout layout{
        kTextSize, kTextSize, kAlertTop, kAlertTitleGap, kAlertButtonGap + kButtonHeight + kAlertBottom, 0};
    ge::Node* frame = modal->addTextFrame(title, message, align, layout);
    if (!frame) return nullptr;
    parent->addChild(modal, kAlertZOrder);

    const ge::Size buttonSize(kButtonWidth, kButtonHeight);
    auto* item = ge::MenuItemSprite::create(buttonImage(button, false, buttonSize, kButtonTextSize),
                                            buttonImage(button, true, buttonSize, kButtonTextSize),
                                            [modal](ge::Ref*) { modal->close(); });
    if (ge::Menu* menu = item ? ge::Menu::create(item, nullptr) : nullptr) {
        menu->setPosition(kFrameWidth / 2, kAlertBottom + kButtonHeight / 2);
        frame->addChild(menu);
    } else {
        // No button could be made: a tap must still close the alert.
        modal->setCloseOnTouch(true);
    }
    return modal;
}

ge::Node* ModalLayer::addTextFrame(const std::string& title, const PopupMessage& message, ge::TextHAlignment align,
                                   const TextFrameLayout& layout) {
    ge::ui::Scale9Sprite* frame = ge::ui::Scale9Sprite::createWithSpriteFrameName("popup.png");
    if (!frame) return nullptr;
    const ge::Size window = getContentSize();
    const float room = window.height - 2 * kWindowMargin;
    const auto frameHeight = [&layout](const ge::Label* titleLabel, const ge::Label* messageLabel) {
        const float gap = titleLabel && messageLabel ? layout.titleGap : 0;
        return std::max(layout.leastHeight,
                        layout.top + heightOf(titleLabel) + gap + heightOf(messageLabel) + layout.below);
    };

    // The text shrinks, a point at a time, until the frame fits in the window.
    const std::string whole = message.text();
    const float smallest = std::min(layout.titleSize, layout.messageSize);
    float less = 0;
    ge::Label* titleLabel = nullptr;
    ge::Label* messageLabel = nullptr;
    float height = 0;
    for (;; less += 1) {
        titleLabel = title.empty() ? nullptr : popupText(title, layout.titleSize - less, ge::TextHAlignment::CENTER);
        messageLabel = whole.empty() ? nullptr : popupText(whole, layout.messageSize - less, align);
        height = frameHeight(titleLabel, messageLabel);
        if (height <= room || smallest - less <= kSmallestPopupTextSize) break;
    }
    if (height > room && messageLabel) {
        // Too tall even at the smallest text (a place of a thousand characters or
        // so): the message is shortened, as little as lets the title, the message
        // and the buttons stand in the window. The place loses its middle; only
        // where the words alone are too long do they lose their end.
        const auto fitting = [&](const std::string& text) -> ge::Label* {
            ge::Label* label = popupText(text, layout.messageSize - less, align);
            return label && frameHeight(titleLabel, label) <= room ? label : nullptr;
        };
        ge::Label* shortened = nullptr;
        if (!message.place.empty()) {
            const std::vector<size_t> starts = characterStarts(message.place);
            shortened = longestThatFits(
                starts.size() - 2,
                [&](size_t kept) { return message.words + "\n" + cutInTheMiddle(message.place, starts, kept); },
                fitting);
        }
        if (!shortened) {
            const std::vector<size_t> starts = characterStarts(message.words);
            shortened = longestThatFits(
                starts.size() - 1, [&](size_t kept) { return cutAtTheEnd(message.words, starts, kept); }, fitting);
        }
        if (shortened) {
            messageLabel = shortened;
            height = frameHeight(titleLabel, messageLabel);
        }
    }
    frame->setContentSize(ge::Size(kFrameWidth, height));
    frame->setPosition(window.width / 2, window.height / 2);
    addChild(frame);

    float top = height - layout.top;
    if (titleLabel) {
        titleLabel->setPosition(kFrameWidth / 2, top - heightOf(titleLabel) / 2);
        frame->addChild(titleLabel);
        top -= heightOf(titleLabel) + layout.titleGap;
    }
    if (messageLabel) {
        messageLabel->setPosition(kFrameWidth / 2, top - heightOf(messageLabel) / 2);
        frame->addChild(messageLabel);
    }
    return frame;
}
