/*
 * Helpers shared by screens: sound effects that play only when the sound-effect setting is on,
 * sheet-frame sprites that fall back to an empty sprite when a frame is missing, buttons built
 * from those sprites with a greyed pressed look, a "%d" substitution that avoids printf, and the
 * coin wallet display. The wallet places its icon, sign and count left to right, each from the
 * position of the one before it.
 */
#include "ScreenParts.h"

#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "content/SpriteFrameCache.h"
#include "foundation/Log.h"
#include "foundation/String.h"

namespace screen {

void playSe(const char* file) {
    if (Util::isSe()) gesound::SimpleAudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

void playButtonSound() {
    playSe("button.mp3");
}

ge::Sprite* frameSprite(const std::string& frameName) {
    // The cache is checked first, so a missing frame is logged and replaced by an empty sprite
    // rather than left to the create call.
    if (ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName)) {
        if (ge::Sprite* sprite = ge::Sprite::createWithSpriteFrameName(frameName)) return sprite;
    }
    ge::log("screen: frame %s is missing", frameName.c_str());
    return ge::Sprite::create();
}

ge::Sprite* tintedFrameSprite(const std::string& frameName) {
    ge::Sprite* sprite = frameSprite(frameName);
    sprite->setColor(ge::Color3B(100, 100, 100));
    return sprite;
}

ge::MenuItemSprite* frameButton(const std::string& frameName, const ge::MenuCallback& callback) {
    return ge::MenuItemSprite::create(frameSprite(frameName), tintedFrameSprite(frameName), callback);
}

std::string formatNumber(const std::string& format, int number) {
    std::string text = format;
    // Only the first "%d" is replaced: "Stage %d" with 5 gives "Stage 5", and "%d of %d" with 2
    // gives "2 of %d". A format without "%d" comes back unchanged.
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
    return text;
}

ge::Label* addCoinDisplay(ge::Node* parent, float offset, int signTag, int countTag) {
    const ge::Size& parentSize = parent->getContentSize();
    ge::Sprite* icon = frameSprite("gameicon_gold.png");
    const ge::Size iconSize = icon->getContentSize();
    // The icon's centre sits 1 point in from the parent's left edge plus half its width, one full
    // icon height plus offset below the parent's top.
    icon->setPosition(iconSize.width / 2 + 1, parentSize.height - iconSize.height - offset);
    parent->addChild(icon, 0);

    ge::Label* sign = ge::Label::createWithTTF("X", "fonts/Impact.ttf", 12);
    if (!sign) {
        ge::log("screen: coin display: fonts/Impact.ttf did not load");
        return nullptr;
    }
    sign->setTextColor(ge::Color4B::BLACK);
    const float signWidth = sign->getContentSize().width;
    // The sign's left edge is 5 points past the icon's right edge, on the same line.
    sign->setPosition(icon->getPositionX() + iconSize.width / 2 + signWidth / 2 + 5, icon->getPositionY());
    parent->addChild(sign, 0, signTag);

    ge::Label* count = ge::Label::createWithTTF(ge::formatString("%d", Util::getCoin()), "fonts/Impact.ttf", 19);
    // When this fails, the icon and the sign stay added with no count.
    if (!count) return nullptr;
    count->setTextColor(ge::Color4B::BLACK);
    // The count box is ten sign-widths wide and right-aligned, so longer numbers grow leftward.
    // With a sign 8 wide, the box is 80 wide and its centre is 41 past the sign's centre plus 4.
    count->setContentSize(ge::Size(10 * signWidth, count->getContentSize().height));
    count->setAlignment(ge::TextHAlignment::RIGHT, count->getVerticalAlignment());
    count->setPosition(sign->getPositionX() + signWidth / 2 + count->getContentSize().width / 2 + 1,
                       icon->getPositionY());
    parent->addChild(count, 0, countTag);
    return count;
}

}  // namespace screen
