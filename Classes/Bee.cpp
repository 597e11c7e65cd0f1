/*
 * Builds the bee sprite from cached frames and starts its endless wing flap as soon as it is
 * created. "bee1.png" is required and becomes the first frame; "bee2.png" is optional and only
 * adds a second. The falling flag is only stored here, for callers to read and set.
 */
#include "Bee.h"

#include "actions/Animate.h"
#include "actions/RepeatForever.h"
#include "content/Animation.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "foundation/Log.h"

#include <new>

namespace {

constexpr float kFlapFrameSeconds = 0.25f;

}  // namespace

Bee* Bee::create() {
    auto* bee = new (std::nothrow) Bee();
    if (bee && bee->init()) {
        bee->autorelease();
        return bee;
    }
    delete bee;
    return nullptr;
}

Bee::~Bee() = default;

bool Bee::init() {
    ge::SpriteFrameCache* cache = ge::SpriteFrameCache::getInstance();
    ge::SpriteFrame* first = cache->getSpriteFrameByName("bee1.png");
    if (!first) {
        ge::log("bee: no frame \"bee1.png\"; bee not created");
        return false;
    }
    if (!initWithSpriteFrame(first)) return false;
    falling = false;

    ge::Vector<ge::SpriteFrame*> frames;
    frames.pushBack(first);
    // With only the first frame the animation still loops, but the bee shows one still image.
    if (ge::SpriteFrame* second = cache->getSpriteFrameByName("bee2.png")) {
        frames.pushBack(second);
    } else {
        ge::log("bee: no frame \"bee2.png\"; the bee does not flap");
    }
    ge::Animation* animation = ge::Animation::createWithSpriteFrames(frames, kFlapFrameSeconds);
    if (auto* animate = ge::Animate::create(animation)) runAction(ge::RepeatForever::create(animate));
    return true;
}
