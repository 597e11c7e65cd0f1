#include "actions/Follow.h"

#include "foundation/Director.h"
#include "scenegraph/Node.h"

#include <algorithm>
#include <new>

namespace ge {
namespace {

float clampBetween(float value, float a, float b) {
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

}  // namespace

Follow* Follow::create(Node* followed, const Rect& boundary) {
    Follow* follow = new (std::nothrow) Follow();
    if (!follow) return nullptr;
    if (!follow->initWithTarget(followed, boundary)) {
        follow->release();
        return nullptr;
    }
    follow->autorelease();
    return follow;
}

Follow::~Follow() {
    if (_followed) _followed->release();
}

bool Follow::initWithTarget(Node* followed, const Rect& boundary) {
    if (!followed) return false;
    followed->retain();
    if (_followed) _followed->release();
    _followed = followed;
    _boundaryRect = boundary;
    _hasBoundary = !boundary.equals(Rect::ZERO);
    _boundaryLocked = false;

    const Size& winSize = Director::getInstance()->getWinSize();
    _windowSize = Vec2(winSize.width, winSize.height);
    _halfWindow = _windowSize * 0.5f;

    if (_hasBoundary) {
        float ox = boundary.origin.x;
        float oy = boundary.origin.y;
        float w = boundary.size.width;
        float h = boundary.size.height;
        _minX = -((ox + w) - _windowSize.x);
        _maxX = -ox;
        _maxY = -oy;
        _minY = -((oy + h) - _windowSize.y);
        // A boundary narrower than the window pins that axis to its middle.
        if (_maxX < _minX) _minX = _maxX = (_minX + _maxX) * 0.5f;
        if (_maxY < _minY) _minY = _maxY = (_minY + _maxY) * 0.5f;
        _boundaryLocked = _maxY == _minY && _minX == _maxX;
    }
    return true;
}

Follow* Follow::clone() const {
    return create(_followed, _boundaryRect);
}

bool Follow::isDone() const {
    return !_followed->isRunning();
}

void Follow::stop() {
    _target = nullptr;
}

void Follow::step(float dt) {
    if (!_target) return;
    if (_hasBoundary) {
        if (_boundaryLocked) return;
        Vec2 p = _halfWindow - _followed->getPosition();
        _target->setPosition(clampBetween(p.x, _minX, _maxX), clampBetween(p.y, _minY, _maxY));
    } else {
        _target->setPosition(_halfWindow - _followed->getPosition());
    }
}

}  // namespace ge
