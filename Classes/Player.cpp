/*
 * Builds a character sprite from cached sheet frames, named by family, character number, side and
 * frame number, and switches its look between running and jumping. init checks the standing frame
 * before anything else, then makes a hidden ground sensor that setGroundSensor retains and the
 * destructor releases. startRunAnimation and showJumpPose both stop every running action first, so
 * a looping run never paints over the jump frame.
 */
#include "Player.h"

#include "actions/Animate.h"
#include "actions/RepeatForever.h"
#include "content/Animation.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "foundation/Color.h"
#include "foundation/Log.h"
#include "foundation/String.h"

#include <new>

namespace {

// Each running frame shows for a quarter second, so the two-frame loop repeats every half second.
constexpr float kRunFrameSeconds = 0.25f;

// "chara03_01_2.png": family, character number, side, frame number.
std::string frameName(const char* family, int charaNo, bool isUpper, int frame) {
    // For example, "chara", character 3, upper side, frame 2 gives "chara03_01_2.png"; "%02d" pads
    // 3 to "03", and the lower side uses "02".
    return ge::formatString("%s%02d_%s_%d.png", family, charaNo, isUpper ? "01" : "02", frame);
}

}  // namespace

Player* Player::create(int charaNo, bool isUpper, bool isBig) {
    auto* player = new (std::nothrow) Player();
    if (player && player->init(charaNo, isUpper, isBig)) {
        player->autorelease();
        return player;
    }
    // Also reached when init fails, so the object is freed here and never autoreleased.
    delete player;
    return nullptr;
}

Player::~Player() {
    if (groundSensor) groundSensor->release();
}

bool Player::init(int charaNo, bool isUpper, bool isBig) {
    const std::string first = frameName(isBig ? "bigchara" : "chara", charaNo, isUpper, 1);
    ge::SpriteFrame* frame = ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(first);
    if (!frame) {
        ge::log("player: no frame \"%s\"; character %d not created", first.c_str(), charaNo);
        return false;
    }
    if (!initWithSpriteFrame(frame)) return false;
    this->charaNo = charaNo;
    this->isUpper = isUpper;
    this->isBig = isBig;

    // The sensor strip is 5 points narrower than the sprite and 5 tall: for a 40-point-wide
    // sprite, a 35 x 5 rect centred at x 20, 9 points below the y the sprite has during init.
    const float width = getContentSize().width;
    ge::Sprite* sensor = ge::Sprite::create();
    if (sensor) {
        sensor->setTextureRect(ge::Rect(0, 0, width - 5, 5));
        sensor->setColor(ge::Color3B(255, 0, 0));
        sensor->setPosition(width / 2, getPositionY() - 9);
        addChild(sensor);
        // Retained here as well as by being a child, so the stage's pointer stays valid until the
        // sensor is replaced or the player is destroyed.
        setGroundSensor(sensor);
        sensor->setVisible(false);
    }

    onGround = false;
    scheduleUpdate();
    return true;
}

void Player::startRunAnimation() {
    stopAllActions();
    // Big players run on frames 1 and 2, the others on frames 2 and 3; the loop always takes two
    // frames.
    const int firstFrame = isBig ? 1 : 2;
    ge::SpriteFrameCache* cache = ge::SpriteFrameCache::getInstance();
    ge::Vector<ge::SpriteFrame*> frames;
    for (int i = firstFrame; i < firstFrame + 2; ++i) {
        const std::string name = frameName(isBig ? "bigchara" : "chara", charaNo, isUpper, i);
        if (ge::SpriteFrame* frame = cache->getSpriteFrameByName(name)) {
            frames.pushBack(frame);
        } else {
            ge::log("player: no running frame \"%s\"", name.c_str());
        }
    }
    // With no frame found, the sprite keeps its current frame, standing still.
    if (frames.empty()) return;
    ge::Animation* animation = ge::Animation::createWithSpriteFrames(frames, kRunFrameSeconds);
    if (auto* animate = ge::Animate::create(animation)) runAction(ge::RepeatForever::create(animate));
}

void Player::showJumpPose() {
    stopAllActions();
    const std::string name = frameName("chara", charaNo, isUpper, 4);
    if (ge::SpriteFrame* frame = ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        setSpriteFrame(frame);
    } else {
        ge::log("player: no jumping frame \"%s\"", name.c_str());
    }
}

void Player::setGroundSensor(ge::Sprite* sensor) {
    // The early return stops a re-set of the same sensor from releasing it. For a new sensor, it
    // is retained before the old one is released.
    if (sensor == groundSensor) return;
    if (sensor) sensor->retain();
    if (groundSensor) groundSensor->release();
    groundSensor = sensor;
}

void Player::update(float delta) {}
