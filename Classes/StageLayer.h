#pragma once

#include "InterstitialDelegate.h"
#include "foundation/Vec2.h"
#include "scenegraph/LayerColor.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ge {
class ParallaxNode;
class Sprite;
class TMXLayer;
class TMXTiledMap;
class Touch;
class Event;
}  // namespace ge

class GLESDebugDraw;

// The layer in which one stage is played. Two physics worlds run side by side: the
// upper runner's, whose gravity pulls down, and the lower runner's, whose gravity
// pulls up; each holds a copy of every static tile body. The layer is the contact
// listener of both. Positions of nodes are in points, of bodies in metres at 32
// points per metre.
//
// The stage reads its HUD through its parent (the game scene): tag 3 the HUD,
// inside it tag 2 the coin label and tag 5 the progress meter (tag 7 bar, tag 8
// marker); it adds the countdown label (tag 16) and its popups to the game scene.
// It is the interstitial ads' delegate from its start: a retry that shows an ad
// restarts once the ad is dismissed.
class StageLayer : public ge::LayerColor, public b2ContactListener, public InterstitialDelegate {
  public:
    enum kResultType {
        kResultClear = 1,
        kResultGameOver = 2,
    };

    // Tags of the layer's children and of the sprites that are bodies' user data.
    enum Tag {
        kTagUpperPlayer = 0,
        kTagLowerPlayer = 1,
        kTagUpperCopy = 2,
        kTagGroundSensor = 3,
        kTagCameraTarget = 4,
        kTagGround = 5,
        kTagDeadlyBlock = 7,
        kTagUpperKiller = 8,
        kTagLowerKiller = 9,
        kTagUpperHazard = 11,
        kTagLowerHazard = 12,
        kTagCoin = 13,
        kTagGoal = 15,
        kTagShade = 18,
        kTagBee = 20,
        kTagUpperFollower = 22,
        kTagLowerFollower = 26,
        kTagResultModal = 77,
        kTagWater = 101,
        kTagCheckpoint = 10000,
    };

    // Tags of the game scene's children that the stage reads or adds.
    enum SceneTag {
        kSceneTagHud = 3,
        kSceneTagCountdown = 16,
        kSceneTagBonusModal = 31,
        kHudTagCoinLabel = 2,
        kHudTagMeter = 5,
        kMeterTagBar = 7,
        kMeterTagMarker = 8,
    };

    // The game scene's z-order of the goal's fireworks: they burst over the result
    // popup. The pause popup lies over them.
    static constexpr int kSceneZFireworks = 10000;

    static constexpr float kPointsPerMetre = 32.0f;

    // The sky colour of a stage file: the stage layer's background, and the game
    // scene's colour except on the practice stage (file 0).
    static ge::Color4B backgroundColorFor(int fileNo);
    static constexpr float kRunSpeed = 7.5f;
    static constexpr float kJumpSpeed = 15.0f;
    static constexpr float kGravity = 30.0f;

    static StageLayer* create();
    ~StageLayer() override;

    void draw(ge::Renderer* renderer, const ge::Mat4& transform, uint32_t flags) override;
    void update(float delta) override;
    bool init() override;
    // Leaving the stage, by whichever path, ends the recording it started.
    void cleanup() override;
    // Stops the gameplay recording this stage started, if it is still the one being made.
    void stopOwnRecording();

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

    // Told by the interstitial helper that its ad was closed: the retry goes on.
    void dissmissInterstitial() override;

    virtual ge::TMXTiledMap* getTiledMap() const { return tiledMap; }
    virtual void setTiledMap(ge::TMXTiledMap* map);
    virtual ge::ParallaxNode* getParallaxNode() const { return parallaxNode; }
    virtual void setParallaxNode(ge::ParallaxNode* node);
    virtual int getStage() const { return stage; }
    virtual void setStage(int value) { stage = value; }
    virtual int getUpperNo() const { return upperNo; }
    virtual void setUpperNo(int value) { upperNo = value; }
    virtual int getLowerNo() const { return lowerNo; }
    virtual void setLowerNo(int value) { lowerNo = value; }

    // Building.
    void initWorlds();
    void buildTileLayer(ge::TMXLayer* layer);
    void createTileObject(ge::TMXLayer* layer, int column, int row, float scaleX, float scaleY);

    // Play.
    void updateMeterMarker(float dt);
    void markCheckpointOnMeter(bool withCoveredBar);
    void showWeather(float dt);
    void endWind(float dt);
    void ShowShadow();

    // Touches and deaths.
    void jump();
    void killPlayer(bool upper);
    void followUpperPlayer(float dt);
    void explodeUpperPlayer(float dt);
    void explodeLowerPlayer(float dt);
    void finishPlayerDeath(bool upper);
    void showGameOver(float dt);

    // Countdown and login bonus.
    void startCountDown(float dt);
    void showLoginBonus();
    static int getLoginBonus(int days);
    // Pays today's waiting bonus for the consecutive login days into the wallet
    // and marks it taken, all or nothing (Util::takeLoginBonus); the wallet after
    // it, or -1 when nothing was paid.
    static int payLoginBonus(int days);

    // Killers at the water line.
    void showLowerKiller();
    void showUpperKiller();
    std::string getLowerKillerName(int stageIndex) const;
    std::string getUpperKillerName(int stageIndex) const;
    void removeSender(ge::Ref* sender);

    // Result.
    void showResultOver(kResultType type);
    void restartStage(float dt);
    void refreshCoinLabel(float dt);
    // The upper runner's progress in percent, folded back above 100.
    int getScore(kResultType type) const;

    // Read by tests and by the game scene.
    b2World* getUpperWorld() const { return upperWorld; }
    b2World* getLowerWorld() const { return lowerWorld; }
    b2Body* getUpperBody() const { return upperBody; }
    b2Body* getLowerBody() const { return lowerBody; }
    int getCurrentCheckpoint() const { return currentCheckpoint; }
    int getCoinsOnMap() const { return coinsOnMap; }
    const ge::Vec2& getLowerKillLine() const { return lowerKillLine; }
    const ge::Vec2& getUpperKillLine() const { return upperKillLine; }
    bool isTouching() const { return touching; }
    bool isResultShown() const { return resultShown; }
    bool isWindBlowing() const { return wind; }

    // How the run went, for tests and the stage driver: each runner lost, with the
    // tag of what killed it (kLossWater when it left its half) and where its body was.
    static constexpr int kLossWater = -1;
    struct Loss {
        bool upper;
        int cause;
        ge::Vec2 position;
    };
    const std::vector<Loss>& getLosses() const { return losses; }
    bool isGoalReached() const { return goalReached; }
    // Per-frame updates run since play began.
    int getPlayFrames() const { return playFrames; }

    // The snow stage's gusts (and the fireworks) draw from a random engine that init
    // seeds at random; a replay or a test sets the seed before play starts, and the
    // same seed gives the same gusts.
    void setWindSeed(uint32_t seed);
    uint32_t getWindSeed() const { return windSeed; }
    // The seed every stage built from now on starts with instead of a random one
    // (a replay of a recorded play: the program's "--wind-seed" or its tap file's);
    // none: a random one again.
    static void useWindSeedForNewStages(std::optional<uint32_t> seed);

  protected:
    StageLayer() = default;
    // A new stage's seed: the one set for new stages, else a random one.
    static uint32_t newWindSeed();

    static ge::Sprite* spriteOf(b2Body* body);
    ge::Node* getHud();
    ge::Node* getGameScene();
    // Creates the body with its one fixture in the upper world and, when asked, the
    // same again in the lower world.
    b2Body* createBody(const b2BodyDef& bodyDef, const b2FixtureDef& fixtureDef, bool bothWorlds);
    b2Body* createRunnerBody(b2World* world, ge::Node* sprite, const b2Vec2& position, float radius);
    void syncSprites(b2World* world, bool upper);
    void pickUpCoinsAndCheckpoints();
    void testGround();
    void driveUpperRunner();
    void driveLowerRunner();
    void moveCamera();
    void shortenJumps();
    // Box2D refuses type changes while a world steps; contacts queue them here.
    void makeStatic(b2Body* body);
    void applyPendingStatic();
    void startPlay();
    void playEffect(const char* name) const;
    void goal();
    // A runner lost: recorded, and true, unless the goal has already ended play
    // (whatever happens to the runners past the flag changes nothing then).
    bool loseRunner(bool upper, int cause);
    void burstFireworks(const ge::Vec2& at);
    ge::Node* addParticles(const char* file, const ge::Vec2& at, ge::Node* parent, int z) const;
    void addResultMenus(kResultType type, ge::Node* modal, float popupY, float popupHeight);
    void retry(bool confirmed);
    void restartWithoutCheckpoint();
    void showRetryConfirmation();
    void continueFromCheckpoint();
    void openCoinShop();
    void leaveToStageSelect(bool openNext);
    ge::Node* makeButton(const std::string& text);

    b2World* upperWorld = nullptr;
    b2World* lowerWorld = nullptr;
    GLESDebugDraw* debugDraw = nullptr;
    b2Body* upperBody = nullptr;
    b2Body* lowerBody = nullptr;
    std::vector<b2Body*> upperFollowerBodies;
    std::vector<b2Body*> lowerFollowerBodies;
    std::vector<b2Body*> pendingStatic;
    bool stepping = false;

    bool touching = false;
    float pendingStepTime = 0;  // play time not yet stepped (may be up to half a step ahead)
    bool wind = false;
    bool resultShown = false;
    // The text the result's score label shows, handed to the replay of the recording.
    std::string scoreText;
    bool upperExploded = false;
    bool lowerExploded = false;
    ge::Vec2 lowerKillLine{0, 0};
    ge::Vec2 upperKillLine{0, 600};
    ge::Vec2 lowerKillerPoint;
    ge::Vec2 upperKillerPoint;
    int countDown = 1;
    // Today's bonus could not be paid: the countdown goes on without it.
    bool loginBonusFailed = false;
    int nextCheckpointTag = 1;
    int currentCheckpoint = 0;
    int coinsOnMap = 0;
    int playFrames = 0;
    bool goalReached = false;
    std::vector<Loss> losses;
    uint32_t windSeed = 0;
    std::mt19937 randomEngine;

    ge::TMXTiledMap* tiledMap = nullptr;
    ge::ParallaxNode* parallaxNode = nullptr;
    int stage = 0;
    int upperNo = 1;
    int lowerNo = 1;
};
