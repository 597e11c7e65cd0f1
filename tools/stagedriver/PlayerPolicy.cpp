#include "PlayerPolicy.h"

#include "Player.h"
#include "StageLayer.h"
#include "content/TMXTiledMap.h"

#include <algorithm>
#include <cmath>

namespace stagedriver {

namespace {

// The stage's rules as a player learns them (metres, seconds, frames of 1/60 s).
constexpr float kPtm = StageLayer::kPointsPerMetre;
constexpr float kGravityStep = StageLayer::kGravity / 60.0f;
constexpr float kRunSpeed = StageLayer::kRunSpeed;
constexpr float kJumpSpeed = StageLayer::kJumpSpeed;
constexpr float kCut = 7.0f;
constexpr float kWindSlowing = 0.02f;
constexpr float kWindFloor = -5.0f;
constexpr int kGustFrames = 121;
constexpr float kRows = 15;
// Ground boxes reach 0.05 m beyond their tile; hazards, enemies and bees are
// circles of a third of a tile.
constexpr float kBoxMargin = 0.05f;
constexpr float kSmallRadius = 1.0f / 3.0f;
// Room kept from everything that harms: the picture is not the physics.
constexpr float kCaution = 0.06f;
constexpr float kNoGround = -100.0f;
constexpr int kHolds[] = {60, 24, 10, 4};
// Frames a landing must stay safe, and the longest jump imagined.
constexpr int kAfterLanding = 4;
constexpr int kLongestJump = 150;

}  // namespace

void PlayerPolicy::start(StageLayer* stage) {
    tops_.clear();
    hazards_.clear();
    bees_.clear();
    openedAt_ = -1;
    lastX_ = -1;
    lastFrame_ = -1;
    gustFrames_ = 0;
    windNow_ = false;

    auto* upper = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagUpperPlayer));
    const ge::Size size = upper->getContentSize();
    radius_ = size.width / 3 / kPtm;
    sensorHalf_ = (size.width - 5) / 2 / kPtm;
    // The sensor strip hangs 9 points below the sprite, whose centre is 0.1 m above the body.
    sensorBelow_ = (size.height / 2 + 9) / kPtm - 0.1f;

    // What the map shows: the ground tiles, and the spikes and enemies of both
    // halves (the sprites the stage made for the map's tiles).
    const int columns = stage->getTiledMap() ? static_cast<int>(stage->getTiledMap()->getMapSize().width) : 0;
    tops_.assign(columns, kNoGround);
    hazards_.assign(columns, {});
    for (b2Body* body = stage->getUpperWorld()->GetBodyList(); body; body = body->GetNext()) {
        auto* sprite = reinterpret_cast<ge::Node*>(body->GetUserData().pointer);
        if (!sprite) continue;
        const int tag = sprite->getTag();
        if (tag != StageLayer::kTagGround && tag != StageLayer::kTagUpperHazard && tag != StageLayer::kTagLowerHazard) {
            continue;
        }
        // A tile sprite stands at the corner of its cell; an enemy at its centre, 3 points low.
        const bool tile = sprite->getParent() != stage;
        const float x = sprite->getPositionX() / kPtm + (tile ? 0.5f : 0.0f);
        const float y = tile ? sprite->getPositionY() / kPtm + 0.5f : (sprite->getPositionY() + 3) / kPtm;
        const int c = static_cast<int>(std::floor(x));
        if (c < 0 || c >= columns) continue;
        const bool upperHalf = y > kRows / 2;
        if (tag == StageLayer::kTagGround) {
            if (upperHalf) tops_[c] = std::max(tops_[c], y + 0.5f);
        } else if (tag == StageLayer::kTagUpperHazard && upperHalf) {
            hazards_[c].push_back({x, y});
        } else if (tag == StageLayer::kTagLowerHazard && !upperHalf) {
            hazards_[c].push_back({x, kRows - y});
        }
    }
}

float PlayerPolicy::groundTop(int column) const {
    if (column < 0 || column >= static_cast<int>(tops_.size())) return kNoGround;
    return tops_[column];
}

bool PlayerPolicy::windAt(int frame, bool windy) const {
    if (windy) return true;
    return windNow_ && gustFrames_ + frame < kGustFrames;
}

bool PlayerPolicy::hit(const Runner& r, int frame) const {
    const float reach = radius_ + kSmallRadius + kCaution;
    const int c = static_cast<int>(std::floor(r.x));
    for (int k = c - 1; k <= c + 1; ++k) {
        if (k < 0 || k >= static_cast<int>(hazards_.size())) continue;
        for (const Hazard& h : hazards_[k]) {
            const float dx = r.x - h.x, dy = r.y - h.y;
            if (dx * dx + dy * dy < reach * reach) return true;
        }
    }
    if (frame < static_cast<int>(beeTrack_.size())) {
        for (const Bee& b : beeTrack_[frame]) {
            const float dx = r.x - b.x, dy = r.y - b.y;
            if (dx * dx + dy * dy < reach * reach) return true;
        }
    }
    return false;
}

PlayerPolicy::Fate PlayerPolicy::advance(Runner& r, bool touching, bool wind, int frame) const {
    r.vy -= kGravityStep;
    float x = r.x + r.vx / 60;
    float y = r.y + r.vy / 60;
    // The ground boxes the circle reaches: it lands on a top it comes down on, and a
    // box whose top is clearly above its feet is a wall.
    const int first = static_cast<int>(std::floor(x - radius_ - kBoxMargin));
    const int last = static_cast<int>(std::floor(x + radius_ + kBoxMargin));
    for (int c = first; c <= last; ++c) {
        const float top = groundTop(c);
        if (top == kNoGround) continue;
        const float boxTop = top + kBoxMargin;
        const float left = c - kBoxMargin, right = c + 1 + kBoxMargin;
        const float nearestX = std::clamp(x, left, right);
        const float nearestY = std::min(y, boxTop);
        const float dx = x - nearestX, dy = y - nearestY;
        if (dx * dx + dy * dy >= radius_ * radius_) continue;
        if (x >= left && x <= right) {
            if (y < boxTop + radius_ && r.y - radius_ >= boxTop - 0.15f) {
                y = boxTop + radius_;
                if (r.vy < 0) r.vy = 0;
            } else if (r.y - radius_ < boxTop - 0.15f) {
                return Fate::Blocked;
            }
        } else if (y - radius_ < boxTop - 0.1f) {
            return Fate::Blocked;
        }
    }
    r.x = x;
    r.y = y;
    // Below the lowest ground the runner has fallen into a pit.
    if (r.y < 9.0f || hit(r, frame)) return Fate::Harmed;
    // The ground sensor: a strip under the feet against the ground tiles.
    r.onGround = false;
    const float sensorY = r.y - sensorBelow_;
    for (int c = static_cast<int>(std::floor(r.x - sensorHalf_)); c <= static_cast<int>(std::floor(r.x + sensorHalf_));
         ++c) {
        const float top = groundTop(c);
        if (top != kNoGround && sensorY - 2.5f / kPtm <= top) r.onGround = true;
    }
    if (wind) {
        if (r.vx > kWindFloor) r.vx -= kWindSlowing;
    } else {
        r.vx = kRunSpeed;
    }
    if (!touching && r.vy > 0 && !r.onGround) r.vy -= kCut;
    return Fate::Safe;
}

int PlayerPolicy::runOn(bool windy, int frames, std::vector<Runner>& path) const {
    path.assign(1, now_);
    Runner r = now_;
    for (int f = 0; f < frames; ++f) {
        if (advance(r, false, windAt(f, windy), f) != Fate::Safe) return f;
        path.push_back(r);
    }
    return frames;
}

PlayerPolicy::Fate PlayerPolicy::jump(const std::vector<Runner>& path, int delay, int hold, bool windy) const {
    if (delay >= static_cast<int>(path.size())) return Fate::Harmed;
    Runner r = path[delay];
    if (!r.onGround) return Fate::Blocked;  // a touch in the air does nothing
    r.vy = kJumpSpeed;
    bool left = false;
    int landedAt = -1;
    for (int f = delay; f < delay + kLongestJump; ++f) {
        const Fate fate = advance(r, f < delay + hold, windAt(f, windy), f);
        if (fate != Fate::Safe) return fate;
        if (!r.onGround) left = true;
        if (left && r.onGround && landedAt < 0 && f + 1 >= delay + hold) landedAt = f;
        if (landedAt >= 0 && f >= landedAt + kAfterLanding) return Fate::Safe;
    }
    return Fate::Blocked;
}

void PlayerPolicy::watch(int frame, StageLayer* stage) {
    // What the screen shows every frame: how fast the upper runner went, and
    // whether snow is blowing and since when.
    ge::Node* upper = stage->getChildByTag(StageLayer::kTagUpperPlayer);
    if (!upper) return;
    const float x = upper->getPositionX() / kPtm;
    const bool wind = stage->isWindBlowing();
    gustFrames_ = wind ? (windNow_ ? gustFrames_ + 1 : 0) : 0;
    windNow_ = wind;
    if (lastX_ >= 0 && frame == lastFrame_ + 1) speed_ = (x - lastX_) * 60;
    lastX_ = x;
    lastFrame_ = frame;
}

int PlayerPolicy::touch(int frame, StageLayer* stage) {
    auto* upper = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagUpperPlayer));
    auto* lower = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagLowerPlayer));
    if (!upper || !lower) return 0;

    const float x = upper->getPositionX() / kPtm;
    const float y = upper->getPositionY() / kPtm - 0.1f;
    const bool wind = windNow_;
    now_.x = x;
    now_.y = y;
    now_.vy = 0;
    now_.vx = wind ? speed_ - kWindSlowing : kRunSpeed;
    now_.onGround = upper->isOnGround() || lower->isOnGround();

    // The bees, from where they are and where they were a frame ago.
    std::vector<Bee> seen;
    for (ge::Node* child : stage->getChildren()) {
        if (!child || child->getTag() != StageLayer::kTagBee) continue;
        Bee bee{child->getPositionX() / kPtm, child->getPositionY() / kPtm - 0.2f, 0, false};
        const size_t i = seen.size();
        if (i < bees_.size()) {
            bee.vy = (bee.y - bees_[i].y) * 60;
            // Rising, a bee gains speed every frame; falling, gravity alone slows it.
            bee.falling = bee.vy < bees_[i].vy - 0.01f || bee.vy > 10;
        }
        seen.push_back(bee);
    }
    bees_ = seen;
    beeTrack_.assign(1, bees_);
    for (int f = 1; f < kLookAhead + kLongestJump; ++f) {
        std::vector<Bee> next = beeTrack_.back();
        for (Bee& b : next) {
            b.vy -= kGravityStep;
            b.y += b.vy / 60;
            const float top = groundTop(static_cast<int>(std::floor(b.x)));
            if (top != kNoGround && b.y - kSmallRadius < top + kBoxMargin) {
                b.y = top + kBoxMargin + kSmallRadius;
                b.vy = 0;
                b.falling = false;
            }
            if (!b.falling) {
                if (b.vy > 10) {
                    b.falling = true;
                } else {
                    b.vy += 1;
                }
            }
        }
        beeTrack_.push_back(next);
    }
    // The bee track is indexed from the next frame on.
    beeTrack_.erase(beeTrack_.begin());

    if (!now_.onGround) {
        openedAt_ = -1;
        return 0;
    }
    // Running on: is there harm within what the screen shows (about 8 m ahead),
    // whether the wind drops or keeps blowing?
    const int horizon = static_cast<int>(8.0f / std::max(now_.vx, 3.0f) * 60);
    std::vector<Runner> paths[2];
    const int frames = std::max(horizon, kLookAhead + 1);
    const int harm[2] = {runOn(false, frames, paths[0]), runOn(true, frames, paths[1])};
    if (harm[0] >= horizon && harm[1] >= horizon) {
        // A danger that shows for a frame and hides the next (a bee between two
        // guesses of its flight) keeps the room counted since it first opened.
        if (++calm_ > 3) openedAt_ = -1;
        return 0;
    }
    calm_ = 0;
    // The jumps that clear it: for each hold, the first run of frames from now at
    // which a jump works whether the wind drops or keeps blowing (or, when no jump
    // works both ways, as the wind blows now).
    int bestHold = 0, bestFirst = 0, bestLength = 0;
    for (int cautious = 1; cautious >= 0 && bestLength == 0; --cautious) {
        for (int hold : kHolds) {
            int first = -1, length = 0;
            for (int k = 0; k <= kLookAhead; ++k) {
                const bool safe = jump(paths[0], k, hold, false) == Fate::Safe &&
                                  (!cautious || jump(paths[1], k, hold, true) == Fate::Safe);
                if (safe) {
                    if (first < 0) first = k;
                    ++length;
                } else if (first >= 0) {
                    break;
                }
            }
            if (length > bestLength) {
                bestHold = hold;
                bestFirst = first;
                bestLength = length;
            }
        }
    }
    if (bestLength == 0) {
        openedAt_ = -1;
        // Nothing clears it: a long jump at the last moment is all there is.
        return harm[0] <= 1 ? kHolds[0] : 0;
    }
    if (bestFirst > 0) {
        openedAt_ = -1;
        return 0;
    }
    if (openedAt_ < 0) openedAt_ = frame;
    // Half the room gone by: tap.
    if (frame - openedAt_ >= bestLength - 1) {
        openedAt_ = -1;
        return bestHold;
    }
    return 0;
}

}  // namespace stagedriver
