/*
 * Shows the how-to pictures howto1.png up to howto<kPageCount>.png one at a time on a dimmed
 * background. The player turns pages with the two arrows or a horizontal swipe, and both paths
 * change page and then call changePage to swap the picture and show or hide the arrows. The button
 * at the bottom leaves the screen, and the "isHowTo" setting decides where it goes: the first time
 * it goes on to the game and records that the how-to has been seen, and after that it goes back to
 * stage select.
 */
#include "HowToScene.h"

#include "PendingScreens.h"
#include "StageSelectScene.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "events/Touch.h"
#include "platform/UserDefault.h"
#include "scenegraph/Scene.h"
#include "app/TransitionFade.h"

#include <cmath>
#include <new>

namespace {

// The arrow frame, flipped to point left; the selected image is tinted.
ge::Menu* arrowMenu(bool left, const ge::MenuCallback& callback) {
    ge::Sprite* normal = ge::Sprite::createWithSpriteFrameName("arrow.png");
    ge::Sprite* selected = ge::Sprite::createWithSpriteFrameName("arrow.png");
    // A missing frame returns null, and init then skips that arrow instead of adding an empty
    // menu.
    if (!normal || !selected) return nullptr;
    normal->setFlippedX(left);
    selected->setFlippedX(left);
    selected->setColor(ge::Color3B(100, 100, 100));
    return ge::Menu::create(ge::MenuItemSprite::create(normal, selected, callback), nullptr);
}

}  // namespace

ge::Scene* HowToScene::createScene() {
    ge::Scene* scene = ge::Scene::create();
    HowToScene* layer = create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

HowToScene* HowToScene::create() {
    auto* layer = new (std::nothrow) HowToScene();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

HowToScene::~HowToScene() = default;

bool HowToScene::init() {
    if (!Layer::init()) return false;
    page = 1;
    const ge::Size win = ge::Director::getInstance()->getWinSize();

    if (ge::Sprite* background = ge::Sprite::create("stage_bg01.png")) {
        background->setColor(ge::Color3B(80, 80, 80));
        background->setPosition(win.width / 2, win.height / 2);
        addChild(background, 0, kTagBackground);
        const ge::Size bg = background->getContentSize();
        // The background is centred in the window, so half of this extra height sticks out above
        // the window's top edge.
        extraHeight = bg.height - win.height;

        if (ge::Sprite* bar = ge::Sprite::createWithSpriteFrameName("titlebar.png")) {
            const ge::Size barSize = bar->getContentSize();
            // Taking off half of the extra height puts the bar 1.5 bar heights below the window's
            // top rather than the background's top.
            bar->setPosition(bg.width / 2, bg.height - 1.5f * barSize.height - extraHeight / 2);
            background->addChild(bar, 0);
            if (ge::Label* title = ge::Label::createWithTTF("HOW TO", "fonts/Impact.ttf", 20, ge::Size::ZERO,
                                                            ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER)) {
                title->setTextColor(ge::Color4B::WHITE);
                title->setPosition(barSize.width / 2, barSize.height / 2);
                bar->addChild(title, 0, kTagTitle);
            }
        }

        if (ge::Sprite* picture = ge::Sprite::create(ge::formatString("howto%d.png", page))) {
            picture->setPosition(bg.width / 2, bg.height / 2 - 10);
            background->addChild(picture, 2, kTagPicture);
        }

        if (ge::Menu* left = arrowMenu(true, [this](ge::Ref*) {
                if (page > 1) {
                    --page;
                    changePage();
                }
            })) {
            float arrowWidth = left->getChildren().empty() ? 0 : left->getChildren().at(0)->getContentSize().width;
            left->setPosition(arrowWidth, bg.height / 2);
            background->addChild(left, 1, kTagLeftArrow);
        }
        if (ge::Menu* right = arrowMenu(false, [this](ge::Ref*) {
                if (page < kPageCount) {
                    ++page;
                    changePage();
                }
            })) {
            float arrowWidth = right->getChildren().empty() ? 0 : right->getChildren().at(0)->getContentSize().width;
            right->setPosition(bg.width - arrowWidth, bg.height / 2);
            background->addChild(right, 1, kTagRightArrow);
        }
        // The screen opens on page 1, where there is no earlier page, so the left arrow starts out
        // hidden.
        if (ge::Node* left = background->getChildByTag(kTagLeftArrow)) left->setVisible(false);
    }

    const bool seen = ge::UserDefault::getInstance()->getBoolForKey("isHowTo", false);
    // The frame depends on "isHowTo" as it stood when the screen was built, but the tap handler
    // reads the setting again when the button is pressed.
    if (ge::Sprite* image = ge::Sprite::createWithSpriteFrameName(seen ? "button_return.png" : "button_play.png")) {
        auto* item = ge::MenuItemSprite::create(image, image, [](ge::Ref*) {
            if (Util::isSe()) gesound::SimpleAudioEngine::getInstance()->playEffect("button.mp3", false, 1, 0, 1);
            ge::UserDefault* settings = ge::UserDefault::getInstance();
            ge::Scene* next = nullptr;
            // The flag is set and flushed before the scene changes, so a later visit sees it and
            // goes back to stage select.
            if (!settings->getBoolForKey("isHowTo", false)) {
                settings->setBoolForKey("isHowTo", true);
                settings->flush();
                next = PendingScreens::make(PendingScreens::game(), "game");
            } else {
                next = StageSelectScene::createScene();
            }
            // If no next scene could be made, the tap does nothing and the player stays on this
            // screen.
            if (next) ge::Director::getInstance()->replaceScene(ge::TransitionFade::create(1.0f, next));
        });
        ge::Menu* menu = ge::Menu::create(item, nullptr);
        menu->alignItemsHorizontallyWithSpacing(10);
        menu->setPosition(win.width / 2, 50);
        addChild(menu, 1);
    }

    auto* listener = ge::EventListenerTouchOneByOne::create();
    // Returning true claims the touch; without that, onTouchEnded would never be called.
    listener->onTouchBegan = [this](ge::Touch* touch, ge::Event*) {
        touchStartPos = touch->getLocation();
        return true;
    };
    listener->onTouchEnded = [this](ge::Touch* touch, ge::Event*) {
        touchEndPos = touch->getLocation();
        int direction = getSwipeDirection(touchStartPos, touchEndPos);
        if (direction == kSwipeRight && page >= 2) {
            --page;
            changePage();
        } else if (direction == kSwipeLeft && page <= kPageCount - 1) {
            ++page;
            changePage();
        }
        // The stored positions are reset so that the next gesture starts from fresh values.
        touchStartPos = ge::Vec2::ZERO;
        touchEndPos = ge::Vec2::ZERO;
    };
    listener->onTouchCancelled = [](ge::Touch*, ge::Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

void HowToScene::changePage() {
    ge::log("current page => %d", page);
    ge::Node* background = getChildByTag(kTagBackground);
    if (!background) return;
    // The new picture takes the old one's position, so it lands in the same place even though this
    // code does not work out that position again.
    if (ge::Node* old = background->getChildByTag(kTagPicture)) {
        ge::Vec2 position = old->getPosition();
        background->removeChild(old, true);
        if (ge::Sprite* picture = ge::Sprite::create(ge::formatString("howto%d.png", page))) {
            picture->setPosition(position);
            background->addChild(picture, 2, kTagPicture);
        }
    }
    if (ge::Node* left = background->getChildByTag(kTagLeftArrow)) left->setVisible(page != 1);
    if (ge::Node* right = background->getChildByTag(kTagRightArrow)) right->setVisible(page != kPageCount);
}

int HowToScene::getSwipeDirection(const ge::Vec2& start, const ge::Vec2& end) {
    float dx = start.x - end.x;
    float dy = start.y - end.y;
    // Example: a drag from (300,200) to (100,220) gives dx 200 and dy -20, so the distance is
    // about 201, truncated to 200.
    int distance = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    // Checking for a purely vertical drag first also keeps the atan below from dividing by zero.
    if (dx == 0) return kSwipeNone;
    float angle = std::atan((end.y - start.y) / (end.x - start.x));
    const double limit = M_PI / 6;
    // The drag counts only if it is longer than 100 and within 30 degrees of horizontal. In the
    // example, atan(20 / -200) is about -0.0997, which is inside plus or minus 0.5236, and start.x
    // is greater than end.x, so it is kSwipeLeft and the page goes forward.
    if (distance > 100 && static_cast<double>(angle) > -limit && static_cast<double>(angle) < limit) {
        if (start.x < end.x) return kSwipeRight;
        if (start.x > end.x) return kSwipeLeft;
    }
    return kSwipeNone;
}
