/*
 * Shows the title picture on a sky-coloured layer and, a tenth of a second later, plays an intro
 * in which a runner is added to the picture, runs in from its left and jumps off its right, then
 * goes on to the title screen. A tap at any moment, even before the intro starts, goes to the
 * title at once through the same goToTitle.
 */
#include "LaunchScene.h"

#include "Player.h"
#include "ScreenSetup.h"
#include "TitleScene.h"
#include "actions/CallFuncN.h"
#include "actions/DelayTime.h"
#include "actions/JumpTo.h"
#include "actions/MoveTo.h"
#include "actions/Sequence.h"
#include "content/Sprite.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/Scheduler.h"
#include "scenegraph/Scene.h"

#include <new>

ge::Scene* LaunchScene::createScene() {
    LaunchScene* layer = create();
    return layer ? ScreenSetup::sceneWith(layer) : nullptr;
}

LaunchScene* LaunchScene::create() { return ScreenSetup::initialised(new (std::nothrow) LaunchScene()); }

LaunchScene::~LaunchScene() = default;

bool LaunchScene::init() {
    if (!ge::LayerColor::initWithColor(ScreenSetup::kSky)) return false;
    winSize = ge::Director::getInstance()->getWinSize();

    if (ge::Sprite* picture = ge::Sprite::create("title.png")) {
        picture->setPosition(winSize.width / 2, winSize.height / 2);
        addChild(picture, 0, kTagPicture);
    }

    auto* listener = ge::EventListenerTouchOneByOne::create();
    // Returning true claims the touch, so the tap skips the intro.
    listener->onTouchBegan = [this](ge::Touch*, ge::Event*) {
        goToTitle();
        return true;
    };
    listener->onTouchEnded = [](ge::Touch*, ge::Event*) {};
    listener->onTouchCancelled = [](ge::Touch*, ge::Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

    // Runs update a single time, after 0.1 seconds, rather than every frame.
    scheduleOnce(GE_SCHEDULE_SELECTOR(LaunchScene::update), 0.1f);
    return true;
}

void LaunchScene::update(float delta) {
    ge::Node* picture = getChildByTag(kTagPicture);
    Player* runner = Player::create(1, true, false);
    if (!picture || !runner) {
        // Without the picture or the character there is no intro to show.
        goToTitle();
        return;
    }
    const ge::Size pictureSize = picture->getContentSize();
    const ge::Size runnerSize = runner->getContentSize();
    // Positions are in the picture's coordinates, since the runner becomes its child; for a
    // 400-point-high picture and a 50-point runner, y = 200 + 100 - 10 = 290.
    const float y = pictureSize.height / 2 + 2 * runnerSize.height - 10;
    // Starts one runner width left of the picture's left edge, so it enters from outside it.
    runner->setPosition(-runnerSize.width, y);
    picture->addChild(runner, 0);
    runner->startRunAnimation();
    // Runs to x = 10 in 0.25 s, makes three 150-point jumps over 3 s to one runner width past the
    // right edge, pauses 0.5 s, then leaves for the title.
    runner->runAction(ge::Sequence::create(
        ge::DelayTime::create(0), ge::MoveTo::create(0.25f, ge::Vec2(10, y)),
        ge::JumpTo::create(3.0f, ge::Vec2(pictureSize.width + runnerSize.width, y), 150, 3),
        ge::DelayTime::create(0.5f), ge::CallFuncN::create([this](ge::Node*) { goToTitle(); }), nullptr));
}

void LaunchScene::goToTitle() {
    ScreenSetup::cover(this, winSize);
    ge::Scene* title = TitleScene::createScene();
    if (title) ge::Director::getInstance()->replaceScene(title);
}
