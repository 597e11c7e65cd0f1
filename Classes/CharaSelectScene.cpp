/*
 * Runs the character selection screen: two carousels, upper and lower, each showing five of
 * fifteen characters with the selected one in the middle. Every character node is tagged with its
 * carousel's base tag plus its character number. shownTags keeps the five on-screen tags per
 * carousel, upper in entries 0 to 4 and lower in 5 to 9. An arrow calls slide, which shifts those
 * tags, animates the nodes, makes the incoming character and saves an owned centre as the
 * selection; moving blocks further slides until the newcomer arrives. An unowned centre offers a
 * price button that leads to the buy popup and finishPurchase.
 */
#include "CharaSelectScene.h"

#include "GachaScene.h"
#include "ModalLayer.h"
#include "Player.h"
#include "ScreenParts.h"
#include "ScreenSetup.h"
#include "StageSelectScene.h"
#include "Util.h"
#include "actions/CallFunc.h"
#include "actions/CallFuncN.h"
#include "actions/DelayTime.h"
#include "actions/FadeIn.h"
#include "actions/MoveBy.h"
#include "actions/MoveTo.h"
#include "actions/RotateTo.h"
#include "actions/Sequence.h"
#include "actions/Spawn.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/Log.h"
#include "events/Touch.h"
#include "foundation/String.h"
#include "scenegraph/Scene.h"
#include "app/TransitionFade.h"
#include "ui/Scale9Sprite.h"

#include <new>


namespace {

// Tint for characters the player does not own; owned ones are drawn white.
const ge::Color3B kGrey(100, 100, 100);
const char* const kImpact = "fonts/Impact.ttf";

using screen::playSe;

}  // namespace

// One carousel's nodes and numbers.
struct CharaSelectScene::Side {
    // The carousel layer under the background; null when either one is missing.
    ge::Node* layer;
    // Added to a character number to make its node tag, and subtracted from a tag to get the
    // number back.
    int base;
    // Tags of this carousel's price menu and name label, both children of the background.
    int priceTag;
    int labelTag;
    // Points into the scene's shownTags, so writes through it change the carousel's state.
    int* shown;  // five entries
};

ge::Scene* CharaSelectScene::createScene() { return ScreenSetup::sceneWith(create()); }

CharaSelectScene* CharaSelectScene::create() {
    return ScreenSetup::initialised(new (std::nothrow) CharaSelectScene());
}

CharaSelectScene::~CharaSelectScene() = default;

CharaSelectScene::Side CharaSelectScene::side(bool isUpper) {
    ge::Node* bg = getChildByTag(kTagBg);
    ge::Node* layer = bg ? bg->getChildByTag(isUpper ? kTagUpperLayer : kTagLowerLayer) : nullptr;
    return isUpper ? Side{layer, kTagUpperBase, kTagUpperPrice, kTagUpperName, shownTags}
                   : Side{layer, kTagLowerBase, kTagLowerPrice, kTagLowerName, shownTags + 5};
}

int CharaSelectScene::tagAt(bool isUpper, int position) const {
    const std::vector<int>& tags = isUpper ? upperTags : lowerTags;
    // Wraps any position, negative ones included, into 0 to 14: -2 gives 13 and 16 gives 1.
    return tags[static_cast<size_t>(((position % 15) + 15) % 15)];
}

// Centre characters are full size and side ones half size. The two carousels use mirrored heights:
// upper centre at h/2 and sides at h/4, lower centre at h/4 - 5 and sides at h/2 - 5. Only the
// centre is told to start running.
void CharaSelectScene::styleChara(ge::Node* chara, bool isUpper, bool centre, bool owned) {
    const float h = chara->getContentSize().height;
    chara->setColor(owned ? ge::Color3B::WHITE : kGrey);
    chara->setScale(centre ? 1.0f : 0.5f);
    float y;
    if (isUpper) {
        y = centre ? h / 2 : h / 4;
    } else {
        y = centre ? h / 4 - 5 : h / 2 - 5;
    }
    chara->setPositionY(y);
    if (centre) {
        if (auto* player = dynamic_cast<Player*>(chara)) player->startRunAnimation();
    }
}

bool CharaSelectScene::init() {
    if (!initWithColor(ScreenSetup::kSky)) return false;
    upperNo = Util::getUpperNo();
    lowerNo = Util::getLowerNo();

    const ge::Size win = ge::Director::getInstance()->getWinSize();
    const float W = win.width;
    const float H = win.height;

    ge::Sprite* bg = ScreenSetup::addBackground(this, kTagBg, "chara select");
    // Without the background nothing else is built, but the scene still counts as made.
    if (!bg) return true;
    const ge::Size B = bg->getContentSize();
    // How far the background reaches beyond the window. Half of it, o, is the margin at top and
    // bottom that the wallet, title and bottom menu are shifted by.
    extraHeight = B.height - H;
    const float o = extraHeight / 2;
    ScreenSetup::addWallet(bg, o, kTagCoin);

    // Title bar.
    if (ge::Sprite* bar = ge::Sprite::createWithSpriteFrameName("titlebar.png")) {
        const ge::Size barSize = bar->getContentSize();
        bar->setPosition(B.width / 2, B.height - 1.5f * barSize.height - o);
        bg->addChild(bar);
        if (ge::Label* title = ge::Label::createWithTTF("CHARACTOR SELECT", kImpact, 20, ge::Size::ZERO,
                                                        ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER)) {
            title->setPosition(barSize.width / 2, barSize.height / 2);
            bar->addChild(title);
        }
    }

    // Carousel order: the characters of stages 1 to 10, then the five extra ones.
    upperTags.clear();
    lowerTags.clear();
    // Fifteen carousel positions, 0 to 14, each mapped to its character number and node tag.
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 101, 102, 103, 104, 105}) {
        const int no = Util::getStageFileNo(i);
        upperTags.push_back(kTagUpperBase + no);
        lowerTags.push_back(kTagLowerBase + no);
    }
    // The inverse of that order: an extra character above 100 sits at its number minus 91 (101 at
    // 10, 105 at 14), and a stage character at its stage index minus one. The five slots take the
    // positions from two below to two above the selection, so a selection at 0 shows 13, 14, 0, 1
    // and 2.
    auto positionOf = [](int chara) { return chara > 100 ? chara - 91 : Util::getStageIndex(chara) - 1; };
    for (int k = 0; k < 5; ++k) {
        shownTags[k] = tagAt(true, positionOf(upperNo) + k - 2);
        shownTags[5 + k] = tagAt(false, positionOf(lowerNo) + k - 2);
    }

    const ge::Size layerSize(W - 60, 50);
    auto carousel = [&](float y, int z, int tag) {
        // Fully transparent, and anchored at its centre so that the y given is the carousel's
        // middle line.
        ge::LayerColor* layer = ge::LayerColor::create(ge::Color4B(255, 0, 0, 0));
        layer->setIgnoreAnchorPointForPosition(false);
        layer->setAnchorPoint(ge::Vec2(0.5f, 0.5f));
        layer->setContentSize(layerSize);
        layer->setPosition(B.width / 2, y);
        bg->addChild(layer, z, tag);
        return layer;
    };
    auto nameLabel = [&](int chara, bool isUpper) {
        const std::string text = Util::hasChara(chara, isUpper) ? Util::getCharaName(chara, isUpper) : "?????";
        ge::Label* label =
            ge::Label::createWithSystemFont(text, Util::getFontName("Helvetica-Bold"), Util::getFontSize(17),
                                            ge::Size::ZERO, ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER);
        label->setDimensions(W, 0);
        return label;
    };
    auto fillCarousel = [&](ge::Node* layer, bool isUpper) {
        const int* tags = isUpper ? shownTags : shownTags + 5;
        const int base = isUpper ? kTagUpperBase : kTagLowerBase;
        for (int k = 0; k < 5; ++k) {
            const int no = tags[k] - base;
            Player* chara = Player::create(no, isUpper, true);
            if (!chara) continue;
            // Slots are 50 apart around the layer's middle, truncated to whole points. A 320-wide
            // window gives a 260-wide layer and x values of 30, 80, 130, 180 and 230.
            const int slotX = static_cast<int>(layerSize.width / 2 + (k - 2) * 50);
            chara->setPositionX(static_cast<float>(slotX));
            styleChara(chara, isUpper, k == 2, Util::hasChara(no, isUpper));
            layer->addChild(chara, 0, tags[k]);
        }
    };

    ge::LayerColor* upperLayer = carousel(B.height / 2 + 25, 1, kTagUpperLayer);
    ge::Label* upperName = nameLabel(upperNo, true);
    upperName->setPosition(W / 2, upperLayer->getPositionY() + 25 + 2 * upperName->getContentSize().height);
    bg->addChild(upperName, 2, kTagUpperName);
    fillCarousel(upperLayer, true);

    // Zero when the tile frame is missing, which brings the lower carousel up to 25 below the
    // middle.
    float tileHeight = 0;
    if (ge::Sprite* tile = ge::Sprite::createWithSpriteFrameName("tile01_1.png")) {
        tileHeight = tile->getContentSize().height;
    }
    ge::LayerColor* lowerLayer = carousel(B.height / 2 - tileHeight - 25, 2, kTagLowerLayer);
    ge::Label* lowerName = nameLabel(lowerNo, false);
    lowerName->setPosition(W / 2, lowerLayer->getPositionY() - 25 - 2 * lowerName->getContentSize().height + 20);
    bg->addChild(lowerName, 3, kTagLowerName);
    fillCarousel(lowerLayer, false);

    // Arrows: the left ones bring the previous character, the right ones the next.
    auto arrow = [&](bool left, bool isUpper) {
        // A left arrow calls moveRight because the characters then slide right and the previous
        // one enters at the left end.
        ge::MenuItemSprite* item = ScreenSetup::frameButton("arrow.png", [this, left, isUpper](ge::Ref*) {
            if (left) {
                moveRight(isUpper);
            } else {
                moveLeft(isUpper);
            }
        });
        if (!item) return;
        if (left) {
            // Both images are mirrored for the left buttons; the right buttons keep the frame as
            // drawn.
            static_cast<ge::Sprite*>(item->getNormalImage())->setFlippedX(true);
            static_cast<ge::Sprite*>(item->getSelectedImage())->setFlippedX(true);
        }
        const float aw = item->getContentSize().width;
        const float y = (isUpper ? upperLayer : lowerLayer)->getPositionY();
        item->setPosition(left ? aw : B.width - aw, y);
        ge::Menu* menu = ge::Menu::create(item, nullptr);
        menu->setPosition(ge::Vec2::ZERO);
        bg->addChild(menu, 3);
    };
    arrow(true, true);
    arrow(false, true);
    arrow(true, false);
    arrow(false, false);

    // Coin shop, gacha and back to stage select.
    ge::MenuItemSprite* gold = ScreenSetup::coinShopButton();
    if (gold) {
        if (ge::Sprite* badge = ge::Sprite::createWithSpriteFrameName("button_movie.png")) {
            // Pins the video badge to the coin button's upper-left corner, on the normal image
            // only.
            badge->setPosition(-badge->getContentSize().width / 2 + 7, gold->getContentSize().height - 5);
            gold->getNormalImage()->addChild(badge);
        }
    }
    ge::MenuItemSprite* gacha = ScreenSetup::frameButton("button_gacha.png", [this, win](ge::Ref*) {
        playSe("button.mp3");
        ScreenSetup::coverAndFadeTo(this, win, &GachaScene::createScene);
    });
    ge::MenuItemSprite* back = ScreenSetup::frameButton("button_return.png", [](ge::Ref*) {
        playSe("button.mp3");
        ge::Director::getInstance()->replaceScene(
            ge::TransitionFade::create(1.0f, StageSelectScene::createScene()));
    });
    ScreenSetup::addBottomMenu(bg, {gold, gacha, back}, o, 3);

    // Touches on the carousel are only remembered: the arrows move it.
    auto* listener = ge::EventListenerTouchOneByOne::create();
    // The positions are reset as soon as the touch is released and nothing here reads them, so
    // touching the carousel does not move it.
    listener->onTouchBegan = [this](ge::Touch* touch, ge::Event*) {
        setTouchStartPos(touch->getLocation());
        return true;
    };
    listener->onTouchEnded = [this](ge::Touch* touch, ge::Event*) {
        setTouchEndPos(touch->getLocation());
        setTouchStartPos(ge::Vec2::ZERO);
        setTouchEndPos(ge::Vec2::ZERO);
    };
    listener->onTouchCancelled = [](ge::Touch*, ge::Event*) {};
    // Tied to the upper layer for its place in the event priority order; the began handler accepts
    // any touch wherever it lands.
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, upperLayer);

    // Every frame refreshes the wallet label through the background's coin tag.
    scheduleUpdate();
    moving = false;
    return true;
}

void CharaSelectScene::update(float) { updateCoinLabel(); }

void CharaSelectScene::updateCoinLabel() { ScreenSetup::showCoins(this, kTagBg, kTagCoin); }

ge::Node* CharaSelectScene::createPriceMenu(int charaNo, bool isUpper) {
    // Built twice, for the menu item's normal and selected nodes: an 80 by 40 button frame with
    // the price centred at (40, 20).
    auto image = [] {
        ge::ui::Scale9Sprite* frame = ge::ui::Scale9Sprite::createWithSpriteFrameName("button.png");
        if (!frame) return static_cast<ge::ui::Scale9Sprite*>(nullptr);
        frame->setContentSize(ge::Size(80, 40));
        ge::Label* price = ge::Label::createWithSystemFont(
            ge::formatString("%dG", kCharaPrice), Util::getFontName("Helvetica-Bold"), Util::getFontSize(15),
            ge::Size::ZERO, ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER);
        price->setPosition(40, 20);
        frame->addChild(price);
        return frame;
    };
    ge::Node* normal = image();
    ge::Node* selected = image();
    // No price button when the frame is missing; slide then shows the unowned centre without one.
    if (!normal || !selected) return nullptr;
    auto* item = ge::MenuItemSprite::create(normal, selected, [this, charaNo, isUpper](ge::Ref*) {
        playSe("button.mp3");
        showBuyPopup(charaNo, isUpper);
    });
    ge::Menu* menu = ge::Menu::create(item, nullptr);
    return menu;
}

void CharaSelectScene::moveLeft(bool isUpper) {
    // Presses during a slide are dropped, not queued.
    if (moving) return;
    slide(isUpper, -1);
}

void CharaSelectScene::moveRight(bool isUpper) {
    if (moving) {
        ge::log("chara move true");
        return;
    }
    ge::log("chara move false");
    slide(isUpper, 1);
}

// Step -1 slides the characters left and +1 slides them right, 50 points per step.
void CharaSelectScene::slide(bool isUpper, int step) {
    // Set first so that a second press during the animation is ignored. Every path clears it
    // again: at once on failure, or when the newcomer arrives.
    moving = true;
    playSe("button.mp3");
    ge::Node* bg = getChildByTag(kTagBg);
    Side s = side(isUpper);
    if (!bg || !s.layer) {
        moving = false;
        return;
    }
    const bool left = step < 0;
    const float dx = 50.0f * static_cast<float>(step);
    const float layerWidth = s.layer->getContentSize().width;
    float X[5];
    // Slot x positions, the same as fillCarousel uses, so a newcomer lands exactly on its slot.
    for (int k = 0; k < 5; ++k) X[k] = static_cast<float>(static_cast<int>(layerWidth / 2 + (k - 2) * 50));

    // The previous centre's price always goes; a new one is made below only if the new centre is
    // unowned.
    if (ge::Node* price = bg->getChildByTag(s.priceTag)) bg->removeChild(price, true);

    // The end the characters slide towards loses its character; the other end gets a new one.
    const int leavingSlot = left ? 0 : 4;
    const int enteringSlot = 4 - leavingSlot;
    // Looked up before the tags shift, while the slot still names it; the node slides off by one
    // step and then removes itself.
    if (ge::Node* leaving = s.layer->getChildByTag(s.shown[leavingSlot])) {
        leaving->stopAllActions();
        leaving->runAction(ge::Sequence::create(
            ge::MoveTo::create(left ? 0.75f : 0.5f, ge::Vec2(leaving->getPositionX() + dx, leaving->getPositionY())),
            ge::CallFuncN::create([](ge::Node* node) { node->removeFromParentAndCleanup(true); }), nullptr));
    }
    // Copies each tag one slot along, reading every source before it is overwritten. Left gives
    // shown[0]=shown[1] up to shown[3]=shown[4]; right gives shown[4]=shown[3] down to
    // shown[1]=shown[0]. The entering slot keeps a duplicate tag until a new one is set below.
    for (int i = 0; i < 4; ++i) {
        const int to = left ? i : 4 - i;
        const int from = to - step;
        ge::log("%s [%d]%d => [%d]%d", isUpper ? "upper" : "lower", from, s.shown[from], to, s.shown[to]);
        s.shown[to] = s.shown[from];
    }
    for (int k = 0; k < 5; ++k) {
        // Skipped because its tag still duplicates its neighbour's, and that node is handled once,
        // under the neighbour's slot.
        if (k == enteringSlot) continue;
        ge::Node* chara = s.layer->getChildByTag(s.shown[k]);
        if (!chara) continue;
        chara->stopAllActions();
        const int no = s.shown[k] - s.base;
        const bool owned = Util::hasChara(no, isUpper);
        // Restyled before the move is built, so the move keeps the new height; the new centre
        // grows and the old one shrinks at once.
        styleChara(chara, isUpper, k == 2, owned);
        auto* move = ge::MoveTo::create(0.5f, ge::Vec2(chara->getPositionX() + dx, chara->getPositionY()));
        if (k != 2) {
            chara->runAction(move);
            continue;
        }
        // The new centre: its name and price appear once it has arrived.
        const std::string name = owned ? Util::getCharaName(no, isUpper) : "?????";
        ge::Node* label = bg->getChildByTag(s.labelTag);
        // The price is placed beyond the name label, above it for the upper carousel and below it
        // for the lower, and starts hidden.
        if (!owned) {
            if (ge::Node* price = createPriceMenu(no, isUpper)) {
                if (label) {
                    const float dy = label->getContentSize().height / 2 + 20;
                    price->setPosition(label->getPositionX(), label->getPositionY() + (isUpper ? dy : -dy));
                }
                price->setVisible(false);
                bg->addChild(price, 3, s.priceTag);
            }
        }
        if (auto* nameLabel = dynamic_cast<ge::Label*>(label)) {
            // The label text changes now but stays hidden until the centre arrives.
            nameLabel->setVisible(false);
            nameLabel->setString(name);
        }
        const int labelTag = s.labelTag;
        const int priceTag = s.priceTag;
        // The callback finds the label and price by tag again instead of keeping pointers, so a
        // node removed in the meantime is simply skipped.
        chara->runAction(ge::Sequence::create(move, ge::CallFunc::create([this, labelTag, priceTag] {
                                                  ge::Node* back = getChildByTag(kTagBg);
                                                  if (!back) return;
                                                  if (ge::Node* node = back->getChildByTag(labelTag)) node->setVisible(true);
                                                  if (ge::Node* node = back->getChildByTag(priceTag)) node->setVisible(true);
                                              }),
                                              nullptr));
    }

    // Sliding left, the next character in carousel order comes in at the right;
    // sliding right, the previous one at the left.
    int position;
    // Finds the character after the old right end, which is now shown[3]. 105, the last, wraps to
    // position 0. 101 to 104 sit at their number minus 91, so the next is number minus 90. A stage
    // character at index i sits at i - 1, so the next is i, which for stage index 10 is the
    // position of 101.
    if (left) {
        const int last = s.shown[3] - s.base;
        if (last == 105) {
            position = 0;
        } else if (last >= 101 && last <= 104) {
            position = last - 90;
        } else {
            position = Util::getStageIndex(last);
        }
    } else {
        // Finds the character before the old left end, which is now shown[1]. 101 to 105 sit at
        // their number minus 91, so the previous is number minus 92, and 101 gives 9. Stage index
        // 1 wraps to 14, the position of 105; any other stage character gives its index minus 2.
        const int first = s.shown[1] - s.base;
        if (first >= 101) {
            position = first - 92;
        } else if (Util::getStageIndex(first) == 1) {
            position = 14;
        } else {
            position = Util::getStageIndex(first) - 2;
        }
    }
    // Replaces the duplicate tag left by the shift.
    s.shown[enteringSlot] = tagAt(isUpper, position);
    const int no = s.shown[enteringSlot] - s.base;
    if (Player* chara = Player::create(no, isUpper, true)) {
        styleChara(chara, isUpper, false, Util::hasChara(no, isUpper));
        const float y = chara->getPositionY();
        // Starts one step outside its slot and slides in with the rest: sliding left into slot 4
        // at x 230, it starts at 280.
        chara->setPosition(X[enteringSlot] - dx, y);
        s.layer->addChild(chara, 0, s.shown[enteringSlot]);
        chara->runAction(ge::Sequence::create(ge::MoveTo::create(0.5f, ge::Vec2(X[enteringSlot], y)),
                                              ge::CallFunc::create([this] { moving = false; }), nullptr));
    } else {
        // Nothing will arrive to clear the flag, so it is cleared here.
        moving = false;
    }

    const int centre = s.shown[2] - s.base;
    // Only an owned centre becomes the saved selection; scrolling past unowned characters keeps
    // the last owned choice.
    if (Util::hasChara(centre, isUpper)) {
        if (isUpper) {
            Util::setUpperNo(centre);
        } else {
            Util::setLowerNo(centre);
        }
    }
    checkPair();
}

void CharaSelectScene::checkPair() {
    ge::Node* bg = getChildByTag(kTagBg);
    if (!bg) return;
    // The old label is removed first, so at most one is on screen and it vanishes when the centres
    // stop matching.
    if (ge::Node* old = bg->getChildByTag(kTagPair)) bg->removeChild(old, true);
    if (shownTags[2] != shownTags[7] - 10000) return;
    ge::Label* pair = ge::Label::createWithTTF("PAIR!", kImpact, 30);
    if (!pair) return;
    pair->setTextColor(ge::Color4B::RED);
    const ge::Size B = bg->getContentSize();
    pair->setPosition(B.width / 2, B.height / 2 + 100);
    pair->setOpacity(0);
    bg->addChild(pair, 1, kTagPair);
    // Rises 60 points over 0.75 s while fading in over the first 0.5 s, stays for a second, then
    // removes itself.
    pair->runAction(ge::Sequence::create(
        ge::Spawn::create(ge::MoveBy::create(0.75f, ge::Vec3(0, 60, 0)), ge::FadeIn::create(0.5f), nullptr),
        ge::DelayTime::create(1.0f),
        ge::CallFuncN::create([](ge::Node* node) { node->removeFromParentAndCleanup(true); }), nullptr));
    playSe("chara_bingo.wav");
}

void CharaSelectScene::showBuyPopup(int charaNo, bool isUpper) {
    ge::Node* bg = getChildByTag(kTagBg);
    if (!bg) return;
    // Without its frame no popup is shown: a bare touch-blocking layer would lock the screen.
    ModalLayer* modal = ModalLayer::create();
    ge::ui::Scale9Sprite* popup = ge::ui::Scale9Sprite::createWithSpriteFrameName("popup.png");
    // Both are made before either is added, so a missing frame leaves nothing behind.
    if (!modal || !popup) return;
    bg->addChild(modal);
    popup->setContentSize(ge::Size(310, 250));
    const ge::Size modalSize = modal->getContentSize();
    popup->setPosition(modalSize.width / 2, modalSize.height / 2);
    modal->addChild(popup);
    const ge::Size P = popup->getContentSize();

    auto text = [&](const std::string& s, int size) {
        ge::Label* label =
            ge::Label::createWithSystemFont(s, Util::getFontName("Helvetica-Bold"), Util::getFontSize(size),
                                            ge::Size::ZERO, ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER);
        // Each line wraps within the popup's width less 10 points.
        label->setDimensions(P.width - 10, 0);
        popup->addChild(label);
        return label;
    };
    ge::Label* title = text(Util::getText(14), 16);
    title->setPosition(P.width / 2, P.height - title->getContentSize().height - 10);
    // The price line's text is a format for the one price number; anything else in it is shown as it stands.
    ge::Label* line = text(ge::formatString("%d", kCharaPrice), 16);
    {
        const std::string format = Util::getText(15);
        const size_t at = format.find("%d");
        // The text is used as a format only when it has exactly one '%' and that '%' starts "%d".
        // With a price of 50, "Pay %dG?" becomes "Pay 50G?". A text with no '%' is shown
        // unchanged, and any other text leaves the bare price number.
        if (at != std::string::npos && format.find('%', at + 2) == std::string::npos &&
            format.find('%') == at) {
            line->setString(format.substr(0, at) + ge::formatString("%d", kCharaPrice) + format.substr(at + 2));
        } else if (format.find('%') == std::string::npos) {
            line->setString(format);
        }
    }
    // Lines are stacked downward from the title, each placed below the previous one's lower half.
    line->setPosition(P.width / 2,
                      title->getPositionY() - title->getContentSize().height / 2 - line->getContentSize().height);
    ge::Label* name = text(Util::getCharaName(charaNo, isUpper), 19);
    name->setPosition(P.width / 2,
                      line->getPositionY() - line->getContentSize().height / 2 - 1.5f * name->getContentSize().height);

    auto button = [](const std::string& caption, bool pressed) -> ge::Node* {
        ge::ui::Scale9Sprite* frame = ge::ui::Scale9Sprite::createWithSpriteFrameName("button.png");
        if (!frame) return nullptr;
        frame->setContentSize(ge::Size(100, 50));
        // The pressed look is the same frame tinted grey.
        if (pressed) frame->setColor(kGrey);
        ge::Label* label =
            ge::Label::createWithSystemFont(caption, Util::getFontName("Helvetica-Bold"), Util::getFontSize(20),
                                            ge::Size::ZERO, ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER);
        label->setPosition(50, 25);
        frame->addChild(label);
        return frame;
    };
    ge::Node* yesNormal = button(Util::getText(7), false);
    ge::Node* yesPressed = button(Util::getText(7), true);
    ge::Node* noNormal = button(Util::getText(8), false);
    ge::Node* noPressed = button(Util::getText(8), true);
    // If any button frame is missing the modal is taken away again, so the screen is not left
    // locked.
    if (!yesNormal || !yesPressed || !noNormal || !noPressed) {
        modal->removeFromParentAndCleanup(true);
        return;
    }
    auto* confirm = ge::MenuItemSprite::create(yesNormal, yesPressed, [this, modal, charaNo, isUpper](ge::Ref*) {
        playSe("button.mp3");
        // With too few coins the shop is pushed and the popup stays open, so the purchase can be
        // retried after returning.
        if (Util::getCoin() < kCharaPrice) {
            ScreenSetup::pushCoinShop();
            return;
        }
        // Kept until the callback returns: the menu being run lives on the modal layer.
        modal->retain();
        modal->autorelease();
        modal->removeFromParentAndCleanup(true);
        // The purchase itself happens only here, after the popup has closed.
        finishPurchase(charaNo, isUpper);
    });
    auto* cancel = ge::MenuItemSprite::create(noNormal, noPressed, [modal](ge::Ref*) {
        playSe("button.mp3");
        modal->retain();
        modal->autorelease();
        modal->removeFromParentAndCleanup(true);
    });
    ge::Menu* menu = ge::Menu::create(confirm, cancel, nullptr);
    menu->alignItemsHorizontallyWithSpacing(20);
    menu->setPosition(P.width / 2, 50);
    popup->addChild(menu);
}

void CharaSelectScene::finishPurchase(int charaNo, bool isUpper) {
    // Nothing changes unless Util::buyChara reports success.
    if (!Util::buyChara(charaNo, isUpper, kCharaPrice)) return;

    ge::Node* bg = getChildByTag(kTagBg);
    Side s = side(isUpper);
    ge::Node* centre = s.layer ? s.layer->getChildByTag(s.shown[2]) : nullptr;
    if (bg && s.layer) {
        // Gives the new owner its owned look: a white centre, its real name and no price.
        if (centre) centre->setColor(ge::Color3B::WHITE);
        if (auto* label = dynamic_cast<ge::Label*>(bg->getChildByTag(s.labelTag))) {
            label->setString(Util::getCharaName(charaNo, isUpper));
        }
        if (ge::Node* price = bg->getChildByTag(s.priceTag)) price->setVisible(false);
        playSe("chara_get.wav");
        // Blocks touches on the carousel during the two-second ray effect. The ray turning to 180
        // removes it, and without a centre it is removed at once.
        ModalLayer* block = ModalLayer::create();
        if (block) s.layer->addChild(block);
        if (centre) {
            for (float angle : {180.0f, -180.0f}) {
                ge::Sprite* ray = ge::Sprite::createWithSpriteFrameName("Ani_Gokou.png");
                if (!ray) continue;
                ray->setPosition(centre->getPosition());
                // One step below the centre's z order, so the rays shine from behind the
                // character.
                s.layer->addChild(ray, centre->getLocalZOrder() - 1);
                // Only one of the two rays carries the block, so the block is removed once.
                ModalLayer* owned = angle > 0 ? block : nullptr;
                ray->runAction(ge::Sequence::create(ge::RotateTo::create(2.0f, angle),
                                                    ge::CallFuncN::create([owned](ge::Node* node) {
                                                        node->removeFromParentAndCleanup(true);
                                                        if (owned) owned->removeFromParentAndCleanup(true);
                                                    }),
                                                    nullptr));
            }
        } else if (block) {
            block->removeFromParentAndCleanup(true);
        }
    }
    // The saved selection follows the purchase even when the screen nodes were not found.
    if (isUpper) {
        Util::setUpperNo(charaNo);
    } else {
        Util::setLowerNo(charaNo);
    }
}
