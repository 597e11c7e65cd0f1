// The stage's countdown and login bonus, the killers at the water line and the
// result popup.
#include "BuyCoinLayer.h"
#include "GameScene.h"
#include "GameText.h"
#include "ModalLayer.h"
#include "PlatformBridge.h"
#include "StageLayer.h"
#include "StageSelectScene.h"
#include "Util.h"
#include "actions/Animate.h"
#include "actions/CallFuncN.h"
#include "actions/DelayTime.h"
#include "actions/JumpTo.h"
#include "actions/MoveTo.h"
#include "actions/RepeatForever.h"
#include "actions/RotateBy.h"
#include "actions/Sequence.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Animation.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "app/Director.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "platform/UserDefault.h"
#include "app/TransitionFade.h"
#include "scenegraph/Scene.h"
#include "ui/Scale9Sprite.h"

#include <cmath>

using namespace ge;

namespace {

// Font file for every label impactLabel makes and for makeButton's captions.
const char* const kImpact = "fonts/Impact.ttf";

// Callers get null when the text cannot be created, so each one checks before placing it; the
// colour is set only on a label that exists.
Node* impactLabel(const std::string& text, float size, const Color3B& color) {
    Node* label = createFileFontText(text, kImpact, size);
    if (label) {
        label->setColor(color);
    }
    return label;
}

// A sprite button whose pressed image is the same frame tinted grey.
MenuItemSprite* frameButton(const char* frame, const std::function<void(Ref*)>& callback) {
    // Two sprites are built from the one frame, one for the normal state and one for the pressed
    // state.
    Sprite* normal = Sprite::createWithSpriteFrameName(frame);
    Sprite* selected = Sprite::createWithSpriteFrameName(frame);
    // A missing frame gives no button at all, and every caller then leaves that button out of its
    // menu.
    if (!normal || !selected) {
        log("stage: button frame %s missing", frame);
        return nullptr;
    }
    // A grey multiply colour of (100, 100, 100) darkens the pressed copy of the frame.
    selected->setColor(Color3B(100, 100, 100));
    return MenuItemSprite::create(normal, selected, callback);
}

// The game scene is built anew after a one-second fade. Retry, continue and the restart after an
// ad all end here.
void replaceWithGameScene() {
    Director::getInstance()->replaceScene(TransitionFade::create(1.0f, GameScene::createScene()));
}

}  // namespace

// Countdown and login bonus.

int StageLayer::getLoginBonus(int days) {
    // Zero or negative days earn nothing.
    if (days < 1) {
        return 0;
    }
    // Bonus by consecutive login day: day 1 gives 10, day 2 gives 50, day 3 gives 100, day 4 gives
    // 150, and day 5 gives 200.
    static const int bonus[] = {10, 50, 100, 150, 200};
    // Every day from the fifth on uses the last entry. For example, days = 7 gives index 4, which
    // pays 200.
    return bonus[days >= 5 ? 4 : days - 1];
}

// Turns the day count into its amount first. For day 3, Util::takeLoginBonus is asked to pay 100.
int StageLayer::payLoginBonus(int days) {
    return Util::takeLoginBonus(getLoginBonus(days));
}

// Runs as a one-second tick. A waiting bonus first hands control to showLoginBonus, which
// schedules this tick again when the bonus is done. After that, each tick shows READY while
// countDown is at least 1. The tick after that shows GO!!!, stops itself and starts play one
// second later.
void StageLayer::startCountDown(float) {
    // loginBonusFailed stops a bonus that could not be paid from sending the tick back into
    // showLoginBonus on every tick.
    if (!loginBonusFailed && Util::hasLoginBonus()) {
        unschedule(GE_SCHEDULE_SELECTOR(StageLayer::startCountDown));
        showLoginBonus();
        return;
    }
    Node* scene = getGameScene();
    if (scene) {
        // Removes the previous tick's label, so READY and GO!!! are never shown together.
        scene->removeChildByTag(kSceneTagCountdown, true);
    }
    // Called on every tick, with the covered bar.
    markCheckpointOnMeter(true);
    const Size win = Director::getInstance()->getWinSize();
    // With countDown starting at 1, the first tick shows READY and sets it to 0, and the second
    // tick reaches GO!!!.
    if (countDown >= 1) {
        if (Node* ready = impactLabel("READY", 50, Color3B(0, 0, 0))) {
            ready->setPosition(win.width / 2, win.height / 2);
            if (scene) {
                scene->addChild(ready, 19, kSceneTagCountdown);
            }
        }
        --countDown;
        return;
    }
    // Unscheduled before GO!!! is shown, so no later tick adds another label.
    unschedule(GE_SCHEDULE_SELECTOR(StageLayer::startCountDown));
    Node* label = impactLabel("GO!!!", 50, Color3B(0, 0, 0));
    if (label && scene) {
        label->setPosition(win.width / 2, win.height / 2);
        scene->addChild(label, 19, kSceneTagCountdown);
    }
    // The stage keeps the time to play itself, not the label: pausing the stage (as
    // leaving it does) then holds the start of play too, with or without the label.
    runAction(Sequence::create(DelayTime::create(1.0f), CallFuncN::create([this](Node*) { startPlay(); }), nullptr));
}

// Removes GO!!! and starts the per-frame update that steps the worlds. The weather timer depends
// on the stage file: file 5 ticks every 3 seconds and file 8 every 7 seconds. Other files have no
// weather timer.
void StageLayer::startPlay() {
    if (Node* scene = getGameScene()) {
        scene->removeChildByTag(kSceneTagCountdown, true);
    }
    scheduleUpdate();
    // The stage index is turned into its file number, so several stages can share one file's
    // weather.
    const int fileNo = Util::getStageFileNo(stage);
    if (fileNo == 5) {
        // Kept in the log, so that a recorded play can be replayed with the same gusts.
        log("stage: wind seed %u", windSeed);
        schedule(GE_SCHEDULE_SELECTOR(StageLayer::showWeather), 3.0f);
    } else if (fileNo == 8) {
        schedule(GE_SCHEDULE_SELECTOR(StageLayer::showWeather), 7.0f);
    }
}

// A 100 by 50 nine-slice button with a centred caption. When its frame is missing, an empty node
// is returned instead, so a menu item always gets an image.
ge::Node* StageLayer::makeButton(const std::string& text) {
    ui::Scale9Sprite* button = ui::Scale9Sprite::createWithSpriteFrameName("button.png");
    if (!button) {
        return Node::create();
    }
    button->setContentSize(Size(100, 50));
    Node* label = createFileFontText(text, kImpact, Util::getFontSize(20), true);
    if (label) {
        label->setColor(Color3B::WHITE);
        // Half of the 100 by 50 size, which centres the caption.
        label->setPosition(50, 25);
        button->addChild(label, 19);
    }
    return button;
}

// Pays the bonus before anything is drawn. The popup then shows five days around today and an OK
// button that resumes the countdown.
void StageLayer::showLoginBonus() {
    // n is the count of consecutive login days, and it decides both the amount paid and which days
    // the chests show.
    const int n = Util::getLoginCount();
    // The coins and the mark go in together: a bonus is never paid twice, nor
    // marked taken unpaid. Unpaid, no popup claims it.
    if (payLoginBonus(n) < 0) {
        log("stage: the login bonus for day %d could not be paid", n);
        // The flag keeps startCountDown from trying the payment again, and the countdown restarts
        // without any popup.
        loginBonusFailed = true;
        schedule(GE_SCHEDULE_SELECTOR(StageLayer::startCountDown), 1.0f);
        return;
    }

    // From here the bonus is already paid, so any failure below only skips the popup.
    Node* scene = getGameScene();
    ModalLayer* modal = ModalLayer::create();
    ui::Scale9Sprite* popup = ui::Scale9Sprite::createWithSpriteFrameName("popup.png");
    if (!scene || !modal || !popup) {
        // Paid, but without its popup (and its OK button) the countdown goes on alone.
        if (!popup) {
            log("stage: login bonus popup frame missing");
        }
        schedule(GE_SCHEDULE_SELECTOR(StageLayer::startCountDown), 1.0f);
        return;
    }
    modal->setHideOnTouch(false);
    // Tagged kSceneTagBonusModal so that the OK button can find the modal in the scene and remove
    // it.
    scene->addChild(modal, 20, kSceneTagBonusModal);

    // Width and height of the popup in points. The chests, the message and the menu are placed
    // relative to these two values.
    const float P = 310;
    const float Q = 330;
    popup->setContentSize(Size(P, Q));
    if (Node* title = impactLabel("Login Bonus!!", 20, Color3B::WHITE)) {
        title->setPosition(P / 2, Q - title->getContentSize().height / 2 - 10);
        popup->addChild(title);
    }
    // Each loop pass draws one chest for the day d. A chest whose frame is missing is skipped, and
    // the other chests keep their places.
    for (int i = 1; i <= 5; ++i) {
        // For the first two days the chests show days 1 to 5. After that the window slides so that
        // today is in the middle slot. For example, n = 7 shows days 5 to 9.
        const int d = n < 3 ? i : n + i - 3;
        // Days still to come show chest1, while today and earlier days show chest2.
        Sprite* chest = Sprite::createWithSpriteFrameName(d > n ? "chest1.png" : "chest2.png");
        if (!chest) {
            continue;
        }
        const Size size = chest->getContentSize();
        if (Node* day = impactLabel(formatString("%dDAY", d), 15, Color3B::WHITE)) {
            day->setPosition(size.width / 2, size.height + day->getContentSize().height / 2 - 10);
            chest->addChild(day);
        }
        if (Sprite* coin = Sprite::createWithSpriteFrameName("coin.png")) {
            coin->setScale(0.7f);
            const Size coinSize = coin->getContentSize();
            const float y = -coinSize.height * 0.7f / 2;
            // The coin hangs half its scaled height below the chest. Its x shifts to
            // coinSize.width / 2 - 5 only when it is day 1 and this is the first chest.
            coin->setPosition(i == 1 && n == 1 ? coinSize.width / 2 - 5 : 0, y);
            chest->addChild(coin);
            // Each chest shows its own day's amount, so the day 9 chest reads x200.
            if (Node* amount = impactLabel(formatString("x%d", getLoginBonus(d)), 16, Color3B::WHITE)) {
                amount->setPosition(
                    coin->getPositionX() + coinSize.width * 0.7f / 2 + amount->getContentSize().width / 2, y);
                chest->addChild(amount);
            }
        }
        // Today's chest is drawn at 1.75 times its size and the others at 0.75.
        chest->setScale(d == n ? 1.75f : 0.75f);
        // Slot i = 3 is centred, and each slot to either side is 1.7 chest widths away. Slot 1 is
        // on the left.
        chest->setPosition(P / 2 + (3 - i) * (-1.7f * size.width), Q / 2 + size.height + 10);
        popup->addChild(chest);
    }
    Node* message =
        createSystemFontText(Util::getText(13), Util::getFontName("Helvetica-Bold"), Util::getFontSize(15), true);
    if (message) {
        message->setColor(Color3B::WHITE);
        message->setPosition(P / 2, 110);
        popup->addChild(message);
    }
    // OK removes the bonus modal and starts the one-second countdown tick again. Because the
    // payment marked the bonus taken, that tick goes on to READY.
    auto* ok = MenuItemSprite::create(makeButton("OK"), makeButton("OK"), [this](Ref*) {
        if (Node* gameScene = getGameScene()) {
            gameScene->removeChildByTag(kSceneTagBonusModal, true);
        }
        schedule(GE_SCHEDULE_SELECTOR(StageLayer::startCountDown), 1.0f);
    });
    Menu* menu = Menu::create(ok, nullptr);
    menu->setPosition(P / 2, 50);
    popup->addChild(menu);
    // The popup is centred in the modal, and the modal's child tag is 30.
    popup->setPosition(modal->getContentSize().width / 2, modal->getContentSize().height / 2);
    modal->addChild(popup, 0, 30);
}

// Killers at the water line.

std::string StageLayer::getLowerKillerName(int stageIndex) const {
    // Lower killer frames are named after the stage file, with files below 1 treated as file 1.
    // For example, file 3 gives "killer03_02", and callers add "_1.png" or "_2.png".
    const int fileNo = Util::getStageFileNo(stageIndex);
    // The suffix _02 belongs to the lower killer and _01 to the upper killer.
    return formatString("killer%02d_02", fileNo >= 1 ? fileNo : 1);
}

std::string StageLayer::getUpperKillerName(int stageIndex) const {
    const int fileNo = Util::getStageFileNo(stageIndex);
    return formatString("killer%02d_01", fileNo >= 1 ? fileNo : 1);
}

// Used as the last step of action sequences. Only nodes are removed, and any other Ref is ignored.
void StageLayer::removeSender(Ref* sender) {
    // A node removed this way also has its actions cleaned up.
    if (auto* node = dynamic_cast<Node*>(sender)) {
        node->removeFromParentAndCleanup(true);
    }
}

// The upper runner is lost in the water. A rotated copy of it sinks, the killer swims in and takes
// it, switches frame, then swims off and removes itself.
void StageLayer::showLowerKiller() {
    // Both timers are set before any frame is checked, so the game over and the follow still run
    // when the killer cannot be drawn.
    scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::showGameOver), 0.75f);
    scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::followUpperPlayer), 0.25f);
    // Queued through makeStatic, because a contact may call this while the world is stepping.
    makeStatic(upperBody);
    auto* upper = static_cast<Sprite*>(getChildByTag(kTagUpperPlayer));
    const std::string name = getLowerKillerName(stage);
    Sprite* killer = Sprite::createWithSpriteFrameName(name + "_2.png");
    if (!upper || !upper->getSpriteFrame() || !killer) {
        log("stage: lower killer %s cannot be shown", name.c_str());
        return;
    }
    const Size win = Director::getInstance()->getWinSize();
    const int fileNo = Util::getStageFileNo(stage);
    // The copy takes the runner's place at z 15, below the killer at z 17, and the runner's own
    // sprite is hidden.
    Sprite* copy = Sprite::createWithSpriteFrame(upper->getSpriteFrame());
    copy->setPosition(upper->getPosition());
    upper->setVisible(false);
    addChild(copy, 15, kTagUpperCopy);
    copy->setRotation(-45);

    // y0 keeps the kill line's y from before this call. Only x is moved, to half a window plus one
    // killer width to the right of the copy.
    const float y0 = lowerKillerPoint.y;
    lowerKillerPoint = Vec2(copy->getPositionX() + win.width / 2 + killer->getContentSize().width, y0);
    if (fileNo == 5 || fileNo == 10) {
        lowerKillerPoint.y += 5;
    }
    killer->setPosition(lowerKillerPoint);
    addChild(killer, 17, kTagLowerKiller);

    // On files 5 and 10 the killer sits 5 points higher and the copy sinks only to y0. On other
    // files the copy stops 10 points above y0.
    const float sinkTo = (fileNo == 5 || fileNo == 10) ? y0 : y0 + 10;
    // Runs once the copy has sunk. The killer closes to 20 points past the copy in 0.5 s and then
    // runs the leave step.
    auto snatch = CallFuncN::create([this, killer, copy, name, win](Node*) {
        playEffect("fish_water.mp3");
        auto leave = CallFuncN::create([this, killer, copy, name, win](Node*) {
            if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name + "_1.png")) {
                killer->setSpriteFrame(frame);
            }
            copy->setVisible(false);
            const float dx = win.width / 2 + killer->getContentSize().width;
            // After a 0.5 s pause the killer leaves by half a window plus its own width. It goes
            // right on stage 1 and left on every other stage.
            const Vec2 to(stage == 1 ? killer->getPositionX() + dx : killer->getPositionX() - dx,
                          killer->getPositionY());
            killer->runAction(Sequence::create(DelayTime::create(0.5f), MoveTo::create(1.0f, to),
                                               CallFuncN::create([this](Node* n) { removeSender(n); }), nullptr));
        });
        killer->runAction(Sequence::create(
            MoveTo::create(0.5f, Vec2(copy->getPositionX() + 20, killer->getPositionY())), leave, nullptr));
    });
    // The copy sinks for one second, and that sinking starts the whole chain.
    copy->runAction(Sequence::create(MoveTo::create(1.0f, Vec2(copy->getPositionX(), sinkTo)), snatch, nullptr));
}

// The lower runner is taken by a bear or a bird. The killer flaps between two frames every 0.5 s,
// closes in, takes a copy of the runner and leaves the screen.
void StageLayer::showUpperKiller() {
    scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::showGameOver), 0.75f);
    scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::followUpperPlayer), 0.25f);
    // Queued for after the step, for the same reason as in showLowerKiller.
    makeStatic(lowerBody);
    auto* lower = static_cast<Sprite*>(getChildByTag(kTagLowerPlayer));
    const std::string name = getUpperKillerName(stage);
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    Sprite* killer = Sprite::createWithSpriteFrameName(name + "_1.png");
    if (!lower || !lower->getSpriteFrame() || !killer) {
        log("stage: upper killer %s cannot be shown", name.c_str());
        return;
    }
    const Size win = Director::getInstance()->getWinSize();
    const float H = getContentSize().height;
    const int fileNo = Util::getStageFileNo(stage);
    // Files 5, 6 and 10 use the bear, and all other files use the bird.
    const bool bear = fileNo == 5 || fileNo == 6 || fileNo == 10;
    const Size killerSize = killer->getContentSize();
    // The bear's y is half the layer's height plus half its own height. The bird keeps the kill
    // point's earlier y. Both start half a window plus their width to the right of the runner.
    upperKillerPoint = Vec2(lower->getPositionX() + win.width / 2 + killerSize.width,
                            bear ? H / 2 + killerSize.height / 2 : upperKillerPoint.y);
    killer->setPosition(upperKillerPoint);
    addChild(killer, 16, kTagUpperKiller);
    Vector<SpriteFrame*> animationFrames;
    // A frame that is missing is left out of the animation instead of stopping it.
    for (const char* suffix : {"_1.png", "_2.png"}) {
        if (SpriteFrame* frame = frames->getSpriteFrameByName(name + suffix)) {
            animationFrames.pushBack(frame);
        }
    }
    killer->runAction(RepeatForever::create(Animate::create(Animation::createWithSpriteFrames(animationFrames, 0.5f))));

    const Size lowerSize = lower->getContentSize();
    // Runs once the killer has reached the runner. The runner is hidden and replaced by a copy of
    // its current frame.
    auto take = CallFuncN::create([this, killer, lower, bear, win](Node*) {
        Sprite* copy = Sprite::createWithSpriteFrame(lower->getSpriteFrame());
        lower->setVisible(false);
        auto remove = CallFuncN::create([this](Node* n) { removeSender(n); });
        // The bear throws the copy spinning up past the top of the window in 0.75 s, and the copy
        // then removes itself. The bear walks left by one window width.
        if (bear) {
            playEffect("bear.mp3");
            copy->setPosition(lower->getPosition());
            copy->runAction(RepeatForever::create(RotateBy::create(0.5f, 360)));
            copy->runAction(Sequence::create(
                MoveTo::create(0.75f, Vec2(copy->getPositionX(), win.height + copy->getContentSize().height)), remove,
                nullptr));
            addChild(copy, 15);
            killer->runAction(
                Sequence::create(MoveTo::create(1.0f, Vec2(killer->getPositionX() - win.width, killer->getPositionY())),
                                 CallFuncN::create([this](Node* n) { removeSender(n); }), nullptr));
        } else {
            playEffect("bird.mp3");
            const Size k = killer->getContentSize();
            const Size c = copy->getContentSize();
            // The bird carries the copy as a child at its lower left, so both leave and are
            // removed together over 2 s, up and to the left past the top.
            copy->setPosition(k.width / 2 - c.width - 10, k.height / 2 - c.height + 10);
            killer->addChild(copy);
            killer->runAction(
                Sequence::create(MoveTo::create(2.0f, Vec2(killer->getPositionX() - win.width, win.height + k.height)),
                                 remove, nullptr));
        }
    });
    // The bear walks 0.75 s until it touches the runner's right side. The bird flies 0.75 s to a
    // point above and to the right of the runner, then waits 0.75 s before taking it.
    if (bear) {
        killer->runAction(Sequence::create(
            MoveTo::create(0.75f, Vec2(lower->getPositionX() + lowerSize.width / 2 + killerSize.width / 2,
                                       killer->getPositionY())),
            take, nullptr));
    } else {
        killer->runAction(Sequence::create(MoveTo::create(0.75f, Vec2(lower->getPositionX() + 1.3f * lowerSize.width,
                                                                      lower->getPositionY() + lowerSize.height - 10)),
                                           DelayTime::create(0.75f), take, nullptr));
    }
}

// Result popup.

int StageLayer::getScore(kResultType type) const {
    // A clear always scores 100.
    if (type == kResultClear) {
        return 100;
    }
    Node* upper = getChildByTag(kTagUpperPlayer);
    Node* goal = getChildByTag(kTagGoal);
    // Without the runner or the goal, or with the goal at x 0 or less, the score is 0. This check
    // also keeps the division below from dividing by zero.
    if (!upper || !goal || goal->getPositionX() <= 0) {
        return 0;
    }
    // Gives the percentage of the goal's x reached, and the cast drops the fraction. For example,
    // 300 / 1200 gives 25.
    const float ratio = 100 * upper->getPositionX() / goal->getPositionX();
    int score = static_cast<int>(ratio);
    // Past the goal the score folds back down. A ratio of 120.4 gives 120, which becomes 80.
    if (ratio > 100) {
        score = 100 - (score - 100);
    }
    // A runner behind x 0 scores 0 instead of a negative number.
    return score < 0 ? 0 : score;
}

// Records the run and builds the popup. The popup has a title, the score, a replay button, the
// high score and both characters, and addResultMenus puts the buttons under it.
void StageLayer::showResultOver(kResultType type) {
    // A run has one result. A second one would only lay another touch-swallowing
    // layer, without buttons, over the popup's.
    if (resultShown) {
        // The first result shown is the one that counts, so later calls return here.
        log("stage: the result is already shown");
        return;
    }
    resultShown = true;
    const Size win = Director::getInstance()->getWinSize();
    // The recording goes on for the first seconds of the result.
    runAction(Sequence::create(DelayTime::create(10.0f), CallFuncN::create([this](Node*) { stopOwnRecording(); }),
                               nullptr));
    // The saved "stage" setting is the key the scores are stored under. It is read separately from
    // the stage member.
    const int stageIndex = UserDefault::getInstance()->getIntegerForKey("stage", 0);
    const int score = getScore(type);
    // Coins, the better score and the next stage are recorded together.
    const int nextStage = type == kResultClear && stage <= 9 ? stage + 1 : 0;
    // A clear on stage 9 or lower unlocks stage + 1, and 0 unlocks nothing. The play's coins are
    // passed in the same call.
    Util::recordStageResult(stageIndex, score, Util::getPlayCoin(), nextStage);
    // Stops the per-frame update, so the worlds stop stepping under the popup.
    unscheduleUpdate();
    Node* scene = getGameScene();
    ModalLayer* modal = ModalLayer::create();
    if (!modal || !scene) {
        return;
    }
    // Unlike the bonus modal, this modal is set to hide on touch.
    modal->setHideOnTouch(true);
    scene->addChild(modal, modal->getLocalZOrder(), kTagResultModal);

    // Read after the result is recorded.
    const int highScore = Util::getHighScore(stageIndex);

    Sprite* popup = Sprite::createWithSpriteFrameName("popup.png");
    if (!popup) {
        log("stage: result popup frame missing");
        return;
    }
    const float P = popup->getContentSize().width;
    const float Q = popup->getContentSize().height;
    // The popup sits 100 points above the window's centre, which leaves room for the menus below
    // it.
    popup->setPosition(win.width / 2, win.height / 2 + 100);
    modal->addChild(popup, 19);
    if (Node* title = impactLabel(type == kResultClear ? "CLEAR!!" : "GAME OVER", 40, Color3B::WHITE)) {
        title->setPosition(P / 2, Q - title->getContentSize().height);
        popup->addChild(title, 19);
    }
    // Kept in the member so that the replay button can hand the same text to the recording.
    scoreText = formatString("%d%%", score);
    if (Node* scoreLabel = impactLabel(scoreText, 40, Color3B::WHITE)) {
        scoreLabel->setPosition(P / 2, Q / 2);
        popup->addChild(scoreLabel, 19);
    }
    if (MenuItemSprite* replay = frameButton("button_play.png", [this](Ref*) {
            playEffect("button.mp3");
            playLastRecording(scoreText);
        })) {
        // Placed by the image's own size; shown at half of it.
        const Size image = replay->getContentSize();
        // The button is positioned using its full image size and then drawn at half scale.
        replay->setScale(0.5f);
        Menu* replayMenu = Menu::create(replay, nullptr);
        replayMenu->setPosition(P - image.width / 2, Q / 2 + image.height / 4);
        popup->addChild(replayMenu, 0);
    }
    if (Node* high = impactLabel(formatString("HIGH SCORE : %d%%", highScore), 20, Color3B::WHITE)) {
        high->setPosition(P / 2, Q / 2 - high->getContentSize().height - 20);
        popup->addChild(high, 19);
    }
    // The characters come from Util's saved picks and not from the upperNo or lowerNo members. For
    // example, pick 3 gives "chara03_01_1.png".
    if (Sprite* upper = Sprite::createWithSpriteFrameName(formatString("chara%02d_01_1.png", Util::getUpperNo()))) {
        upper->setPosition(P / 2 - upper->getContentSize().width / 2, upper->getContentSize().height / 2 + 10);
        popup->addChild(upper, 0);
    }
    if (Sprite* lower = Sprite::createWithSpriteFrameName(formatString("chara%02d_02_1.png", Util::getLowerNo()))) {
        lower->setPosition(P / 2 + lower->getContentSize().width / 2, lower->getContentSize().height / 2);
        popup->addChild(lower, 0);
    }
    // The popup's centre y and its height are passed on, so the menus can be placed below its
    // bottom edge.
    addResultMenus(type, modal, popup->getPositionY(), Q);
}

// Builds two rows of buttons. The first row depends on the result, and the second row always
// offers the coin shop, share and return.
void StageLayer::addResultMenus(kResultType type, Node* modal, float popupY, float popupHeight) {
    const Size win = Director::getInstance()->getWinSize();
    // Wraps each action so that every press plays button.mp3 before the action runs.
    auto withSound = [this](std::function<void()> action) {
        return [this, action](Ref*) {
            playEffect("button.mp3");
            action();
        };
    };
    Menu* main = Menu::create();
    if (type == kResultClear) {
        if (MenuItemSprite* next = frameButton("button_next.png", withSound([this] { leaveToStageSelect(true); }))) {
            main->addChild(next);
        }
        // When music is on, it is paused while the clear jingle plays and resumes after 5 s.
        if (Util::isBgm()) {
            auto* audio = gesound::SimpleAudioEngine::getInstance();
            audio->pauseBackgroundMusic();
            audio->playEffect("clear.wav", false, 1.0f, 0.0f, 1.0f);
            runAction(Sequence::create(DelayTime::create(5.0f), CallFuncN::create([](Node*) {
                                           gesound::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
                                       }),
                                       nullptr));
        }
    } else {
        if (MenuItemSprite* again = frameButton("button_retry.png", withSound([this] { retry(false); }))) {
            main->addChild(again);
        }
        // Continue is offered only once a checkpoint has been reached.
        if (currentCheckpoint >= 1) {
            if (MenuItemSprite* cont =
                    frameButton("button_continue.png", withSound([this] { continueFromCheckpoint(); }))) {
                main->addChild(cont);
            }
        }
    }
    main->alignItemsHorizontallyWithSpacing(10);
    // The top row is placed 100 points below the popup's bottom edge.
    main->setPosition(win.width / 2, popupY - popupHeight / 2 - 100);
    modal->addChild(main, 19);

    Menu* second = Menu::create();
    // shop keeps the first gold button that was built, for the badge below.
    MenuItemSprite* shop = nullptr;
    const struct {
        const char* frame;
        std::function<void()> action;
    } secondItems[] = {
        {"button_gold.png", [this] { openCoinShop(); }},
        {"button_share.png", [] { showShareSheet(); }},
        {"button_return.png", [this] { leaveToStageSelect(false); }},
    };
    for (const auto& entry : secondItems) {
        if (MenuItemSprite* item = frameButton(entry.frame, withSound(entry.action))) {
            second->addChild(item);
            if (!shop && std::string(entry.frame) == "button_gold.png") {
                shop = item;
            }
        }
    }
    if (shop) {
        // A second after the popup opens, a film badge hops on the coin-shop button.
        Node* image = shop->getNormalImage();
        // The action runs on the button's normal image, which is why the badge is added to that
        // image.
        image->runAction(Sequence::create(DelayTime::create(1.0f), CallFuncN::create([](Node* target) {
                                              Sprite* badge = Sprite::createWithSpriteFrameName("button_movie.png");
                                              if (!badge) {
                                                  return;
                                              }
                                              const Vec2 at(-badge->getContentSize().width / 2 + 10,
                                                            target->getContentSize().height - 5);
                                              badge->setPosition(at);
                                              target->addChild(badge);
                                              // Jumping from its own spot to the same spot makes
                                              // the badge hop five times in place.
                                              badge->runAction(JumpTo::create(0.75f, at, 5, 5));
                                          }),
                                          nullptr));
    }
    second->alignItemsHorizontallyWithSpacing(10);
    // When the modal is the same height as the window, this row sits 50 points above the bottom.
    second->setPosition(win.width / 2, (modal->getContentSize().height - win.height) / 2 + 50);
    modal->addChild(second, 19);
}

// Once a checkpoint is reached, an unconfirmed retry asks first. The confirmation's Yes button
// restarts by itself, without coming back here.
void StageLayer::retry(bool confirmed) {
    if (currentCheckpoint >= 1 && !confirmed) {
        showRetryConfirmation();
        return;
    }
    stopOwnRecording();
    restartWithoutCheckpoint();
}

// Clears the saved checkpoint, blocks touches with a modal and restarts. When an ad is shown, the
// restart waits for dissmissInterstitial.
void StageLayer::restartWithoutCheckpoint() {
    UserDefault* settings = UserDefault::getInstance();
    // Flushed at once, so the new game scene reads 0.
    settings->setIntegerForKey("checkpoint_no", 0);
    settings->flush();
    if (Node* scene = getGameScene()) {
        // The blocker stays over the scene until the scene is replaced, so no button can be
        // pressed twice during the fade or the ad.
        if (ModalLayer* blocker = ModalLayer::create()) {
            scene->addChild(blocker);
        }
    }
    // A shown ad restarts the stage once it is dismissed (dissmissInterstitial).
    if (showInterstitialAd()) {
        return;
    }
    if (Util::isBgm()) {
        gesound::SimpleAudioEngine::getInstance()->stopBackgroundMusic();
    }
    replaceWithGameScene();
}

void StageLayer::showRetryConfirmation() {
    Node* scene = getGameScene();
    ModalLayer* modal = ModalLayer::create();
    ui::Scale9Sprite* popup = ui::Scale9Sprite::createWithSpriteFrameName("popup.png");
    // If any of the three parts cannot be created, no question is asked and the retry does
    // nothing.
    if (!scene || !modal || !popup) {
        return;
    }
    const Size win = Director::getInstance()->getWinSize();
    scene->addChild(modal);
    // The 300 by 200 size is the reason the question and the menu use x 150, its centre.
    popup->setContentSize(Size(300, 200));
    popup->setPosition(modal->convertToNodeSpace(Vec2(win.width / 2, win.height / 2)));
    modal->addChild(popup);
    Node* question =
        createSystemFontText(Util::getText(12), Util::getFontName("Helvetica-Bold"), Util::getFontSize(17), true);
    if (question) {
        question->setColor(Color3B::WHITE);
        question->setPosition(150, 200 - 1.8f * question->getContentSize().height);
        popup->addChild(question);
    }
    // Yes closes the question and restarts from the beginning.
    auto yes = MenuItemSprite::create(makeButton(Util::getText(7)), makeButton(Util::getText(7)), [this, modal](Ref*) {
        playEffect("button.mp3");
        stopOwnRecording();
        modal->removeFromParentAndCleanup(true);
        restartWithoutCheckpoint();
    });
    // No only closes the question, and the result popup stays as it was.
    auto no = MenuItemSprite::create(makeButton(Util::getText(8)), makeButton(Util::getText(8)), [this, modal](Ref*) {
        playEffect("button.mp3");
        modal->removeFromParentAndCleanup(true);
    });
    Menu* menu = Menu::create(yes, no, nullptr);
    menu->alignItemsHorizontallyWithSpacing(20);
    menu->setPosition(150, 40);
    popup->addChild(menu);
}

// Continuing costs 30 coins. A wallet that is short opens the coin shop, and a paid continue
// restarts the stage.
void StageLayer::continueFromCheckpoint() {
    stopOwnRecording();
    UserDefault* settings = UserDefault::getInstance();
    // The checkpoint is saved even when the shop opens instead, so the next restart from the
    // result still has it.
    settings->setIntegerForKey("checkpoint_no", currentCheckpoint);
    settings->flush();
    // 29 coins or fewer is less than the 30 needed. Pushing the shop leaves the result popup under
    // it.
    if (Util::getCoin() <= 29) {
        // Missing coins are bought in the coin shop; nothing is charged here.
        if (Scene* shop = BuyCoinLayer::createScene()) {
            Director::getInstance()->pushScene(shop);
        }
        return;
    }
    if (Util::isBgm()) {
        gesound::SimpleAudioEngine::getInstance()->stopBackgroundMusic();
    }
    // The 30 coins are taken only here, on the path that restarts.
    Util::setCoin(Util::getCoin() - 30);
    if (Node* scene = getGameScene()) {
        if (ModalLayer* blocker = ModalLayer::create()) {
            scene->addChild(blocker);
        }
    }
    replaceWithGameScene();
}

void StageLayer::openCoinShop() {
    // The shop pauses this scene, and with it the result's timed end of the
    // recording: the run's recording ends here instead of taking in the shop.
    stopOwnRecording();
    // The HUD shows the wallet that the shop may fill.
    schedule(GE_SCHEDULE_SELECTOR(StageLayer::refreshCoinLabel), 0.5f);
    // Pushed, so closing the shop returns to this result.
    if (Scene* shop = BuyCoinLayer::createScene()) {
        Director::getInstance()->pushScene(shop);
    }
}

// Goes back to stage selection. With openNext set and stage 9 or lower, the next stage is saved
// first as the selected one.
void StageLayer::leaveToStageSelect(bool openNext) {
    auto* audio = gesound::SimpleAudioEngine::getInstance();
    audio->stopBackgroundMusic();
    if (openNext && stage <= 9) {
        UserDefault* settings = UserDefault::getInstance();
        settings->setIntegerForKey("stage", stage + 1);
        settings->flush();
    }
    // Added to the layer itself, where it blocks further presses during the one-second fade.
    if (ModalLayer* blocker = ModalLayer::create()) {
        addChild(blocker);
    }
    // With music on, the menu tune loops from the start.
    if (Util::isBgm()) {
        audio->stopBackgroundMusic();
        audio->playBackgroundMusic("menu.mp3", true);
    }
    if (Scene* next = StageSelectScene::createScene()) {
        Director::getInstance()->replaceScene(TransitionFade::create(1.0f, next));
    }
}

// The restart is put off to the next scheduler tick instead of running inside the helper's call.
void StageLayer::dissmissInterstitial() {
    log("call dissmissInterstitial");
    scheduleOnce(GE_SCHEDULE_SELECTOR(StageLayer::restartStage), 0.01f);
}

// Finishes the retry that showed the ad. The checkpoint was already cleared before the ad, so the
// stage starts from its beginning.
void StageLayer::restartStage(float) {
    if (Util::isBgm()) {
        gesound::SimpleAudioEngine::getInstance()->stopBackgroundMusic();
    }
    replaceWithGameScene();
}

void StageLayer::refreshCoinLabel(float) {
    if (Node* hud = getHud()) {
        // Shows the wallet as a plain number, so the HUD follows coins bought in the shop.
        setShownText(hud->getChildByTag(kHudTagCoinLabel), formatString("%d", Util::getCoin()));
    }
}
