/*
 * Builds and runs one stage of a two-lane runner. The stage and continue point come from
 * UserDefault. Tiles of the TMX map become Box2D bodies in two worlds with opposite gravity: an
 * upper one and a lower one. The layer is the contact listener of both worlds. It also places an
 * upper and a lower runner (with up to four followers each), parallax backgrounds, water strips, a
 * tap handler and a camera that follows a hidden target. The map and the parallax node are held by
 * retain/release through their setters. A file-wide pointer makes sure a stage stops only the
 * video recording it started itself.
 */
#include "StageLayer.h"

#include "Bee.h"
#include "PlatformBridge.h"
#include "Player.h"
#include "SubPlayer.h"
#include "Util.h"
#include "actions/Animate.h"
#include "actions/Follow.h"
#include "actions/RepeatForever.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Animation.h"
#include "content/ParallaxNode.h"
#include "content/Sprite.h"
#include "content/SpriteBatchNode.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "content/TMXLayer.h"
#include "content/TMXTiledMap.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "platform/UserDefault.h"
#include "renderer/Texture2D.h"

#include <cmath>
#include <new>
#include <random>

using namespace ge;

namespace {

// Multiply a point value by this to get Box2D metres; multiply by kPointsPerMetre to go back.
constexpr float kMetresPerPoint = 1.0f / StageLayer::kPointsPerMetre;

// Art of stage index 0 is that of file 1.
int artNo(int fileNo) {
    // artNo(0) is 1 and artNo(7) is 7, so file numbers below 1 reuse the art of file 1.
    return fileNo >= 1 ? fileNo : 1;
}

// A missing key reads as 0. A tile with no "category" therefore becomes ground in
// createTileObject.
int intProperty(const ValueMap& properties, const char* name) {
    auto found = properties.find(name);
    return found == properties.end() ? 0 : found->second.asInt();
}

}  // namespace

// Maps a stage file number to the layer colour. Files 3, 6 and 8 share one colour. Any other
// number, including 0 and 1, gets the default sky colour.
Color4B StageLayer::backgroundColorFor(int fileNo) {
    switch (fileNo) {
        case 2:
            return Color4B(199, 204, 150, 255);
        case 3:
        case 6:
        case 8:
            return Color4B(179, 230, 245, 255);
        case 4:
            return Color4B(105, 201, 207, 255);
        case 5:
            return Color4B(59, 38, 94, 255);
        case 7:
            return Color4B(20, 33, 69, 255);
        case 9:
            return Color4B(230, 235, 242, 255);
        case 10:
            return Color4B(61, 181, 245, 255);
        default:
            return Color4B(176, 232, 255, 255);
    }
}

// Uses two-phase creation. A failed init deletes the layer, and a successful one is autoreleased.
StageLayer* StageLayer::create() {
    auto* layer = new (std::nothrow) StageLayer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

namespace {
// The stage whose recording is being made: a stage that is left ends only its own
// recording, not the one the next stage (a retry) has already started.
StageLayer* gRecordingStage = nullptr;
}  // namespace

// Does nothing unless this stage is the one that started the current recording. The pointer is
// cleared first, so the destructor's call after cleanup stops nothing twice.
void StageLayer::stopOwnRecording() {
    if (gRecordingStage != this) {
        return;
    }
    gRecordingStage = nullptr;
    stopVideoRecording();
}

// Stops the recording as soon as the layer leaves the scene graph, not only when it is destroyed.
void StageLayer::cleanup() {
    stopOwnRecording();
    LayerColor::cleanup();
}

// Gives back the references the setters took. Deleting a b2World also destroys every body it
// holds.
StageLayer::~StageLayer() {
    stopOwnRecording();
    if (tiledMap) {
        tiledMap->release();
    }
    if (parallaxNode) {
        parallaxNode->release();
    }
    delete upperWorld;
    delete lowerWorld;
}

// Retains the new map before releasing the old one. Passing the current map returns early, so its
// count is never dropped by a release.
void StageLayer::setTiledMap(TMXTiledMap* map) {
    if (map == tiledMap) {
        return;
    }
    if (map) {
        map->retain();
    }
    if (tiledMap) {
        tiledMap->release();
    }
    tiledMap = map;
}

void StageLayer::setParallaxNode(ParallaxNode* node) {
    if (node == parallaxNode) {
        return;
    }
    if (node) {
        node->retain();
    }
    if (parallaxNode) {
        parallaxNode->release();
    }
    parallaxNode = node;
}

void StageLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // The worlds' debug shapes are never shown; only the layer colour is drawn.
    LayerColor::draw(renderer, transform, flags);
}

// The two worlds get gravity of opposite sign. With this layer as the listener of both, one
// callback receives contacts from either world.
void StageLayer::initWorlds() {
    upperWorld = new b2World(b2Vec2(0, -kGravity));
    lowerWorld = new b2World(b2Vec2(0, kGravity));
    upperWorld->SetContactListener(this);
    lowerWorld->SetContactListener(this);
}

// Casts back whatever the body's user data points to. For runner bodies that is the Player node. A
// null body gives null.
Sprite* StageLayer::spriteOf(b2Body* body) {
    return body ? reinterpret_cast<Sprite*>(body->GetUserData().pointer) : nullptr;
}

namespace {

// Moving bodies weigh 1 kg so that an impulse is the change of velocity. Their
// fixtures have no density, which this Box2D turns into no mass at all (a body that
// never moves), so the mass is set here.
void giveUnitMass(b2Body* body) {
    if (body->GetType() == b2_dynamicBody) {
        b2MassData mass;
        mass.mass = 1;
        mass.center.SetZero();
        mass.I = 0;
        body->SetMassData(&mass);
    }
}

}  // namespace

// The body always goes into the upper world, plus a copy into the lower world when bothWorlds is
// set. The copy shares the same user data, so a contact in either world maps to the same sprite.
// Only the upper body is returned.
b2Body* StageLayer::createBody(const b2BodyDef& bodyDef, const b2FixtureDef& fixtureDef, bool bothWorlds) {
    b2Body* body = upperWorld->CreateBody(&bodyDef);
    body->CreateFixture(&fixtureDef);
    giveUnitMass(body);
    if (bothWorlds && lowerWorld) {
        b2Body* copy = lowerWorld->CreateBody(&bodyDef);
        copy->CreateFixture(&fixtureDef);
        giveUnitMass(copy);
    }
    return body;
}

// Runner bodies are dynamic circles that never rotate and have no friction or bounce. Each carries
// its sprite as user data and is given a 1 kg mass.
b2Body* StageLayer::createRunnerBody(b2World* world, Node* sprite, const b2Vec2& position, float radius) {
    b2BodyDef bodyDef;
    bodyDef.type = b2_dynamicBody;
    bodyDef.fixedRotation = true;
    bodyDef.position = position;
    bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(sprite);
    b2Body* body = world->CreateBody(&bodyDef);
    b2CircleShape circle;
    circle.m_radius = radius;
    b2FixtureDef fixtureDef;
    fixtureDef.shape = &circle;
    fixtureDef.friction = 0;
    fixtureDef.restitution = 0;
    fixtureDef.density = 0;
    fixtureDef.filter.categoryBits = 1;
    fixtureDef.filter.maskBits = 0xFFFF;
    // Runners and followers pass through each other.
    fixtureDef.filter.groupIndex = -1;
    body->CreateFixture(&fixtureDef);
    giveUnitMass(body);
    return body;
}

bool StageLayer::init() {
    UserDefault* settings = UserDefault::getInstance();
    // Both keys fall back to 0 when unset. Stage 0 loads "stage00.tmx", and checkpoint 0 starts
    // from the beginning.
    stage = settings->getIntegerForKey("stage", 0);
    const int checkpointNo = settings->getIntegerForKey("checkpoint_no", 0);
    const int fileNo = Util::getStageFileNo(stage);

    if (!LayerColor::initWithColor(backgroundColorFor(fileNo))) {
        return false;
    }

    Director* director = Director::getInstance();
    const Size win = director->getWinSize();
    setContentSize(win);
    initWorlds();
    touching = false;
    wind = false;
    resultShown = false;
    lowerKillLine = Vec2(0, 0);
    // These lines hold until a tile of category 999 replaces both with its position.
    upperKillLine = Vec2(0, 600);
    countDown = 1;
    nextCheckpointTag = 1;
    currentCheckpoint = 0;
    coinsOnMap = 0;
    // A retry that shows an ad waits for its dismissal here.
    setInterstitialDelegate(this);
    loadInterstitialAd();
    upperNo = Util::getUpperNo();
    lowerNo = Util::getLowerNo();
    setWindSeed(newWindSeed());

    // The map.
    const std::string mapFile = formatString("stage%02d.tmx", stage == 0 ? 0 : fileNo);
    TMXTiledMap* map = TMXTiledMap::create(mapFile);
    if (!map) {
        // Without its map the stage cannot be played; an empty stage keeps the game alive.
        log("stage: cannot build stage %d: map %s not loaded", stage, mapFile.c_str());
    } else {
        for (Node* child : map->getChildren()) {
            if (!child) {
                break;
            }
            if (auto* batch = dynamic_cast<SpriteBatchNode*>(child)) {
                if (batch->getTexture()) {
                    batch->getTexture()->setAntiAliasTexParameters();
                }
            }
        }
        // The layer takes the map's size with a bottom-left anchor. This lets the Follow action
        // scroll across the whole map instead of just the window.
        setIgnoreAnchorPointForPosition(false);
        setContentSize(map->getContentSize());
        setAnchorPoint(Vec2(0, 0));
        map->setIgnoreAnchorPointForPosition(false);
        addChild(map, 8);
        setTiledMap(map);
        // Tiles may be removed from the map while it is read: walk a copy of the list.
        Vector<Node*> children = map->getChildren();
        for (Node* child : children) {
            if (auto* layer = dynamic_cast<TMXLayer*>(child)) {
                buildTileLayer(layer);
            }
        }
        log("coin => %d", coinsOnMap);
    }

    // The setter retains the parallax node. It is added as a child only after all three
    // backgrounds are attached.
    setParallaxNode(ParallaxNode::create());
    const float W = getContentSize().width;
    const float H = getContentSize().height;
    // Both points lie 100 points past the right edge of the stage.
    lowerKillerPoint = Vec2(W + 100, H / 2 - 150);
    upperKillerPoint = Vec2(W + 100, H / 2 + 200);

    // Start position: 10 points past the checkpoint marker of a continue.
    float startX = 70;
    // Checkpoint markers exist only after buildTileLayer has run, so this lookup must stay after
    // the map is read. An unknown number leaves currentCheckpoint at 0 and startX at 70.
    if (checkpointNo != 0) {
        Node* marker = getChildByTag(kTagCheckpoint + checkpointNo);
        if (marker) {
            currentCheckpoint = checkpointNo;
            startX = marker->getPositionX() + 10;
        } else {
            log("stage: checkpoint %d not on stage %d; starting from the beginning", checkpointNo, stage);
        }
    }

    // Upper runner.
    Player* upper = Player::create(upperNo, true, false);
    if (!upper) {
        log("stage: cannot build stage %d: no upper character %d", stage, upperNo);
        return false;
    }
    // The collision radius is a third of the sprite's width, converted to metres.
    const float upperRadius = upper->getContentSize().width / 3 * kMetresPerPoint;
    upperBody = createRunnerBody(upperWorld, upper, b2Vec2(startX * kMetresPerPoint, 9.375f), upperRadius);
    addChild(upper, 15, kTagUpperPlayer);
    upper->setPosition(startX, H / 2 + upper->getContentSize().height);
    // Character 101 gets up to four followers, stopping at the first one that fails. Their tags
    // run from kTagUpperFollower to kTagUpperFollower + 3.
    if (upperNo == 101) {
        float x = upper->getPositionX() - upper->getContentSize().width / 2 + 5;
        const float y = upper->getPositionY();
        for (int i = 0; i < 4; ++i) {
            SubPlayer* follower = SubPlayer::create(upperNo, true, false);
            if (!follower) {
                break;
            }
            b2Body* body =
                createRunnerBody(upperWorld, follower, b2Vec2(x * kMetresPerPoint, y * kMetresPerPoint), upperRadius);
            addChild(follower, 14, kTagUpperFollower + i);
            follower->setPosition(x, y);
            upperFollowerBodies.push_back(body);
            // Each follower sits further back than the previous one. For a 40-point-wide follower
            // the spacing is 16 points.
            x -= follower->getContentSize().width / 2.5f;
        }
    }
    // The ground sensor is retagged so it can be recognised by kTagGroundSensor.
    if (Sprite* sensor = upper->getGroundSensor()) {
        sensor->setTag(kTagGroundSensor);
    }

    // Lower runner.
    Player* lower = Player::create(lowerNo, false, false);
    if (!lower) {
        log("stage: cannot build stage %d: no lower character %d", stage, lowerNo);
        return false;
    }
    // Falls back to the upper world when the lower world is null.
    lowerBody = createRunnerBody(lowerWorld ? lowerWorld : upperWorld, lower, b2Vec2(startX * kMetresPerPoint, 4.0625f),
                                 lower->getContentSize().width / 3 * kMetresPerPoint);
    addChild(lower, 15, kTagLowerPlayer);
    lower->setPosition(startX, H / 2 - lower->getContentSize().height - 30);
    if (lowerNo == 101) {
        float x = lower->getPositionX() - lower->getContentSize().width / 2 + 5;
        const float y = lower->getPositionY();
        for (int i = 0; i < 4; ++i) {
            SubPlayer* follower = SubPlayer::create(lowerNo, false, false);
            if (!follower) {
                break;
            }
            b2Body* body =
                createRunnerBody(lowerWorld, follower, b2Vec2(x * kMetresPerPoint, y * kMetresPerPoint), upperRadius);
            addChild(follower, 14, kTagLowerFollower + i);
            follower->setPosition(x, y);
            lowerFollowerBodies.push_back(body);
            x -= follower->getContentSize().width / 2.5f;
        }
    }

    // Backgrounds.
    const float M = tiledMap ? tiledMap->getContentSize().width : W;
    const int art = artNo(fileNo);
    if (art == 4 || art == 8) {
        if (Sprite* sub = Sprite::create(formatString("subbg%02d.png", art))) {
            sub->setAnchorPoint(Vec2(0, 0));
            // Each ratio spreads the layer's width beyond the window over the map's width. A
            // 4800-point map with a 960-point window and a 1920-point picture gives (1920 - 960) /
            // 4800 = 0.2.
            parallaxNode->addChildWithRatio(sub, 0, Vec2((sub->getContentSize().width - win.width) / M, 0),
                                            Vec2(win.width / 2, win.height / 2));
        }
    }
    if (art != 5 && art != 7) {
        if (SpriteBatchNode* clouds = SpriteBatchNode::create(formatString("cloud%02d.png", art), 29)) {
            const Size cloud = clouds->getTexture()->getContentSize();
            // The count is how many cloud textures fit in the map width: 4800 / 512 gives 9. A
            // zero-width texture gives none instead of dividing by zero.
            const int count = cloud.width > 0 ? static_cast<int>(M / cloud.width) : 0;
            for (int i = 0; i < count; ++i) {
                Sprite* sprite = Sprite::createWithTexture(clouds->getTexture());
                sprite->setPosition(std::trunc(i * cloud.width), std::trunc(win.height / 2 + cloud.height / 2));
                clouds->addChild(sprite);
            }
            clouds->setAnchorPoint(Vec2(0, 0));
            parallaxNode->addChildWithRatio(clouds, 1, Vec2(-(clouds->getContentSize().width - win.width) / M, 0),
                                            Vec2(0, 0));
        }
    }
    {
        const std::string bgFile = formatString("bg%02d.png", art);
        Sprite* probe = Sprite::create(bgFile);
        const Size bg = probe ? probe->getContentSize() : Size(0, 0);
        // The strip is a fully transparent LayerColor, ten backgrounds wide. If the probe sprite
        // fails, it stays zero-width and empty.
        LayerColor* strip = LayerColor::create(Color4B(255, 0, 0, 0));
        strip->setContentSize(Size(10 * bg.width, win.height));
        strip->setAnchorPoint(Vec2(0, 0));
        strip->setPosition(0, 0);
        for (int i = 0; probe && i < 10; ++i) {
            Sprite* sprite = Sprite::create(bgFile);
            sprite->setPosition(std::trunc(i * bg.width), std::trunc(win.height / 2 + bg.height / 2 - 30));
            strip->addChild(sprite);
        }
        parallaxNode->addChildWithRatio(strip, 2, Vec2((strip->getContentSize().width - win.width) / M, 0), Vec2(0, 0));
    }
    addChild(parallaxNode, 6);

    // Water along the line between the halves.
    const std::string waterFrame = formatString("water%02d.png", art);
    if (SpriteFrame* water = SpriteFrameCache::getInstance()->getSpriteFrameByName(waterFrame)) {
        const float width = water->getOriginalSize().width;
        const int count = width > 0 ? static_cast<int>(M / width) : 0;
        log("water count %d", count);
        // Builds count + 1 strips, each overlapping the next by half a point. With 64-point frames
        // on a 4800-point map, that is 76 strips 63.5 points apart.
        for (int j = 0; j <= count; ++j) {
            Sprite* strip = Sprite::createWithSpriteFrame(water);
            strip->setPosition(std::trunc(j * (width - 0.5f)), std::trunc(H / 2 - strip->getContentSize().height / 2));
            // Depth 7 puts the water above the parallax backgrounds (6) and below the map (8).
            addChild(strip, 7, kTagWater + j);
        }
    }

    // A tap jumps; releasing it shortens the jump.
    auto* listener = EventListenerTouchOneByOne::create();
    // Returning true claims the touch, so its end or cancel events reach this listener and clear
    // touching.
    listener->onTouchBegan = [this](Touch*, Event*) {
        jump();
        return true;
    };
    listener->onTouchEnded = [this](Touch*, Event*) { touching = false; };
    listener->onTouchCancelled = [this](Touch*, Event*) { touching = false; };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

    // The view follows an invisible target ahead of the upper runner.
    Sprite* target = Sprite::create();
    target->setTextureRect(Rect(0, 0, 10, 10));
    target->setColor(Color3B(164, 42, 42));
    target->setPosition(upper->getPositionX() + 100, H / 2);
    addChild(target, 0, kTagCameraTarget);
    target->setVisible(false);
    // A zero rectangle leaves the Follow action unbounded. The view tracks the target anywhere.
    runAction(Follow::create(target, Rect::ZERO));

    // The meter marker updates every half second, and the count-down runs once a second starting
    // from countDown = 1.
    schedule(GE_SCHEDULE_SELECTOR(StageLayer::updateMeterMarker), 0.5f);
    schedule(GE_SCHEDULE_SELECTOR(StageLayer::startCountDown), 1.0f);

    if (fileNo == 7) {
        // Stage file 7 gets a black overlay twice the window's size, centred on the window. It
        // starts fully transparent.
        LayerColor* shade = LayerColor::create(Color4B(0, 0, 0, 120));
        shade->setIgnoreAnchorPointForPosition(false);
        shade->setAnchorPoint(Vec2(0.5f, 0.5f));
        shade->setPosition(win.width / 2, win.height / 2);
        shade->setContentSize(Size(win.width * 2, win.height * 2));
        addChild(shade, 14, kTagShade);
        shade->setOpacity(0);
    }

    if (Util::isBgm()) {
        gesound::SimpleAudioEngine::getInstance()->playBackgroundMusic("famicon.mp3", true);
    }
    // Recording starts last. Marking this stage as the recording owner means that only this
    // stage's stopOwnRecording will end it.
    startVideoRecording();
    gRecordingStage = this;
    return true;
}

// Each non-empty cell becomes an object. The 1.1 scale makes its collision box 10% wider and
// taller than the art.
void StageLayer::buildTileLayer(TMXLayer* layer) {
    log("layer name => %s", layer->getLayerName().c_str());
    const Size size = layer->getLayerSize();
    for (int row = 0; row < static_cast<int>(size.height); ++row) {
        for (int column = 0; column < static_cast<int>(size.width); ++column) {
            if (layer->getTileGIDAt(Vec2(column, row)) != 0) {
                createTileObject(layer, column, row, 1.1f, 1.1f);
            }
        }
    }
}

// Turns one tile into a game object, chosen by the tile's "category" property and sometimes by its
// "type". Most objects get a static body centred on the cell. Many remove the tile sprite from the
// layer, which is why init walks a copy of the child list.
void StageLayer::createTileObject(TMXLayer* layer, int column, int row, float scaleX, float scaleY) {
    const Vec2 cell(column, row);
    const uint32_t gid = layer->getTileGIDAt(cell);
    Sprite* tile = layer->getTileAt(cell);
    if (gid == 0 || !tile) {
        return;
    }
    const Vec2 P = layer->getPositionAt(cell);
    const float w = tile->getContentSize().width;
    const float h = tile->getContentSize().height;

    int category = 0;
    int type = 0;
    // Tiles without a property map keep category 0 and become ground.
    const Value properties = tiledMap ? tiledMap->getPropertiesForGID(static_cast<int>(gid)) : Value();
    if (properties.getType() == Value::Type::MAP) {
        category = intProperty(properties.asValueMap(), "category");
        type = intProperty(properties.asValueMap(), "type");
    }

    b2BodyDef bodyDef;
    bodyDef.type = b2_staticBody;
    bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(tile);
    // A 32-point tile at (64, 96) has its centre at (80, 112) points before conversion to metres.
    const b2Vec2 centre((P.x + w / 2) * kMetresPerPoint, (P.y + h / 2) * kMetresPerPoint);
    bodyDef.position = centre;
    b2FixtureDef fixtureDef;
    fixtureDef.friction = 0;
    fixtureDef.restitution = 0;
    fixtureDef.density = 0;
    fixtureDef.filter.categoryBits = 1;
    fixtureDef.filter.maskBits = 0xFFFF;
    fixtureDef.filter.groupIndex = 0;
    b2PolygonShape box;
    b2CircleShape circle;
    // The circle's radius is a third of the tile width. It is used by enemies, hazards and bees.
    circle.m_radius = w / 3 * kMetresPerPoint;
    const int fileNo = artNo(Util::getStageFileNo(stage));
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();

    switch (category) {
        case 2:  // deadly block
            tile->setTag(kTagDeadlyBlock);
            tile->setVisible(false);
            // The deadly block is invisible. Its body is raised 10 points, and its box's
            // half-height is a quarter of the tile height times scaleY.
            bodyDef.position.Set((P.x + w / 2) * kMetresPerPoint, (P.y + h / 2 + 10) * kMetresPerPoint);
            box.SetAsBox(w * kMetresPerPoint / 2 * scaleX, h * kMetresPerPoint / 2 * scaleY / 2);
            fixtureDef.shape = &box;
            createBody(bodyDef, fixtureDef, true);
            break;
        case 3: {  // coin
            // Coins get no body; each one only adds to coinsOnMap.
            Sprite* coin = Sprite::createWithSpriteFrameName(Util::isStageBingo(stage) ? "coin_3.png" : "coin.png");
            if (coin) {
                coin->setPosition(tile->getPositionX() + coin->getContentSize().width / 2,
                                  tile->getPositionY() + coin->getContentSize().height / 2);
                addChild(coin, 11, kTagCoin);
            }
            tile->setVisible(false);
            layer->removeChild(tile, true);
            ++coinsOnMap;
            break;
        }
        case 4: {  // enemy
            // Only types 1 (upper) and 2 (lower) become enemies. Any other type just drops the
            // tile.
            if (type != 1 && type != 2) {
                layer->removeChild(tile, true);
                break;
            }
            const std::string first = formatString("enemy%02d_%02d_1.png", fileNo, type);
            const std::string second = formatString("enemy%02d_%02d_2.png", fileNo, type);
            Sprite* enemy = Sprite::createWithSpriteFrameName(first);
            if (!enemy) {
                log("stage: enemy frame %s missing", first.c_str());
                layer->removeChild(tile, true);
                break;
            }
            Vector<SpriteFrame*> animationFrames;
            // If the second frame is missing, the animation runs with the first frame alone.
            for (const std::string& name : {first, second}) {
                if (SpriteFrame* frame = frames->getSpriteFrameByName(name)) {
                    animationFrames.pushBack(frame);
                }
            }
            enemy->runAction(
                RepeatForever::create(Animate::create(Animation::createWithSpriteFrames(animationFrames, 0.5f))));
            enemy->setTag(type == 1 ? kTagUpperHazard : kTagLowerHazard);
            enemy->setPosition(tile->getPositionX(), tile->getPositionY() - (type == 1 ? 5 : 0));
            addChild(enemy, 11);
            tile->setVisible(false);
            layer->removeChild(tile, true);
            bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(enemy);
            fixtureDef.shape = &circle;
            b2Body* body = createBody(bodyDef, fixtureDef, true);
            // The enemy is re-placed at its body's centre, 3 points lower.
            enemy->setPosition(body->GetPosition().x * kPointsPerMetre, body->GetPosition().y * kPointsPerMetre - 3);
            break;
        }
        case 5: {  // checkpoint gate
            Sprite* post = Sprite::createWithSpriteFrameName("gate1.png");
            Sprite* bar = Sprite::createWithSpriteFrameName("gate2.png");
            Sprite* post2 = Sprite::createWithSpriteFrameName("gate1.png");
            // The gate art is drawn only when all three frames load. The checkpoint marker below
            // is made either way.
            if (post && bar && post2) {
                post->setPosition(tile->getPositionX(), tile->getPositionY() + post->getContentSize().height / 2);
                addChild(post, 14);
                bar->setPosition(post->getPositionX() + bar->getContentSize().width / 2,
                                 post->getPositionY() + bar->getContentSize().height);
                addChild(bar, 16);
                post2->setPosition(bar->getPositionX() + bar->getContentSize().width / 2, post->getPositionY());
                addChild(post2, 16);
            }
            const Size win = Director::getInstance()->getWinSize();
            // The invisible marker is tagged kTagCheckpoint plus a number counting from 1. The
            // numbers follow the order the loops reach the tiles: row by row, left to right. init
            // uses these tags to find a continue point.
            Sprite* marker = Sprite::create();
            marker->setTextureRect(Rect(0, 0, 20, win.height));
            marker->setColor(Color3B(0, 0, 255));
            marker->setOpacity(0);
            marker->setPosition(tile->getPositionX(), win.height / 2);
            addChild(marker, 0, kTagCheckpoint + nextCheckpointTag);
            ++nextCheckpointTag;
            layer->removeChild(tile, true);
            break;
        }
        case 6: {  // goal
            Sprite* flag = Sprite::createWithSpriteFrameName("goalflag.png");
            layer->removeChild(tile, true);
            if (!flag) {
                log("stage: goal frame missing");
                break;
            }
            const Size size = flag->getContentSize();
            flag->setTag(kTagGoal);
            flag->setPosition(tile->getPositionX(), tile->getPositionY() + size.height / 2);
            addChild(flag, 15);
            // The goal body is sized and centred from the flag sprite, with its corner at the
            // cell's origin, not from the tile.
            bodyDef.position.Set((P.x + size.width / 2) * kMetresPerPoint, (P.y + size.height / 2) * kMetresPerPoint);
            bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(flag);
            box.SetAsBox(size.width * kMetresPerPoint / 2 * scaleX, size.height * kMetresPerPoint / 2 * scaleY);
            fixtureDef.shape = &box;
            createBody(bodyDef, fixtureDef, true);
            break;
        }
        case 7:  // hazard
            // Types 1 and 3 count as upper hazards and the rest as lower. The tile stays visible
            // and is the body's user data.
            tile->setTag(type == 1 || type == 3 ? kTagUpperHazard : kTagLowerHazard);
            fixtureDef.shape = &circle;
            createBody(bodyDef, fixtureDef, true);
            break;
        case 8: {  // bee
            Bee* bee = Bee::create();
            if (bee) {
                bee->setFalling(type != 1);
                bee->setTag(kTagBee);
                bee->setPosition(tile->getPosition());
                addChild(bee, 11);
                // The bee is the only dynamic tile object. It exists only in the upper world, and
                // createBody gives it a 1 kg mass.
                bodyDef.type = b2_dynamicBody;
                bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(bee);
                fixtureDef.shape = &circle;
                createBody(bodyDef, fixtureDef, false);
            }
            tile->setVisible(false);
            layer->removeChild(tile, true);
            break;
        }
        // These categories only remove the tile, with no body.
        case 9:
        case 998:
            layer->removeChild(tile, true);
            break;
        case 999:  // water line
            // The water-line tile sets both kill lines to its position.
            lowerKillLine = tile->getPosition();
            upperKillLine = tile->getPosition();
            layer->removeChild(tile, true);
            break;
        default:  // ground
            tile->setTag(kTagGround);
            // Ground is a square box whose sides are the tile width times 1.1.
            box.SetAsBox(w * kMetresPerPoint / 2 * scaleX, w * kMetresPerPoint / 2 * scaleY);
            fixtureDef.shape = &box;
            createBody(bodyDef, fixtureDef, true);
            break;
    }
}
