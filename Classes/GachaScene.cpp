/*
 * Runs the capsule machine screen, where coins buy a random character on a random side. A press of
 * the draw button goes through draw(). It charges and records the character at once, hides the
 * draw button and covers the screen with a modal. Then it shakes the machine for three seconds
 * before the timed chain of callbacks: dropBall, openCapsule, showAward, endDraw. Each step finds
 * its nodes again by tag. If a step cannot build its sprite, it jumps straight to endDraw, which
 * removes the modal and shows the draw button again. All randomness comes from one replaceable
 * source, shared by the draws and the ball colour.
 */
#include "GachaScene.h"

#include "CharaSelectScene.h"
#include "ModalLayer.h"
#include "Player.h"
#include "ScreenParts.h"
#include "ScreenSetup.h"
#include "Util.h"
#include "actions/Animate.h"
#include "actions/CallFunc.h"
#include "actions/CallFuncN.h"
#include "actions/DelayTime.h"
#include "actions/EaseBounceOut.h"
#include "actions/JumpTo.h"
#include "actions/MoveBy.h"
#include "actions/MoveTo.h"
#include "actions/RepeatForever.h"
#include "actions/RotateTo.h"
#include "actions/ScaleTo.h"
#include "actions/Sequence.h"
#include "content/Animation.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "scenegraph/Scene.h"

#include <new>
#include <random>

namespace {

using screen::playSe;

// One engine, seeded from the system's random device on the first call and reused afterwards.
uint32_t systemRandom() {
    static std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine());
}

// A function-local static, so a source set through setRandomSource serves every later draw and
// ball colour.
GachaScene::RandomSource& randomSource() {
    static GachaScene::RandomSource source = systemRandom;
    return source;
}

// 1 to 15: characters 1-10, then 101-105.
int drawNumber() { return static_cast<int>(randomSource()() % 15) + 1; }
// Numbers 11 to 15 map to 101 to 105. For example, drawNumber() giving 12 yields character 102.
int charaOf(int number) { return number <= 10 ? number : number + 90; }
// The side is taken from the low bit of one random number, so it is upper when that bit is 0.
bool drawUpper() { return (randomSource()() & 1u) == 0; }

}  // namespace

void GachaScene::setRandomSource(RandomSource source) {
    randomSource() = source ? std::move(source) : RandomSource(systemRandom);
}

void GachaScene::drawChara(int* charaNo, bool* isUpper) {
    int chara = charaOf(drawNumber());
    bool upper = drawUpper();
    ge::log("first gacha %d,%d", chara, upper ? 1 : 2);
    // Only a first result the player does not own yet is redrawn. The second result is kept
    // whether owned or not, and its side is drawn anew.
    if (!Util::hasChara(chara, upper)) {
        int number = drawNumber();
        // An extra (11-15) is redrawn once more and that result is kept, so the second chance of
        // an extra is 5/15 × 5/15 = 1/9 instead of 1/3. For example, a first 12 not owned, then
        // 13, then 4 gives character 4.
        if (number >= 11) number = drawNumber();
        chara = charaOf(number);
        upper = drawUpper();
        ge::log("second gacha %d,%d", chara, upper ? 1 : 2);
    }
    *charaNo = chara;
    *isUpper = upper;
}

ge::Scene* GachaScene::createScene() { return ScreenSetup::sceneWith(create()); }

GachaScene* GachaScene::create() { return ScreenSetup::initialised(new (std::nothrow) GachaScene()); }

GachaScene::~GachaScene() = default;

bool GachaScene::init() {
    if (!initWithColor(ScreenSetup::kSky)) return false;
    const ge::Size win = ge::Director::getInstance()->getWinSize();

    ge::Sprite* bg = ScreenSetup::addBackground(this, kTagBg, "gacha");
    // Without its background the screen stays empty but still counts as built.
    if (!bg) return true;
    const ge::Size B = bg->getContentSize();
    // Half of the background's overflow beyond the window height. The wallet and the bottom menu
    // use it to stay inside the visible area.
    const float o = (B.height - win.height) / 2;
    ScreenSetup::addWallet(bg, o, kTagCoin);

    ge::Sprite* top = ge::Sprite::createWithSpriteFrameName("gacha_machine1.png");
    if (top) {
        top->setPosition(B.width / 2, B.height / 2 + 100);
        bg->addChild(top, 2, kTagMachineTop);
    }
    if (ge::Sprite* base = ge::Sprite::createWithSpriteFrameName("gacha_machine0.png")) {
        base->setPosition(B.width / 2, B.height / 2 + 100);
        bg->addChild(base, 1, kTagMachineBase);
    }

    if (ge::MenuItemSprite* drawButton = ScreenSetup::frameButton("button_100g.png", [this](ge::Ref*) { draw(); })) {
        ge::Menu* menu = ge::Menu::create(drawButton, nullptr);
        // The draw button sits 50 points below the machine top's lower edge. When the top sprite
        // is missing, the background's middle is used instead.
        const float topBottom = top ? top->getPositionY() - top->getContentSize().height / 2 : B.height / 2;
        menu->setPosition(B.width / 2, topBottom - drawButton->getContentSize().height / 2 - 50);
        bg->addChild(menu, 4, kTagDrawMenu);
    }

    ge::MenuItemSprite* gold = ScreenSetup::coinShopButton();
    ge::MenuItemSprite* back = ScreenSetup::frameButton("button_return.png", [this, win](ge::Ref*) {
        playSe("button.mp3");
        ScreenSetup::coverAndFadeTo(this, win, &CharaSelectScene::createScene);
    });
    ScreenSetup::addBottomMenu(bg, {gold, back}, o, 4, kTagBottomMenu);
    if (gold) {
        // The badge drops onto the coin shop button once the screen has settled.
        ge::Node* normal = gold->getNormalImage();
        const float goldHeight = gold->getContentSize().height;
        // The action runs on the button's normal image, so the badge is created only after the 2 s
        // delay and attached there.
        normal->runAction(ge::Sequence::create(
            ge::DelayTime::create(2.0f), ge::CallFuncN::create([goldHeight](ge::Node* image) {
                ge::Sprite* badge = ge::Sprite::createWithSpriteFrameName("button_movie.png");
                if (!badge) return;
                const ge::Vec2 at(-badge->getContentSize().width / 2 + 15, goldHeight - 5);
                badge->setPosition(at);
                image->addChild(badge);
                // Jumping to its own position makes the badge hop in place: 5 hops 5 points high
                // over 0.75 s.
                badge->runAction(ge::JumpTo::create(0.75f, at, 5, 5));
            }),
            nullptr));
    }

    auto* listener = ge::EventListenerTouchOneByOne::create();
    // Every touch is claimed and then ignored.
    listener->onTouchBegan = [](ge::Touch*, ge::Event*) { return true; };
    listener->onTouchEnded = [](ge::Touch*, ge::Event*) {};
    listener->onTouchCancelled = [](ge::Touch*, ge::Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

    // The coin label is refreshed once a second.
    schedule(static_cast<ge::SEL_SCHEDULE>(&GachaScene::update), 1.0f);
    return true;
}

void GachaScene::update(float) { updateCoinLabel(); }

void GachaScene::updateCoinLabel() { ScreenSetup::showCoins(this, kTagBg, kTagCoin); }

void GachaScene::draw() {
    playSe("button.mp3");
    const int coins = Util::getCoin();
    // Too few coins opens the coin shop instead, and nothing is charged.
    if (coins < kDrawPrice) {
        ScreenSetup::pushCoinShop();
        return;
    }
    ge::Node* bg = getChildByTag(kTagBg);
    if (!bg) return;

    // Paid and recorded together, before the show: leaving the game during the
    // animation must not lose the coins without the character.
    int chara = 1;
    bool upper = true;
    // The result is fixed before paying. If buyChara fails, no show starts and the draw button
    // stays usable.
    drawChara(&chara, &upper);
    if (!Util::buyChara(chara, upper, kDrawPrice)) return;
    updateCoinLabel();

    // The button is hidden until endDraw, so a second draw cannot start during this one.
    if (ge::Node* menu = bg->getChildByTag(kTagDrawMenu)) menu->setVisible(false);
    ModalLayer* modal = ModalLayer::create();
    if (modal) addChild(modal, 5, kTagDrawModal);

    // The machine shakes while the draw waits for the ball.
    runAction(ge::Sequence::create(ge::DelayTime::create(3.0f),
                                   ge::CallFunc::create([this, chara, upper] { dropBall(chara, upper); }), nullptr));
    playSe("gacha.mp3");
    auto* top = dynamic_cast<ge::Sprite*>(bg->getChildByTag(kTagMachineTop));
    if (!top) return;
    // The shake animation cycles through the top's current frame and then machine frames 2 to 4,
    // each 0.125 s. Missing frames are skipped. Restoring the original frame puts the machine back
    // to rest when dropBall stops it.
    ge::Vector<ge::SpriteFrame*> frames;
    if (ge::SpriteFrame* first = top->getSpriteFrame()) frames.pushBack(first);
    for (const char* name : {"gacha_machine2.png", "gacha_machine3.png", "gacha_machine4.png"}) {
        if (ge::SpriteFrame* frame = ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
            frames.pushBack(frame);
        }
    }
    ge::Animation* shaking = ge::Animation::createWithSpriteFrames(frames, 0.125f);
    shaking->setRestoreOriginalFrame(true);
    top->runAction(ge::RepeatForever::create(ge::Animate::create(shaking)));
}

void GachaScene::dropBall(int charaNo, bool isUpper) {
    ge::Node* bg = getChildByTag(kTagBg);
    if (!bg) return;
    // Ends the endless shake started in draw().
    if (ge::Node* top = bg->getChildByTag(kTagMachineTop)) top->stopAllActions();
    // The ball colour is 1, 2 or 3, drawn from the same random source as the character.
    const int kind = static_cast<int>(randomSource()() % 3) + 1;
    ge::Sprite* ball = ge::Sprite::createWithSpriteFrameName(ge::formatString("gacha_ball%d.png", kind));
    if (!ball) {
        endDraw();
        return;
    }
    const ge::Size B = bg->getContentSize();
    // The ball starts one ball height above the background's top edge, out of sight. It then
    // bounces down to the centre over 1 s and rests 0.5 s before opening.
    ball->setPosition(B.width / 2, B.height + ball->getContentSize().height);
    bg->addChild(ball, 3);
    ball->runAction(ge::Sequence::create(
        ge::EaseBounceOut::create(ge::MoveTo::create(1.0f, ge::Vec2(B.width / 2, B.height / 2))),
        ge::DelayTime::create(0.5f),
        ge::CallFuncN::create([this, charaNo, isUpper](ge::Node* node) { openCapsule(node, charaNo, isUpper); }),
        nullptr));
    playSe("gacha2.mp3");
}

void GachaScene::openCapsule(ge::Node* ball, int charaNo, bool isUpper) {
    ge::Node* bg = getChildByTag(kTagBg);
    auto* sprite = dynamic_cast<ge::Sprite*>(ball);
    // A fresh sprite with the ball's frame takes the ball's place and position. The ball itself is
    // removed right after.
    ge::Sprite* capsule = sprite ? ge::Sprite::createWithSpriteFrame(sprite->getSpriteFrame()) : nullptr;
    if (!bg || !capsule) {
        endDraw();
        return;
    }
    capsule->setPosition(ball->getPosition());
    bg->addChild(capsule, 3);
    ball->removeFromParentAndCleanup(true);
    // The capsule doubles in size over 0.5 s and waits 0.5 s before the award.
    capsule->runAction(ge::Sequence::create(
        ge::ScaleTo::create(0.5f, 2.0f), ge::DelayTime::create(0.5f),
        ge::CallFuncN::create([this, charaNo, isUpper](ge::Node* node) { showAward(node, charaNo, isUpper); }),
        nullptr));
}

void GachaScene::showAward(ge::Node* capsule, int charaNo, bool isUpper) {
    ge::Node* modal = getChildByTag(kTagDrawModal);
    Player* chara = Player::create(charaNo, isUpper, true);
    const ge::Vec2 at = capsule->getPosition();
    // The capsule goes away even when the award cannot be shown.
    capsule->removeFromParentAndCleanup(true);
    if (!modal || !chara) {
        endDraw();
        return;
    }
    chara->startRunAnimation();
    chara->setPosition(at);
    chara->setScale(0.5f);
    modal->addChild(chara, 3);
    // Two rays turn in opposite directions over 4 s from the award's spot, then each removes
    // itself.
    for (float angle : {180.0f, -180.0f}) {
        ge::Sprite* ray = ge::Sprite::createWithSpriteFrameName("Ani_Gokou.png");
        if (!ray) continue;
        ray->setPosition(at);
        modal->addChild(ray, 2);
        ray->runAction(ge::Sequence::create(
            ge::RotateTo::create(4.0f, angle),
            ge::CallFuncN::create([](ge::Node* node) { node->removeFromParentAndCleanup(true); }), nullptr));
    }

    ge::Label* name = ge::Label::createWithSystemFont(Util::getCharaName(charaNo, isUpper),
                                                      Util::getFontName("Helvetica-Bold"), Util::getFontSize(18),
                                                      ge::Size::ZERO, ge::TextHAlignment::CENTER,
                                                      ge::TextVAlignment::CENTER);
    name->setTextColor(ge::Color4B::BLACK);
    const ge::Size size = chara->getContentSize();
    // The name is placed in the character's own coordinates, above it. For an upper character, the
    // character is raised 15 points and the name placed 10 below twice its height. For a lower
    // one, the character is lowered 30 points and the name placed 10 above.
    if (isUpper) {
        chara->setPositionY(at.y + 15);
        name->setPosition(size.width / 2, 2 * size.height - 10);
    } else {
        chara->setPositionY(at.y - 30);
        name->setPosition(size.width / 2, 2 * size.height + 10);
    }
    chara->addChild(name);

    playSe("chara_get.wav");
    // The award grows from half to 1.5 times its size in 0.5 s and stays 3 s. Then endDraw removes
    // it together with the modal.
    chara->runAction(ge::Sequence::create(ge::ScaleTo::create(0.5f, 1.5f), ge::DelayTime::create(3.0f),
                                          ge::CallFunc::create([this] { endDraw(); }), nullptr));
}

void GachaScene::endDraw() {
    if (ge::Node* modal = getChildByTag(kTagDrawModal)) {
        // The award on it may be the node whose action ends the draw: kept until the frame ends.
        modal->retain();
        modal->autorelease();
        removeChild(modal, true);
    }
    ge::Node* bg = getChildByTag(kTagBg);
    // Also reached from every failure path, so the draw button always comes back.
    if (ge::Node* menu = bg ? bg->getChildByTag(kTagDrawMenu) : nullptr) menu->setVisible(true);
}
