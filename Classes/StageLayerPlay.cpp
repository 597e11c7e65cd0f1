// The stage's frame of play, touches, contacts and deaths.
#include "Bee.h"
#include "GameText.h"
#include "Player.h"
#include "StageLayer.h"
#include "SubPlayer.h"
#include "Util.h"
#include "actions/CallFuncN.h"
#include "actions/DelayTime.h"
#include "actions/FadeTo.h"
#include "actions/MoveTo.h"
#include "actions/Sequence.h"
#include "audio/SimpleAudioEngine.h"
#include "content/ParticleSystemQuad.h"
#include "content/Sprite.h"
#include "content/SpriteFrameCache.h"
#include "app/Director.h"
#include "foundation/Log.h"
#include "foundation/String.h"

#include <cmath>
#include <exception>
#include <random>

using namespace ge;

namespace {

// Each physics step advances the worlds by this fixed time, and update turns a frame's elapsed
// time into a whole number of these steps.
constexpr float kStep = 1.0f / 60.0f;
// With 1/60 s steps, a frame of 0.075 s or more (4.5 steps, which rounds to 5) is cut to 4 steps,
// about 0.067 s of play.
constexpr int kMaxStepsPerFrame = 4;
// Degrees per radian with the sign flipped; e.g. a body angle of 0.5 rad gives a node rotation of
// about -28.65.
constexpr float kRotationPerRadian = -57.29578f;

// Replaces the whole linear velocity, so callers pass in the current component they want kept.
void setVelocity(b2Body* body, float vx, float vy) {
    body->SetLinearVelocity(b2Vec2(vx, vy));
}

// The impulse acts at the centre of mass, so it adds no spin; Box2D changes velocity by impulse
// divided by mass, and the last argument wakes a sleeping body.
void impulse(b2Body* body, float x, float y) {
    body->ApplyLinearImpulse(b2Vec2(x, y), body->GetWorldCenter(), true);
}

// The seed set for the stages built from now on (useWindSeedForNewStages).
std::optional<uint32_t> gNewStagesWindSeed;

}  // namespace

// Only seeds drawn by newWindSeed after this call see the change, and stages already seeded keep
// theirs; nullopt goes back to seeds from std::random_device.
void StageLayer::useWindSeedForNewStages(std::optional<uint32_t> seed) {
    gNewStagesWindSeed = seed;
}

// With a fixed seed set, every stage built from then on gets the same seed, and with it the same
// gusts and firework spots.
uint32_t StageLayer::newWindSeed() {
    return gNewStagesWindSeed ? *gNewStagesWindSeed : std::random_device{}();
}

// Reseeding restarts randomEngine's sequence, which showWeather and goal draw from, so the same
// seed repeats the same draws.
void StageLayer::setWindSeed(uint32_t seed) {
    windSeed = seed;
    randomEngine.seed(seed);
}

// Appends a loss with the runner's position in points unless the goal was reached. The result
// tells callers whether to go on to a kill or a killer display. A missing body records the loss at
// the origin. A non-empty list stops pickUpCoinsAndCheckpoints and goal.
bool StageLayer::loseRunner(bool upper, int cause) {
    if (goalReached) {
        return false;
    }
    b2Body* body = upper ? upperBody : lowerBody;
    const b2Vec2 p = body ? body->GetPosition() : b2Vec2(0, 0);
    losses.push_back({upper, cause, Vec2(p.x * kPointsPerMetre, p.y * kPointsPerMetre)});
    return true;
}

// Plays only when Util reports sound effects on; the arguments are no loop, pitch 1, pan 0 and
// gain 1.
void StageLayer::playEffect(const char* name) const {
    if (Util::isSe()) {
        gesound::SimpleAudioEngine::getInstance()->playEffect(name, false, 1.0f, 0.0f, 1.0f);
    }
}

// The layer's parent is taken as the game scene; the HUD lookup, the weather and the fireworks all
// go through it.
Node* StageLayer::getGameScene() {
    return getParent();
}

Node* StageLayer::getHud() {
    Node* scene = getGameScene();
    return scene ? scene->getChildByTag(kSceneTagHud) : nullptr;
}

// Returns null and adds nothing when the file fails to load or there is no parent; otherwise the
// system removes itself from its parent once it finishes.
Node* StageLayer::addParticles(const char* file, const Vec2& at, Node* parent, int z) const {
    ParticleSystemQuad* particles = ParticleSystemQuad::create(file);
    if (!particles || !parent) {
        return nullptr;
    }
    particles->setAutoRemoveOnFinish(true);
    particles->setPosition(at);
    parent->addChild(particles, z);
    return particles;
}

// Box2D refuses type changes while a world is locked inside Step, as in contact callbacks, so such
// requests are queued for applyPendingStatic; a null body is ignored.
void StageLayer::makeStatic(b2Body* body) {
    if (!body) {
        return;
    }
    if (body->GetWorld()->IsLocked()) {
        pendingStatic.push_back(body);
    } else {
        body->SetType(b2_staticBody);
    }
}

// Swapping the queue out first leaves the member list empty and walks a local copy, so a body
// queued during the walk is not lost. update calls this right after both worlds step.
void StageLayer::applyPendingStatic() {
    std::vector<b2Body*> bodies;
    bodies.swap(pendingStatic);
    for (b2Body* body : bodies) {
        body->SetType(b2_staticBody);
    }
}

// Does nothing, and does not count the frame, until both player nodes exist.
void StageLayer::update(float delta) {
    auto* upper = static_cast<Player*>(getChildByTag(kTagUpperPlayer));
    auto* lower = static_cast<Player*>(getChildByTag(kTagLowerPlayer));
    if (!upper || !lower) {
        return;
    }

    ++playFrames;
    // Play moves in fixed 1/60 s steps, as many as the frame's time covers (rounded to the
    // nearest step, the rest carried over), so the pace is the same at any refresh rate; a
    // frame takes at most a few, so a stall slows the game down instead of fast-forwarding.
    pendingStepTime += delta;
    // E.g. at 50 Hz, delta 0.02 s gives 1.2 + 0.5 = 1.7, floored to 1 step, with 0.0033 s carried.
    // A 0.016 s frame gives 1.46, so 1 step and a carry of about -0.0007 s; the carry can go
    // negative.
    int steps = static_cast<int>(std::floor(pendingStepTime / kStep + 0.5f));
    if (steps > kMaxStepsPerFrame) {
        steps = kMaxStepsPerFrame;
        // Setting the accumulator to exactly the capped steps' time makes the subtraction below
        // leave zero, so the excess is dropped and not carried into later frames.
        pendingStepTime = steps * kStep;
    }
    pendingStepTime -= steps * kStep;
    for (int i = 0; i < steps; ++i) {
        if (i > 0 && !getScheduler()->hasPerFrameCallback(this)) {
            break;  // a death or the goal ended play during the last step
        }
        // 8 velocity and 3 position iterations per step; a stage with no lower world steps only
        // the upper one.
        upperWorld->Step(kStep, 8, 3);
        if (lowerWorld) {
            lowerWorld->Step(kStep, 8, 3);
        }
        // Done before syncing and driving so that bodies turned static by this step's contacts are
        // skipped by syncSprites and by the dynamic-type checks below.
        applyPendingStatic();

        // Sprites are moved to their bodies first, because the coin, checkpoint, ground and camera
        // checks below read node positions, not body positions.
        syncSprites(upperWorld, true);
        if (lowerWorld) {
            syncSprites(lowerWorld, false);
        }
        pickUpCoinsAndCheckpoints();
        testGround();
        driveUpperRunner();
        driveLowerRunner();
        moveCamera();
        shortenJumps();
    }
}

// Copies each non-static body's position and angle to its sprite. Vertical offsets in metres
// depend on the tag: upper runner +0.1, lower runner -0.2, bee +0.2. Bodies without a sprite are
// skipped.
void StageLayer::syncSprites(b2World* world, bool upper) {
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (body->GetType() == b2_staticBody) {
            continue;
        }
        Sprite* sprite = spriteOf(body);
        if (!sprite) {
            continue;
        }
        const b2Vec2 p = body->GetPosition();
        const int tag = sprite->getTag();
        if (upper && tag == kTagUpperPlayer) {
            sprite->setPosition(p.x * kPointsPerMetre, (p.y + 0.1f) * kPointsPerMetre);
        } else if (!upper && tag == kTagLowerPlayer) {
            sprite->setPosition(p.x * kPointsPerMetre, (p.y - 0.2f) * kPointsPerMetre);
        } else if (upper && tag == kTagBee) {
            // A bee that is not falling gets an upward impulse of 1 each step. Once its upward
            // speed passes 10 it is marked falling and no longer pushed, until BeginContact clears
            // the mark when it meets ground.
            auto* bee = static_cast<Bee*>(sprite);
            if (!bee->isFalling()) {
                if (body->GetLinearVelocity().y > 10) {
                    bee->setFalling(true);
                } else {
                    impulse(body, 0, 1);
                }
            }
            sprite->setPosition(p.x * kPointsPerMetre, (p.y + 0.2f) * kPointsPerMetre);
        } else {
            sprite->setPosition(p.x * kPointsPerMetre, p.y * kPointsPerMetre);
        }
        sprite->setRotation(body->GetAngle() * kRotationPerRadian);
    }
}

void StageLayer::pickUpCoinsAndCheckpoints() {
    // A lost run takes nothing more: after a fall past the water line play runs on
    // while the killer is shown, and a checkpoint the surviving runner passed then
    // would be offered as a place to continue from that both never reached.
    if (!losses.empty()) {
        return;
    }
    Node* upper = getChildByTag(kTagUpperPlayer);
    Node* lower = getChildByTag(kTagLowerPlayer);
    // The upper runner's box, starting at its lower-left corner, with its unscaled content size
    // less 10 points of height; update has already checked that both runners exist.
    const Rect box = upper->getBoundingBox();
    const Rect feet(box.getMinX(), box.getMinY(), upper->getContentSize().width, upper->getContentSize().height - 10);
    // Children go while the list is walked: walk a copy.
    Vector<Node*> children = getChildren();
    for (Node* child : children) {
        if (!child) {
            continue;
        }
        // An exception while handling one child is logged, and the walk goes on with the next
        // child.
        try {
            const int tag = child->getTag();
            if (tag == kTagCoin) {
                const float x = child->getPositionX();
                // Coins more than 50 points left or right of the upper runner are skipped before
                // any rectangle test. The lower runner is tested only inside that same window, and
                // driveLowerRunner keeps it near the upper runner's x.
                if (x < upper->getPositionX() - 50 || x > upper->getPositionX() + 50) {
                    continue;
                }
                const Rect coin = child->getBoundingBox();
                if (!feet.intersectsRect(coin) && !lower->getBoundingBox().intersectsRect(coin)) {
                    continue;
                }
                playEffect("coin07.mp3");
                // Bingo stages add 3 per coin, others 1; e.g. 12 held plus a bingo coin stores and
                // shows 15.
                const int coins = Util::getPlayCoin() + (Util::isStageBingo(stage) ? 3 : 1);
                Util::setPlayCoin(coins);
                child->removeFromParentAndCleanup(true);
                if (Node* hud = getHud()) {
                    setShownText(hud->getChildByTag(kHudTagCoinLabel), formatString("%d", coins));
                }
            } else if (tag > kTagCheckpoint) {
                const int n = tag - kTagCheckpoint;
                if (n <= currentCheckpoint || !box.intersectsRect(child->getBoundingBox())) {
                    continue;
                }
                addParticles("burst.plist", child->getPosition(), this, 18);
                playEffect("checkpoint.mp3");
                currentCheckpoint = n;
                // false: the meter gets only a flag, without the grey covered bar.
                markCheckpointOnMeter(false);
            }
        } catch (const std::exception&) {
            log("catch error!");
        }
    }
}

// On-ground state is worked out each step from overlaps, not only from contacts. The upper
// runner's ground sensor, converted into each ground sprite's parent space, and the lower runner's
// box are tested against upper-world ground within 50 points of the upper runner's x. Nothing is
// tested while lowerKillLine.y is 0.
void StageLayer::testGround() {
    auto* upper = static_cast<Player*>(getChildByTag(kTagUpperPlayer));
    auto* lower = static_cast<Player*>(getChildByTag(kTagLowerPlayer));
    Sprite* sensor = upper->getGroundSensor();
    bool sensorHit = false;
    bool lowerHit = false;
    if (sensor && lowerKillLine.y != 0) {
        const Vec2 world = upper->convertToWorldSpace(sensor->getPosition());
        const Size sensorSize = sensor->getContentSize();
        for (b2Body* body = upperWorld->GetBodyList(); body; body = body->GetNext()) {
            Sprite* ground = spriteOf(body);
            if (!ground || ground->getTag() != kTagGround || !ground->getParent()) {
                continue;
            }
            if (ground->getPositionX() < upper->getPositionX() - 50 ||
                ground->getPositionX() > upper->getPositionX() + 50) {
                continue;
            }
            const Vec2 p = ground->getParent()->convertToNodeSpace(world);
            const Rect sensorRect(p.x - sensorSize.width / 2, p.y - sensorSize.height / 2, sensorSize.width,
                                  sensorSize.height);
            const Rect groundBox = ground->getBoundingBox();
            if (sensorRect.intersectsRect(groundBox)) {
                sensorHit = true;
            }
            // Once the sensor has hit, later grounds skip this test, so lowerHit only matters when
            // sensorHit stays false.
            if (!sensorHit && lower->getBoundingBox().intersectsRect(groundBox)) {
                lowerHit = true;
            }
        }
    }
    // A sensor hit lands both runners and restarts both run animations only on the upper runner's
    // landing step. A lower-only hit lands just the lower runner. No hit puts both in the air,
    // which lets shortenJumps act on them.
    if (sensorHit) {
        if (!upper->isOnGround()) {
            upper->startRunAnimation();
            lower->startRunAnimation();
        }
        upper->setOnGround(true);
        lower->setOnGround(true);
    } else if (lowerHit) {
        if (!lower->isOnGround()) {
            lower->startRunAnimation();
        }
        lower->setOnGround(true);
    } else {
        upper->setOnGround(false);
        lower->setOnGround(false);
    }
}

// Keeps the upper runner at kRunSpeed with an impulse equal to the speed gap. Under wind it is
// instead pushed back by 0.02 each step until its x speed is -5 or less. Nothing happens once a
// death has made the body static.
void StageLayer::driveUpperRunner() {
    Node* upper = getChildByTag(kTagUpperPlayer);
    if (upperBody->GetType() != b2_dynamicBody) {
        return;
    }
    const float vx = upperBody->GetLinearVelocity().x;
    if (wind) {
        if (vx > -5) {
            impulse(upperBody, -0.02f, 0);
        }
    } else if (vx != kRunSpeed) {
        impulse(upperBody, kRunSpeed - vx, 0);
    }
    // For character 101, all followers stop horizontally while the first follower is more than 5
    // points ahead of the runner; otherwise each is driven toward kRunSpeed. Wind is not applied
    // to them.
    if (upperNo == 101 && !upperFollowerBodies.empty()) {
        const bool ahead = upper->getPositionX() + 5 < spriteOf(upperFollowerBodies.front())->getPositionX();
        for (b2Body* body : upperFollowerBodies) {
            const b2Vec2 v = body->GetLinearVelocity();
            if (ahead) {
                setVelocity(body, 0, v.y);
            } else if (v.x != kRunSpeed) {
                impulse(body, kRunSpeed - v.x, 0);
            }
        }
    }
    // Dropping below the lower kill line is a water loss for the upper runner, and after the goal
    // loseRunner refuses it.
    if (upper->getPositionY() < lowerKillLine.y && loseRunner(true, kLossWater)) {
        showLowerKiller();
    }
}

// Holds the lower runner to the upper runner's x. More than 5 points ahead, it stops horizontally;
// more than 5 behind, it gets a forward impulse of 1 each step. E.g. upper at 200: lower at 207
// stops, lower at 193 is pushed, and in between it follows the wind or kRunSpeed rule.
void StageLayer::driveLowerRunner() {
    Node* upper = getChildByTag(kTagUpperPlayer);
    Node* lower = getChildByTag(kTagLowerPlayer);
    if (lowerBody->GetType() != b2_dynamicBody) {
        return;
    }
    const b2Vec2 v = lowerBody->GetLinearVelocity();
    if (upper->getPositionX() + 5 < lower->getPositionX()) {
        setVelocity(lowerBody, 0, v.y);
    } else if (upper->getPositionX() - 5 > lower->getPositionX()) {
        impulse(lowerBody, 1, 0);
    } else if (wind) {
        if (v.x > -5) {
            impulse(lowerBody, -0.02f, 0);
        }
    } else if (v.x != kRunSpeed) {
        impulse(lowerBody, kRunSpeed - v.x, 0);
    }
    // Rising above the upper kill line is the lower runner's water loss.
    if (lower->getPositionY() > upperKillLine.y && loseRunner(false, kLossWater)) {
        showUpperKiller();
    }
    if (lowerNo == 101 && !lowerFollowerBodies.empty()) {
        const bool ahead = lower->getPositionX() + 5 < spriteOf(lowerFollowerBodies.front())->getPositionX();
        for (b2Body* body : lowerFollowerBodies) {
            const b2Vec2 fv = body->GetLinearVelocity();
            if (ahead) {
                setVelocity(body, 0, fv.y);
                continue;
            }
            Sprite* follower = spriteOf(body);
            // A follower more than 50 points past the upper kill line is hidden and made static at
            // once. This runs after Step, outside the world lock, so SetType is called directly.
            if (follower->getPositionY() > upperKillLine.y + 50) {
                follower->setVisible(false);
                body->SetType(b2_staticBody);
            }
            // The type is checked again because the body may have just been made static above.
            if (body->GetType() == b2_dynamicBody && fv.x != kRunSpeed) {
                impulse(body, kRunSpeed - fv.x, 0);
            }
        }
    }
}

// Scrolls only while both runners are dynamic, so it stops once a death has frozen either one. The
// target leads the upper runner by 100 points and, here, only moves forward and stays short of the
// goal. E.g. runner 500, target 580, goal 3000: target and shade go to 600.
void StageLayer::moveCamera() {
    if (upperBody->GetType() != b2_dynamicBody || lowerBody->GetType() != b2_dynamicBody) {
        return;
    }
    Node* upper = getChildByTag(kTagUpperPlayer);
    Node* target = getChildByTag(kTagCameraTarget);
    Node* goal = getChildByTag(kTagGoal);
    // Without a goal flag the camera has nothing to stop at and stays.
    if (!target || !goal) {
        return;
    }
    const float ahead = upper->getPositionX() + 100;
    if (ahead > target->getPositionX() && ahead < goal->getPositionX()) {
        target->setPosition(ahead, target->getPositionY());
        if (Node* shade = getChildByTag(kTagShade)) {
            shade->setPosition(ahead, shade->getPositionY());
        }
    }
}

// While touching is false, each step an airborne upper runner moving up gets a downward impulse of
// 7. An airborne lower runner moving down, the way its jumps go, gets an upward 7. Followers of
// character 101 get 3. Releasing early thus cuts a jump short.
void StageLayer::shortenJumps() {
    if (touching) {
        return;
    }
    auto* upper = static_cast<Player*>(getChildByTag(kTagUpperPlayer));
    auto* lower = static_cast<Player*>(getChildByTag(kTagLowerPlayer));
    const float vyU = upperBody->GetLinearVelocity().y;
    const float vyL = lowerBody->GetLinearVelocity().y;
    if (vyU > 0 && !upper->isOnGround()) {
        if (upperBody->GetType() == b2_dynamicBody) {
            impulse(upperBody, 0, -7);
        }
        if (upperNo == 101) {
            for (b2Body* body : upperFollowerBodies) {
                if (body->GetType() == b2_dynamicBody) {
                    impulse(body, 0, -3);
                }
            }
        }
    }
    if (vyL < 0 && !lower->isOnGround()) {
        if (lowerBody->GetType() == b2_dynamicBody) {
            impulse(lowerBody, 0, 7);
        }
        if (lowerNo == 101) {
            for (b2Body* body : lowerFollowerBodies) {
                if (body->GetType() == b2_dynamicBody) {
                    impulse(body, 0, 3);
                }
            }
        }
    }
}

// r = x · (barWidth / goalX) / markerWidth, used as the marker's x scale; e.g. bar 400, goal 4000,
// runner 1000, marker width 2 gives 1000 · 0.1 / 2 = 50. Values past 100 fold back, so 110 becomes
// 90.
void StageLayer::updateMeterMarker(float) {
    Node* upper = getChildByTag(kTagUpperPlayer);
    Node* goal = getChildByTag(kTagGoal);
    Node* hud = getHud();
    Node* meter = hud ? hud->getChildByTag(kHudTagMeter) : nullptr;
    // Also returns when the goal's x is not positive, which keeps the division by it away from
    // zero.
    if (!upper || !goal || !meter || goal->getPositionX() <= 0) {
        return;
    }
    Node* bar = meter->getChildByTag(kMeterTagBar);
    Node* marker = meter->getChildByTag(kMeterTagMarker);
    if (!bar || !marker || marker->getContentSize().width <= 0) {
        return;
    }
    float r =
        upper->getPositionX() * (bar->getContentSize().width / goal->getPositionX()) / marker->getContentSize().width;
    if (r > 100) {
        r = 100 - (r - 100);
    }
    marker->setScaleX(r);
}

// Uses the same scaled progress r as updateMeterMarker. The flag goes at the marker's x plus r
// marker widths plus half a width. withCoveredBar adds a grey strip over the bar up to that
// length. Nothing is drawn before checkpoint 1.
void StageLayer::markCheckpointOnMeter(bool withCoveredBar) {
    Node* upper = getChildByTag(kTagUpperPlayer);
    Node* goal = getChildByTag(kTagGoal);
    Node* hud = getHud();
    Node* meter = hud ? hud->getChildByTag(kHudTagMeter) : nullptr;
    if (currentCheckpoint < 1 || !upper || !goal || !meter || goal->getPositionX() <= 0) {
        return;
    }
    Node* bar = meter->getChildByTag(kMeterTagBar);
    Node* marker = meter->getChildByTag(kMeterTagMarker);
    if (!bar || !marker || marker->getContentSize().width <= 0) {
        return;
    }
    const float markerWidth = marker->getContentSize().width;
    float r = upper->getPositionX() * (bar->getContentSize().width / goal->getPositionX()) / markerWidth;
    if (r > 100) {
        r = 100 - (r - 100);
    }
    if (Sprite* flag = Sprite::createWithSpriteFrameName("meter_flag.png")) {
        flag->setPosition(marker->getPositionX() + r * markerWidth + markerWidth / 2,
                          meter->getContentSize().height / 2 + 7);
        // The flag goes 2 above the marker's z, and the grey strip below goes 1 above it, so the
        // flag stays over the strip.
        meter->addChild(flag, marker->getLocalZOrder() + 2);
    }
    if (withCoveredBar) {
        Sprite* covered = Sprite::create();
        // The strip is r marker widths long, the same as the marker's scaled width; e.g. r 50 with
        // width 2 gives 100 points.
        covered->setTextureRect(Rect(0, 0, r * markerWidth, bar->getContentSize().height));
        covered->setColor(Color3B(80, 80, 80));
        // Left-aligns the strip with the bar, taking both as centre-anchored: bar x minus half the
        // bar's width plus half the strip's width.
        covered->setPosition(
            bar->getPositionX() - bar->getContentSize().width / 2 + covered->getContentSize().width / 2,
            bar->getPositionY());
        meter->addChild(covered, marker->getLocalZOrder() + 1);
    }
}

// Stage file 8 sends sakura in from the top-right of the window. Stage file 5 gets, on each call,
// a one-in-two chance of a 2-second gust with snow. Any other stage unschedules this selector on
// its first call. Particles go on the game scene at z 18.
void StageLayer::showWeather(float) {
    const int fileNo = Util::getStageFileNo(stage);
    const Size win = Director::getInstance()->getWinSize();
    if (fileNo == 8) {
        // Weather starts only once the camera target exists.
        if (getChildByTag(kTagCameraTarget)) {
            if (ParticleSystemQuad* sakura = ParticleSystemQuad::create("sakura.plist")) {
                sakura->setAutoRemoveOnFinish(true);
                const Size size = sakura->getContentSize();
                sakura->setPosition(win.width + size.width / 2, win.height - size.height / 2);
                if (Node* scene = getGameScene()) {
                    scene->addChild(sakura, 18);
                }
            }
        }
    } else if (fileNo == 5) {
        // Drawing from the seeded randomEngine makes the gust pattern repeat for a repeated seed.
        if ((randomEngine() & 1u) == 0) {
            return;
        }
        if (getChildByTag(kTagCameraTarget)) {
            // endWind clears the flag after 2 s. While it is set, both drive methods push the
            // runners backward instead of holding kRunSpeed.
            scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::endWind), 2.0f);
            wind = true;
            if (ParticleSystemQuad* snow = ParticleSystemQuad::create("snow.plist")) {
                snow->setScale(2);
                snow->setAutoRemoveOnFinish(true);
                snow->setPosition(win.width + snow->getContentSize().width / 2, win.height);
                if (Node* scene = getGameScene()) {
                    scene->addChild(snow, 18);
                }
            }
        }
    } else {
        unschedule(GE_SCHEDULE_SELECTOR(StageLayer::showWeather));
    }
}

void StageLayer::endWind(float) {
    wind = false;
}

void StageLayer::ShowShadow() {
    if (Node* shade = getChildByTag(kTagShade)) {
        // Fades the shade up to alpha 240 over 0.5 s, holds it 0.25 s, and fades it back to 0;
        // moveCamera keeps the shade level with the camera target.
        shade->runAction(
            Sequence::create(FadeTo::create(0.5f, 240), DelayTime::create(0.25f), FadeTo::create(0.5f, 0), nullptr));
    }
}

// Touches.

void StageLayer::jump() {
    // Each grounded runner gets its vertical speed zeroed and then an impulse of kJumpSpeed,
    // upward for the upper runner and downward for the lower. The runners' on-ground flags are
    // left for testGround to clear. touching is set even with no jump, so shortenJumps leaves
    // rising jumps alone.
    auto* upper = static_cast<Player*>(getChildByTag(kTagUpperPlayer));
    auto* lower = static_cast<Player*>(getChildByTag(kTagLowerPlayer));
    bool jumped = false;
    if (upper && lower && upperBody && lowerBody) {
        const float vx = upperBody->GetLinearVelocity().x;
        if (upper->isOnGround()) {
            setVelocity(upperBody, vx, 0);
            impulse(upperBody, 0, kJumpSpeed);
            upper->showJumpPose();
            jumped = true;
        }
        if (Util::getUpperNo() == 101) {
            for (b2Body* body : upperFollowerBodies) {
                // Followers jump on their own ground state and clear it here, because testGround
                // does not track them.
                auto* follower = static_cast<SubPlayer*>(spriteOf(body));
                if (follower->isOnGround()) {
                    setVelocity(body, body->GetLinearVelocity().x, 0);
                    impulse(body, 0, kJumpSpeed);
                    follower->showJumpPose();
                    follower->setOnGround(false);
                }
            }
        }
        if (lower->isOnGround()) {
            // The lower runner keeps the upper runner's x speed, not its own.
            setVelocity(lowerBody, vx, 0);
            impulse(lowerBody, 0, -kJumpSpeed);
            lower->showJumpPose();
            jumped = true;
        }
        if (Util::getLowerNo() == 101) {
            for (b2Body* body : lowerFollowerBodies) {
                auto* follower = static_cast<SubPlayer*>(spriteOf(body));
                if (follower->isOnGround()) {
                    setVelocity(body, body->GetLinearVelocity().x, 0);
                    impulse(body, 0, -kJumpSpeed);
                    follower->showJumpPose();
                    follower->setOnGround(false);
                }
            }
        }
    }
    // One sound plays if either main runner jumped; follower jumps alone stay silent.
    if (jumped) {
        playEffect("jump02.mp3");
    }
    touching = true;
}

// Contacts.

void StageLayer::BeginContact(b2Contact* contact) {
    // Runs inside Step with the world locked, so body type changes must go through makeStatic's
    // queue. Contacts where either body has no sprite are ignored.
    Sprite* spriteA = spriteOf(contact->GetFixtureA()->GetBody());
    Sprite* spriteB = spriteOf(contact->GetFixtureB()->GetBody());
    if (!spriteA || !spriteB) {
        return;
    }
    const int a = spriteA->getTag();
    const int b = spriteB->getTag();

    if (a == kTagUpperPlayer || b == kTagUpperPlayer) {
        const int other = a == kTagUpperPlayer ? b : a;
        auto* upper = static_cast<Player*>(a == kTagUpperPlayer ? spriteA : spriteB);
        // Landing restarts the lower runner's run animation without setting its on-ground flag;
        // testGround sets both after the step.
        if (other == kTagGround) {
            if (!upper->isOnGround()) {
                upper->startRunAnimation();
                upper->setOnGround(true);
                if (auto* lower = static_cast<Player*>(getChildByTag(kTagLowerPlayer))) {
                    lower->startRunAnimation();
                }
            }
        } else if (other == kTagUpperHazard || other == kTagBee || other == kTagDeadlyBlock) {
            // The other sprite's tag becomes the loss cause, and after the goal loseRunner
            // refuses, so nothing follows.
            if (loseRunner(true, other)) {
                killPlayer(true);
            }
        } else if (other == kTagGoal) {
            goal();
        }
    }
    // The lower runner's test is skipped whenever either sprite is ground; its ground state comes
    // only from testGround.
    if ((a == kTagLowerPlayer || b == kTagLowerPlayer) && a != kTagGround && b != kTagGround) {
        const int other = a == kTagLowerPlayer ? b : a;
        if ((other == kTagLowerHazard || other == kTagDeadlyBlock) && loseRunner(false, other)) {
            killPlayer(false);
        }
    }
    if ((a == kTagBee && b == kTagGround) || (a == kTagGround && b == kTagBee)) {
        static_cast<Bee*>(a == kTagBee ? spriteA : spriteB)->setFalling(false);
    }

    // Follower tags are four consecutive values from firstTag, so firstTag+3 matches and
    // firstTag+4 does not. Ground lands the follower. A deadly contact for its side hides it and
    // queues its body to become static.
    auto followerRule = [&](int firstTag, const std::vector<b2Body*>& bodies, bool upperSide) {
        const bool aIs = a >= firstTag && a < firstTag + 4;
        const bool bIs = b >= firstTag && b < firstTag + 4;
        if (!aIs && !bIs) {
            return;
        }
        auto* follower = static_cast<SubPlayer*>(aIs ? spriteA : spriteB);
        b2Body* body = aIs ? contact->GetFixtureA()->GetBody() : contact->GetFixtureB()->GetBody();
        const int other = aIs ? b : a;
        const bool deadly = upperSide ? (other == kTagUpperHazard || other == kTagBee || other == kTagDeadlyBlock)
                                      : (other == kTagLowerHazard || other == kTagDeadlyBlock);
        if (other == kTagGround) {
            if (!follower->isOnGround()) {
                follower->startRunAnimation();
                follower->setOnGround(true);
            }
        } else if (deadly) {
            follower->setVisible(false);
            makeStatic(body);
        }
    };
    if (upperNo == 101) {
        followerRule(kTagUpperFollower, upperFollowerBodies, true);
    }
    if (lowerNo == 101) {
        followerRule(kTagLowerFollower, lowerFollowerBodies, false);
    }
}

// Leaving ground is not handled here; testGround clears on-ground state each step.
void StageLayer::EndContact(b2Contact*) {}

void StageLayer::goal() {
    // The flag is reached once, and not by a run already lost: the runner may touch
    // it again on its way past, and a lost runner's partner may still run into it.
    if (goalReached || !losses.empty()) {
        return;
    }
    // The clear result shows after 1 s. Thirty more bursts follow, one every 0.25 s until 7.5 s,
    // each at a point drawn from the seeded randomEngine.
    goalReached = true;
    const Size win = Director::getInstance()->getWinSize();
    Node* scene = getGameScene();
    addParticles("firework1.plist", Vec2(win.width / 2, win.height / 2), scene, kSceneZFireworks);
    addParticles("firework2.plist", Vec2(win.width / 2, win.height / 2), scene, kSceneZFireworks);
    runAction(Sequence::create(DelayTime::create(1.0f),
                               CallFuncN::create([this](Node*) { showResultOver(kResultClear); }), nullptr));
    // Five entries for the draw's range 0 to 4. The last two are the same point, so that point
    // comes up twice as often.
    static const Vec2 places[] = {Vec2(300, 350), Vec2(150, 350), Vec2(50, 450), Vec2(250, 450), Vec2(250, 450)};
    for (int i = 1; i <= 30; ++i) {
        const Vec2 at = places[std::uniform_int_distribution<int>(0, 4)(randomEngine)];
        runAction(Sequence::create(DelayTime::create(i * 0.25f),
                                   CallFuncN::create([this, at](Node*) { burstFireworks(at); }), nullptr));
    }
}

void StageLayer::burstFireworks(const Vec2& at) {
    Node* scene = getGameScene();
    addParticles("firework1.plist", at, scene, kSceneZFireworks);
    addParticles("firework2.plist", at, scene, kSceneZFireworks);
}

// Death.

void StageLayer::killPlayer(bool upper) {
    // Stopping the per-frame update also ends update's loop of steps. The camera moves to the
    // upper runner after 0.1 s whichever runner died, and the dead runner explodes after 0.75 s.
    unscheduleUpdate();
    scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::followUpperPlayer), 0.1f);
    if (upper) {
        scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::explodeUpperPlayer), 0.75f);
    } else {
        scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::explodeLowerPlayer), 0.75f);
    }
}

void StageLayer::followUpperPlayer(float) {
    unscheduleUpdate();
    Node* target = getChildByTag(kTagCameraTarget);
    Node* upper = getChildByTag(kTagUpperPlayer);
    if (target && upper) {
        // Glides the camera target over 0.75 s to the upper runner's x, keeping its y.
        target->runAction(MoveTo::create(0.75f, Vec2(upper->getPositionX(), target->getPositionY())));
    }
}

void StageLayer::explodeUpperPlayer(float) {
    // The flag stops a second call from adding another explosion and another game-over timer.
    if (upperExploded) {
        return;
    }
    upperExploded = true;
    if (Node* upper = getChildByTag(kTagUpperPlayer)) {
        upper->setVisible(false);
        addParticles("chrbom3.plist", upper->getPosition(), this, 18);
    }
    finishPlayerDeath(true);
}

void StageLayer::explodeLowerPlayer(float) {
    if (lowerExploded) {
        return;
    }
    lowerExploded = true;
    if (Node* lower = getChildByTag(kTagLowerPlayer)) {
        lower->setVisible(false);
        addParticles("chrbom3.plist", lower->getPosition(), this, 18);
    }
    finishPlayerDeath(false);
}

void StageLayer::finishPlayerDeath(bool upper) {
    scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::showGameOver), 0.75f);
    // Freezing the body through makeStatic also stops the drive methods and moveCamera, which skip
    // non-dynamic bodies.
    makeStatic(upper ? upperBody : lowerBody);
    playEffect("powerdown07.mp3");
}

void StageLayer::showGameOver(float) {
    // Clears every pending selector on this layer, such as showWeather or endWind, before the
    // game-over result.
    unscheduleAll();
    showResultOver(kResultGameOver);
}
