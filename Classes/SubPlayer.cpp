/*
 * Shows a companion sprite drawn from frames already in the sprite-frame cache. create runs init,
 * which fails when the standing frame is missing and otherwise stores the character number and
 * side. startRunAnimation loops frames 1 and 2 at a quarter second each, while showJumpPose holds
 * frame 4. Each of the two stops every running action first, so a later call replaces an earlier
 * one.
 */
#include "SubPlayer.h"

#include "actions/Animate.h"
#include "actions/RepeatForever.h"
#include "content/Animation.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "foundation/Log.h"
#include "foundation/String.h"

#include <new>

namespace {

constexpr float kRunFrameSeconds = 0.25f;

// "sub101_01_2.png": character number, side, frame number.
std::string frameName(int charaNo, bool isUpper, int frame) {
    // Upper companions use side "01" and lower ones "02": character 3, lower, frame 2 gives
    // "sub03_02_2.png".
    return ge::formatString("sub%02d_%s_%d.png", charaNo, isUpper ? "01" : "02", frame);
}

}  // namespace

SubPlayer* SubPlayer::create(int charaNo, bool isUpper, bool isBig) {
    auto* sub = new (std::nothrow) SubPlayer();
    if (sub && sub->init(charaNo, isUpper, isBig)) {
        sub->autorelease();
        return sub;
    }
    delete sub;
    return nullptr;
}

SubPlayer::~SubPlayer() = default;

bool SubPlayer::init(int charaNo, bool isUpper, bool isBig) {
    const std::string first = frameName(charaNo, isUpper, 1);
    ge::SpriteFrame* frame = ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(first);
    // A missing standing frame makes create return null.
    if (!frame) {
        ge::log("companion: no frame \"%s\"; companion of character %d not created", first.c_str(), charaNo);
        return false;
    }
    if (!initWithSpriteFrame(frame)) return false;
    this->charaNo = charaNo;
    this->isUpper = isUpper;
    // A new companion starts off the ground until setOnGround changes it.
    onGround = false;
    scheduleUpdate();
    return true;
}

void SubPlayer::startRunAnimation() {
    stopAllActions();
    ge::SpriteFrameCache* cache = ge::SpriteFrameCache::getInstance();
    ge::Vector<ge::SpriteFrame*> frames;
    for (int i = 1; i <= 2; ++i) {
        const std::string name = frameName(charaNo, isUpper, i);
        if (ge::SpriteFrame* frame = cache->getSpriteFrameByName(name)) {
            frames.pushBack(frame);
        } else {
            ge::log("companion: no running frame \"%s\"", name.c_str());
        }
    }
    // With neither frame there is no animation and the sprite keeps its current frame; with only
    // one frame found, that single frame loops.
    if (frames.empty()) return;
    ge::Animation* animation = ge::Animation::createWithSpriteFrames(frames, kRunFrameSeconds);
    if (auto* animate = ge::Animate::create(animation)) runAction(ge::RepeatForever::create(animate));
}

void SubPlayer::showJumpPose() {
    stopAllActions();
    const std::string name = frameName(charaNo, isUpper, 4);
    if (ge::SpriteFrame* frame = ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        setSpriteFrame(frame);
    } else {
        ge::log("companion: no jumping frame \"%s\"", name.c_str());
    }
}

void SubPlayer::update(float delta) {}
