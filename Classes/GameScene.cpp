/*
 * Builds and runs the play screen around one stage. init reads the stage index, colours the screen
 * for its file number and adds the StageLayer, which it also keeps a reference to. It adds a HUD
 * strip with the coin count, a progress meter and a stop button, plus per-file decoration: night
 * shadows with a moon and passing clouds, or rain. Pausing goes through showPausePopup. While a
 * scene change is under way, the pause is only recorded in pauseWhenEntered.
 * onEnterTransitionDidFinish then opens it, unless the pause popup or the stage's result modal is
 * already up. The popup pauses the director and offers resume or a fade back to the title.
 */
#include "GameScene.h"

#include "GameText.h"
#include "ModalLayer.h"
#include "StageLayer.h"
#include "TitleScene.h"
#include "Util.h"
#include "actions/CallFuncN.h"
#include "actions/MoveTo.h"
#include "actions/Sequence.h"
#include "audio/SimpleAudioEngine.h"
#include "content/DrawNode.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/ParticleSystemQuad.h"
#include "content/Sprite.h"
#include "app/Director.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "platform/UserDefault.h"
#include "scenegraph/Scene.h"
#include "app/TransitionFade.h"

#include <new>
#include <random>

using namespace ge;

namespace {

// File number 0 gives black. Every other file takes the stage layer's own background colour.
Color4B sceneColor(int fileNo) {
    return fileNo == 0 ? Color4B(0, 0, 0, 255) : StageLayer::backgroundColorFor(fileNo);
}

// Both states use the same frame, with the pressed one darkened. The item is null when the frame
// is missing.
MenuItemSprite* tintedItem(const char* frame, const std::function<void(Ref*)>& callback) {
    Sprite* normal = Sprite::createWithSpriteFrameName(frame);
    Sprite* selected = Sprite::createWithSpriteFrameName(frame);
    if (!normal || !selected) {
        log("game: button frame %s missing", frame);
        return nullptr;
    }
    selected->setColor(Color3B(100, 100, 100));
    return MenuItemSprite::create(normal, selected, callback);
}

void playButtonSound() {
    // The button sound plays only when sound effects are switched on.
    if (Util::isSe()) {
        gesound::SimpleAudioEngine::getInstance()->playEffect("button.mp3", false, 1.0f, 0.0f, 1.0f);
    }
}

}  // namespace

// A scene is returned even when the layer fails to build, and it is then empty.
Scene* GameScene::createScene() {
    Scene* scene = Scene::create();
    if (GameScene* layer = GameScene::create()) {
        scene->addChild(layer);
    }
    return scene;
}

GameScene* GameScene::create() {
    // On a failed init the half-built layer is deleted instead of autoreleased.
    auto* layer = new (std::nothrow) GameScene();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

GameScene::~GameScene() {
    if (stageLayer) {
        stageLayer->release();
    }
}

// Keeps a reference beyond the child list, so stageLayer stays valid until replaced or until the
// destructor releases it. Setting the same layer again changes no counts.
void GameScene::setStageLayer(StageLayer* layer) {
    if (layer == stageLayer) {
        return;
    }
    if (layer) {
        layer->retain();
    }
    if (stageLayer) {
        stageLayer->release();
    }
    stageLayer = layer;
}

bool GameScene::init() {
    // The stage index is the saved integer under "stage", 0 when unset.
    stageIndex = UserDefault::getInstance()->getIntegerForKey("stage", 0);
    const int fileNo = Util::getStageFileNo(stageIndex);
    if (!LayerColor::initWithColor(sceneColor(fileNo))) {
        return false;
    }
    const Size win = Director::getInstance()->getWinSize();
    const float w = win.width;
    const float h = win.height;
    setContentSize(win);

    // The HUD comes first so that the stage finds it while it builds.
    LayerColor* hud = LayerColor::create(Color4B(100, 0, 0, 0));
    // Honouring the anchor point centres the 50-high transparent strip on y h-25, so it spans the
    // top 50 points.
    hud->setIgnoreAnchorPointForPosition(false);
    hud->setContentSize(Size(w, 50));
    hud->setPosition(w / 2, h - 25);

    if (StageLayer* stage = StageLayer::create()) {
        stage->setPosition(w / 2, h / 2);
        addChild(stage, 0);
        setStageLayer(stage);
    } else {
        log("game: stage %d could not be built", stageIndex);
    }
    // The HUD is added at z 4, above the stage at z 0.
    addChild(hud, 4, kTagHud);

    // Files 5 and 7 get white HUD text, all others black.
    const bool lightText = fileNo == 5 || fileNo == 7;
    const Color3B textColor = lightText ? Color3B::WHITE : Color3B::BLACK;
    Sprite* icon = Sprite::createWithSpriteFrameName("gameicon_gold.png");
    float iconRight = 0;
    if (icon) {
        icon->setPosition(icon->getContentSize().width / 2 + 1, 25);
        hud->addChild(icon);
        iconRight = icon->getPositionX() + icon->getContentSize().width / 2;
    }
    Node* times = createFileFontText("X", "fonts/Impact.ttf", 12);
    const int coins = Util::getCoin();
    // The saved coin count is copied into the play count, and the HUD shows the play count from
    // then on.
    Util::setPlayCoin(coins);
    if (times) {
        times->setColor(textColor);
        times->setPosition(iconRight + times->getContentSize().width / 2 + 5, 25);
        hud->addChild(times);
        if (Node* coinLabel = createFileFontText(formatString("%d", coins), "fonts/Impact.ttf", 19)) {
            coinLabel->setColor(textColor);
            // The label is made ten "X" widths wide and aligned right, which leaves room for a
            // longer number.
            coinLabel->setContentSize(Size(10 * times->getContentSize().width, coinLabel->getContentSize().height));
            coinLabel->setPosition(
                times->getPositionX() + times->getContentSize().width / 2 + coinLabel->getContentSize().width / 2 + 1,
                25);
            hud->addChild(coinLabel, 0, kHudTagCoinLabel);
            alignTextRight(coinLabel);
        }
    }

    if (Sprite* meter = Sprite::create("meter.png")) {
        meter->setPosition(hud->getContentSize().width / 2, 25);
        hud->addChild(meter, 0, kHudTagMeter);
        const Size m = meter->getContentSize();
        if (Sprite* flag = Sprite::create("meter_goal_flag.png")) {
            flag->setPosition(m.width - flag->getContentSize().width + 5, m.height / 2 + 7);
            meter->addChild(flag, 7);
            Sprite* bar = Sprite::create();
            // The grey bar runs from x 10 to 10 short of the flag. It is placed at half its width
            // plus 10, so its left edge sits at 10.
            bar->setTextureRect(Rect(0, 0, flag->getPositionX() - 10, 4));
            bar->setColor(Color3B(80, 80, 80));
            bar->setPosition(bar->getContentSize().width / 2 + 10, m.height / 2 - 0.75f);
            meter->addChild(bar, 5, kMeterTagBar);
        }
        Sprite* marker = Sprite::create();
        marker->setTextureRect(Rect(0, 0, 1, 4));
        marker->setColor(Color3B(237, 0, 0));
        // A 1-point red marker, anchored at its left edge at the bar's start.
        marker->setAnchorPoint(Vec2(0, 0.5f));
        marker->setPosition(10, m.height / 2 - 0.75f);
        meter->addChild(marker, 6, kMeterTagMarker);
    }

    if (MenuItemSprite* stop = tintedItem("button_stop.png", [this](Ref*) { showPausePopup(); })) {
        Menu* menu = Menu::create(stop, nullptr);
        // The stop button sits 20 points in from the HUD's right end.
        menu->setPosition(hud->getContentSize().width - 20, 25);
        hud->addChild(menu, 9);
    }

    scheduleUpdate();

    if (fileNo == 7) {
        DrawNode* shadows = DrawNode::create();
        shadows->setPosition(0, 0);
        // The alpha of 100 is meant on the byte scale; the draw node keeps its low 8 bits
        // after scaling, which makes a translucent black.
        const Color4F dark(0, 0, 0, 100);
        // Two dark quadrilaterals darken the screen's left and right sides on file 7.
        const Vec2 left[] = {Vec2(0, 0), Vec2(0, h), Vec2(40, h), Vec2(50, 0)};
        const Vec2 right[] = {Vec2(w, 0), Vec2(w, h), Vec2(w / 2 - 50, h), Vec2(w - 10, 0)};
        shadows->drawPolygon(left, 4, dark, 0, dark);
        shadows->drawPolygon(right, 4, dark, 0, dark);
        addChild(shadows, 1, kTagShadows);
        if (Sprite* moon = Sprite::create("moon.png")) {
            moon->setPosition(85, h - moon->getContentSize().height);
            addChild(moon, 2, kTagMoon);
        }
        // Every 3 s, a cloud may be sent across the moon.
        schedule(GE_SCHEDULE_SELECTOR(GameScene::showCloud_MoonHide), 3.0f);
    }
    if (fileNo == 2) {
        if (ParticleSystemQuad* rain = ParticleSystemQuad::create("rain.plist")) {
            rain->setAutoRemoveOnFinish(true);
            rain->setPosition(w / 2 + 50, h);
            addChild(rain, 3);
        }
    }
    // Runs for every stage, since it also refreshes the coin label twice a second.
    schedule(GE_SCHEDULE_SELECTOR(GameScene::checkMoonHide), 0.5f);
    return true;
}

void GameScene::update(float) {}

void GameScene::showCloud_MoonHide(float) {
    static std::mt19937 engine{std::random_device{}()};
    // Half of the calls, by the low random bit, send no cloud.
    if ((engine() & 1u) == 0) {
        return;
    }
    Node* moon = getChildByTag(kTagMoon);
    Sprite* cloud = Sprite::createWithSpriteFrameName("cloud_moonhide.png");
    if (!cloud) {
        cloud = Sprite::create("cloud_moonhide.png");
    }
    if (!moon || !cloud) {
        return;
    }
    const float w = Director::getInstance()->getWinSize().width;
    const float width = cloud->getContentSize().width;
    // The cloud starts one width beyond the right edge at the moon's height. It crosses in 7 s to
    // one width past the left edge, where it removes itself.
    cloud->setPosition(w + width, moon->getPositionY());
    cloud->runAction(Sequence::create(MoveTo::create(7.0f, Vec2(-width, cloud->getPositionY())),
                                      CallFuncN::create([](Node* node) { node->removeFromParentAndCleanup(true); }),
                                      nullptr));
    addChild(cloud, 3, kTagCloud);
}

void GameScene::checkMoonHide(float) {
    if (Util::getStageFileNo(stageIndex) == 7) {
        Node* moon = getChildByTag(kTagMoon);
        for (Node* child : getChildren()) {
            // A cloud overlapping the moon triggers the stage's shadow. It is then retagged 0, so
            // one cloud triggers only once even though this check runs every 0.5 s.
            if (moon && child && child->getTag() == kTagCloud &&
                moon->getBoundingBox().intersectsRect(child->getBoundingBox())) {
                if (stageLayer) {
                    stageLayer->ShowShadow();
                }
                child->setTag(0);
            }
        }
    }
    updateCoinLabel();
}

void GameScene::updateCoinLabel() {
    Node* hud = getChildByTag(kTagHud);
    if (!hud) {
        return;
    }
    setShownText(hud->getChildByTag(kHudTagCoinLabel), formatString("%d", Util::getPlayCoin()));
}

void GameScene::onEnterTransitionDidFinish() {
    LayerColor::onEnterTransitionDidFinish();
    entered = true;
    // The scene change is ending (the director has yet to drop it): the pause asked
    // for meanwhile can be shown now, unless the stage has got its result already.
    if (pauseWhenEntered) {
        pauseWhenEntered = false;
        if (!playStopped()) openPausePopup();
    }
}

void GameScene::onExitTransitionDidStart() {
    LayerColor::onExitTransitionDidStart();
    entered = false;
    // Cleared so a pause asked for before leaving is never shown on the way out.
    pauseWhenEntered = false;
}

void GameScene::showPausePopup() {
    // A scene change that is only pending starts at the end of this frame: the
    // stage is as good as left (or not yet entered).
    if (!entered || Director::getInstance()->getNextScene()) {
        pauseWhenEntered = true;
        log("game: a scene change is under way: the stage pauses once it has entered");
        return;
    }
    openPausePopup();
}

void GameScene::openPausePopup() {
    // The director is paused first, and the popup's buttons then decide how play continues.
    Director::getInstance()->pause();
    playButtonSound();
    // A countdown word stands where the popup's two buttons leave a gap: hidden while paused.
    if (Node* countdown = getChildByTag(StageLayer::kSceneTagCountdown)) {
        countdown->setVisible(false);
    }
    ModalLayer* modal = ModalLayer::create();
    if (!modal) {
        return;
    }
    // Over everything the stage adds to this scene, the goal's fireworks too: a pause
    // between the goal and the result shows its buttons unobscured. Alerts stay on top.
    static_assert(StageLayer::kSceneZFireworks + 1 < ModalLayer::kAlertZOrder, "an alert must cover the pause popup");
    // Tagged so playStopped sees it and resume can remove it.
    addChild(modal, StageLayer::kSceneZFireworks + 1, kTagPauseModal);
    // Each button is the title-bar frame with the text for textNo laid over both of its states.
    auto makeItem = [](int textNo, const std::function<void(Ref*)>& callback) -> MenuItemSprite* {
        MenuItemSprite* item = tintedItem("titlebar.png", callback);
        if (!item) {
            return nullptr;
        }
        for (Node* image : {item->getNormalImage(), item->getSelectedImage()}) {
            Node* label = createSystemFontText(Util::getText(textNo), Util::getFontName("Helvetica-Bold"), 20, true);
            if (label && image) {
                label->setColor(Color3B::WHITE);
                label->setPosition(image->getContentSize().width / 2, image->getContentSize().height / 2);
                image->addChild(label);
            }
        }
        return item;
    };
    MenuItemSprite* resume = makeItem(2, [this](Ref*) {
        playButtonSound();
        removeChildByTag(kTagPauseModal, true);
        if (Node* countdown = getChildByTag(StageLayer::kSceneTagCountdown)) {
            countdown->setVisible(true);
        }
        // The popup is removed and the countdown shown again before the director and the music
        // resume.
        Director::getInstance()->resume();
        gesound::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    });
    MenuItemSprite* title = makeItem(3, [this](Ref*) {
        playButtonSound();
        gesound::SimpleAudioEngine::getInstance()->stopBackgroundMusic(false);
        // The director is resumed before the title scene is created and the fade begins.
        Director::getInstance()->resume();
        // A modal added on top catches touches during the fade.
        if (ModalLayer* blocker = ModalLayer::create()) {
            addChild(blocker);
        }
        // The run ends here: nothing of it moves on (or ends in a result) during the fade.
        if (stageLayer) {
            stageLayer->pause();
        }
        if (Scene* title = TitleScene::createScene()) {
            Director::getInstance()->replaceScene(TransitionFade::create(1.0f, title));
        }
    });
    Menu* menu = Menu::create();
    if (resume) {
        menu->addChild(resume);
    }
    if (title) {
        menu->addChild(title);
    }
    // Both buttons are stacked 30 apart, centred in the modal.
    menu->alignItemsVerticallyWithSpacing(30);
    menu->setPosition(modal->getContentSize().width / 2, modal->getContentSize().height / 2);
    modal->addChild(menu);
}

bool GameScene::playStopped() const {
    // Play counts as stopped while the pause popup or the stage's result modal is shown.
    return getChildByTag(kTagPauseModal) || getChildByTag(StageLayer::kTagResultModal);
}

bool GameScene::pauseForAlert() {
    if (playStopped()) {
        return false;
    }
    showPausePopup();
    // True when the game is now paused or will pause once the scene has entered. False when play
    // was already stopped or no popup could be built.
    return pauseWhenEntered || getChildByTag(kTagPauseModal) != nullptr;
}
