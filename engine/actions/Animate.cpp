#include "actions/Animate.h"

#include "content/Animation.h"
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "foundation/Director.h"
#include "foundation/EventCustom.h"
#include "foundation/EventDispatcher.h"
#include "foundation/Log.h"

#include <cmath>
#include <new>

namespace ge {

Animate* Animate::create(Animation* animation) {
    if (!animation) {
        log("Animate: no animation to play");
        return nullptr;
    }
    Animate* action = new (std::nothrow) Animate();
    if (!action) return nullptr;
    action->initWithAnimation(animation);
    action->autorelease();
    return action;
}

Animate::~Animate() {
    if (_animation) _animation->release();
    if (_savedFrame) _savedFrame->release();
    if (_frameEvent) _frameEvent->release();
}

bool Animate::initWithAnimation(Animation* animation) {
    float oneLoop = animation->getDuration();
    initWithDuration(oneLoop * animation->getLoops());
    _nextFrameIndex = 0;
    setAnimation(animation);
    if (_savedFrame) _savedFrame->release();
    _savedFrame = nullptr;
    _loopsBegun = 0;

    _frameStarts.clear();
    _frameStarts.reserve(animation->getFrames().size());
    float unit = oneLoop / animation->getTotalDelayUnits();
    float accumulated = 0;
    for (AnimationFrame* frame : animation->getFrames()) {
        _frameStarts.push_back(accumulated * unit / oneLoop);
        accumulated += frame->getDelayUnits();
    }
    return true;
}

void Animate::setAnimation(Animation* animation) {
    if (animation == _animation) return;
    if (animation) animation->retain();
    if (_animation) _animation->release();
    _animation = animation;
}

Animate* Animate::clone() const {
    return create(_animation->clone());
}

Animate* Animate::reverse() const {
    const Vector<AnimationFrame*>& frames = _animation->getFrames();
    Vector<AnimationFrame*> reversed(frames.size());
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        AnimationFrame* copy = (*it)->clone();
        if (!copy) break;
        reversed.pushBack(copy);
    }
    Animation* animation = Animation::create(reversed, _animation->getDelayPerUnit(), _animation->getLoops());
    if (!animation) return nullptr;
    animation->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(animation);
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (_savedFrame) _savedFrame->release();
    _savedFrame = nullptr;
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (!sprite) log("Animate: the target is not a sprite; no frame will be shown");
    if (sprite && _animation->getRestoreOriginalFrame()) {
        _savedFrame = sprite->getSpriteFrame();
        if (_savedFrame) _savedFrame->retain();
    }
    _nextFrameIndex = 0;
    _loopsBegun = 0;
}

void Animate::stop() {
    auto* sprite = dynamic_cast<Sprite*>(_target);
    if (_animation->getRestoreOriginalFrame() && sprite && _savedFrame) sprite->setSpriteFrame(_savedFrame);
    ActionInterval::stop();
}

void Animate::update(float t) {
    if (t < 1) {
        t *= _animation->getLoops();
        auto loop = static_cast<unsigned int>(t);
        if (loop > _loopsBegun) {
            _nextFrameIndex = 0;
            _loopsBegun++;
        }
        t = std::fmod(t, 1.0f);
    }
    auto* sprite = dynamic_cast<Sprite*>(_target);
    if (!sprite) return;
    const Vector<AnimationFrame*>& frames = _animation->getFrames();
    auto count = static_cast<int>(frames.size());
    for (int i = _nextFrameIndex; i < count; i++) {
        if (_frameStarts[i] > t) break;
        AnimationFrame* frame = frames.at(i);
        sprite->setSpriteFrame(frame->getSpriteFrame());
        if (!frame->getUserInfo().empty()) {
            if (!_frameEvent) _frameEvent = new (std::nothrow) EventCustom("GEAnimationFrameDisplayedNotification");
            if (_frameEvent) {
                _frameEventInfo.target = _target;
                _frameEventInfo.userInfo = &frame->getUserInfo();
                _frameEvent->setUserData(&_frameEventInfo);
                Director::getInstance()->getEventDispatcher()->dispatchEvent(_frameEvent);
            }
        }
        _nextFrameIndex = i + 1;
    }
}

}  // namespace ge
