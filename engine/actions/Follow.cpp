/*
 * Keeps a followed node centred by moving the action's target each step. initWithTarget retains
 * the followed node, reads the window size and, for a non-zero boundary, turns it into position
 * limits for the target. step clamps the centring position to those limits, or skips moving
 * entirely when both axes are pinned.
 */
#include "actions/Follow.h"

#include "foundation/DirectorServices.h"
#include "scenegraph/Node.h"

#include <algorithm>
#include <new>

namespace ge {
namespace {

// std::clamp needs its lower bound first, so the bounds are ordered whatever order they come in.
float clampBetween(float value, float a, float b) {
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

}  // namespace

Follow* Follow::create(Node* followed, const Rect& boundary) {
    Follow* follow = new (std::nothrow) Follow();
    if (!follow) return nullptr;
    // initWithTarget fails only for a null node; the half-built action is then released.
    if (!follow->initWithTarget(followed, boundary)) {
        follow->release();
        return nullptr;
    }
    follow->autorelease();
    return follow;
}

Follow::~Follow() {
    if (followed) followed->release();
}

bool Follow::initWithTarget(Node* node, const Rect& boundary) {
    if (!node) return false;
    node->retain();
    if (followed) followed->release();
    followed = node;
    boundaryRect = boundary;
    // A boundary equal to Rect::ZERO means no clamping at all.
    hasBoundary = !boundary.equals(Rect::ZERO);
    boundaryLocked = false;

    const Size& winSize = DirectorServices::get()->getWinSize();
    windowSize = Vec2(winSize.width, winSize.height);
    halfWindow = windowSize * 0.5f;

    if (hasBoundary) {
        float ox = boundary.origin.x;
        float oy = boundary.origin.y;
        float w = boundary.size.width;
        float h = boundary.size.height;
        // Example: window 480x320, boundary origin (0,0) size 960x640 gives minX -480, maxX 0,
        // minY -320, maxY 0. The target then never shows beyond the boundary's edges.
        minX = -((ox + w) - windowSize.x);
        maxX = -ox;
        maxY = -oy;
        minY = -((oy + h) - windowSize.y);
        // A boundary narrower than the window pins that axis to its middle.
        if (maxX < minX) minX = maxX = (minX + maxX) * 0.5f;
        if (maxY < minY) minY = maxY = (minY + maxY) * 0.5f;
        // Example: a boundary 200 wide in a 480 window gives minX 280 and maxX 0, so both become
        // 140. When both axes are pinned like this, step never moves the target.
        boundaryLocked = maxY == minY && minX == maxX;
    }
    return true;
}

Follow* Follow::clone() const {
    return create(followed, boundaryRect);
}

bool Follow::isDone() const {
    // followed is never null here, since create rejects a null node before any action exists.
    return !followed->isRunning();
}

void Follow::stop() {
    // Only the target is cleared; the followed node stays retained until destruction.
    target = nullptr;
}

void Follow::step(float dt) {
    if (!target) return;
    if (hasBoundary) {
        if (boundaryLocked) return;
        Vec2 p = halfWindow - followed->getPosition();
        target->setPosition(clampBetween(p.x, minX, maxX), clampBetween(p.y, minY, maxY));
    } else {
        // Example: window 480x320 and followed node at (100,50) put the target at (140,110).
        target->setPosition(halfWindow - followed->getPosition());
    }
}

}  // namespace ge
