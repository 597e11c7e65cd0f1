#include "TitleScene.h"

#include "GameServer.h"
#include "IntegratedServer.h"
#include "ModalLayer.h"
#include "NewPlayerPopup.h"
#include "PlatformBridge.h"
#include "StageSelectScene.h"
#include "Player.h"
#include "ScreenParts.h"
#include "Util.h"
#include "actions/DelayTime.h"
#include "actions/FadeIn.h"
#include "actions/FadeOut.h"
#include "actions/RepeatForever.h"
#include "actions/Sequence.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/Log.h"
#include "platform/UserDefault.h"
#include "scenegraph/Scene.h"
#include "ui/Scale9Sprite.h"

#include <cmath>
#include <new>

namespace {

constexpr float kPromptSize = 20;
// The prompt keeps this far from the picture's sides: a longer line is drawn
// smaller rather than wrapped, for a second line would leave the dark band under
// the logo.
constexpr float kPromptMargin = 10;
// Where the prompt's middle lies above the picture's middle (the top of the
// ground strip). The prompt blinks, and at its faint moment any of its glyphs on
// lighter art fades out of sight, so it lies wholly on the dark wood: that is
// solid from 106 points above the middle (its crowns' row above lets the sky
// through) down to the crown of the middle tree, 83 points above it. Centred
// here, one line of every prompt at 20 points, in each language's font (Thai's
// marks reach highest), keeps 3 points or more from both.
constexpr float kPromptAboveMiddle = 95;
constexpr float kButtonWidth = 240;

// The label at that size, or at the whole size that fits when its text is wider than the width.
void fitToWidth(ge::Label* label, float size, float width) {
    label->setSystemFontSize(size);
    const float needed = label->getContentSize().width;
    if (needed > width) label->setSystemFontSize(std::floor(size * width / needed));
}

ge::Node* newPlayerButtonImage(bool pressed) {
    ge::Node* image = ge::ui::Scale9Sprite::createWithSpriteFrameName("button.png");
    if (!image) image = ge::Node::create();
    image->setContentSize(ge::Size(kButtonWidth, 50));
    if (pressed) image->setColor(ge::Color3B(100, 100, 100));
    if (ge::Label* label = ge::Label::createWithSystemFont(Util::getText(Util::kTextNewPlayer),
                                                           Util::getFontName("Helvetica-Bold"), 17)) {
        label->setTextColor(ge::Color4B::WHITE);
        fitToWidth(label, 17, kButtonWidth - 20);
        label->setPosition(kButtonWidth / 2, 25);
        image->addChild(label);
    }
    return image;
}

void storeEmptyName() {
    ge::UserDefault::getInstance()->setStringForKey("name", "");
    ge::UserDefault::getInstance()->flush();
}

}  // namespace

ge::Scene* TitleScene::createScene() {
    ge::Scene* scene = ge::Scene::create();
    TitleScene* layer = create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

TitleScene* TitleScene::create() {
    auto* layer = new (std::nothrow) TitleScene();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

TitleScene::~TitleScene() = default;

bool TitleScene::init() {
    if (!initWithColor(ge::Color4B(176, 232, 255, 255))) return false;
    winSize = ge::Director::getInstance()->getWinSize();
    Util::initUserData();

    ge::Sprite* background = ge::Sprite::create("title_bg.png");
    if (background) {
        background->setPosition(winSize.width / 2, winSize.height / 2);
        addChild(background, 2, kTagBackground);
        const ge::Size bg = background->getContentSize();

        if (ge::Sprite* logo = ge::Sprite::createWithSpriteFrameName("logo.png")) {
            logo->setPosition(bg.width / 2, bg.height / 2 + 170);
            background->addChild(logo, 5);
        }

        if (ge::Label* prompt = ge::Label::createWithSystemFont(Util::getText(9), Util::getFontName("Helvetica-Bold"),
                                                                kPromptSize, ge::Size::ZERO, ge::TextHAlignment::CENTER,
                                                                ge::TextVAlignment::CENTER)) {
            prompt->setTextColor(ge::Color4B::WHITE);
            prompt->setOpacity(0);
            fitToWidth(prompt, kPromptSize, bg.width - 2 * kPromptMargin);
            prompt->setPosition(bg.width / 2, bg.height / 2 + kPromptAboveMiddle);
            background->addChild(prompt, 5, kTagPrompt);
            prompt->runAction(ge::RepeatForever::create(ge::Sequence::create(
                ge::FadeIn::create(0.5f), ge::DelayTime::create(0.5f), ge::FadeOut::create(0.5f), nullptr)));
        }

        if (Player* upper = Player::create(Util::getUpperNo(), true, false)) {
            upper->setPosition(bg.width / 2, bg.height / 2 + upper->getContentSize().height / 2);
            background->addChild(upper, 4, kTagUpper);
        }
        float tileHeight = 0;
        if (ge::Sprite* tile = ge::Sprite::createWithSpriteFrameName("tile01_1.png")) {
            tileHeight = tile->getContentSize().height;
        }
        if (Player* lower = Player::create(Util::getLowerNo(), false, false)) {
            lower->setPosition(bg.width / 2, bg.height / 2 - tileHeight - lower->getContentSize().height / 2);
            background->addChild(lower, 4, kTagLower);
        }
    }

    auto* listener = ge::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](ge::Touch*, ge::Event*) {
        if (registering) return true;
        ge::Scene* next = StageSelectScene::createScene();
        if (!next) return true;
        if (Util::isSe()) gesound::SimpleAudioEngine::getInstance()->playEffect("button.mp3", false, 1, 0, 1);
        if (ModalLayer* modal = ModalLayer::create()) addChild(modal);
        ge::Director::getInstance()->replaceScene(next);
        return true;
    };
    listener->onTouchEnded = [](ge::Touch*, ge::Event*) {};
    listener->onTouchCancelled = [](ge::Touch*, ge::Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

    if (Util::isBgm()) gesound::SimpleAudioEngine::getInstance()->playBackgroundMusic("menu.mp3", true);

    // The alerts of the start go on this screen: the director does not show it yet
    // (the launch screen is still running), but it is the one that stays.
    const Util::SaveData saveData = Util::checkUserData();
    const bool saveDataReadable = saveData == Util::SaveData::Readable;
    tellUnreadableSettings(saveDataReadable);

    if (!saveDataReadable) {
        // Nothing is registered or credited until the save data reads again, or the
        // player chooses a new start: a registration would replace the player's
        // identity. Taps wait as they do for a registration.
        registering = true;
        ge::log("title: the save data cannot be read; nothing is registered");
        setPromptText(Util::kTextSaveDataUnreadable);
        if (ge::Node* bg = getChildByTag(kTagBackground)) addNewPlayerButton(bg->getContentSize().width / 2);
        Util::tellSaveDataUnreadable(this, saveData);
    } else if (Util::getUno() == 0) {
        registering = true;
        storeEmptyName();
        registUserName("");
    } else {
        owabi_check();
        registering = false;
        setPromptText(1);
    }
    return true;
}

void TitleScene::onEnter() {
    ge::LayerColor::onEnter();
    // Acknowledged once the title has been drawn with the alert on it; a start that
    // ends before that tells again.
    if (_tellsSettings) scheduleOnce(GE_SCHEDULE_SELECTOR(TitleScene::settingsNoticeShown), 0);
}

void TitleScene::settingsNoticeShown(float) {
    if (!_tellsSettings) return;
    _tellsSettings = false;
    ge::UserDefault::getInstance()->acknowledgeUnreadableFile();
}

void TitleScene::tellUnreadableSettings(bool saveDataReadable) {
    const ge::UserDefault::UnreadableFile damaged = ge::UserDefault::getInstance()->takeUnreadableFile();
    if (damaged.file.empty()) return;
    _tellsSettings = true;
    int textNo = Util::kTextSettingsNotKept;
    if (damaged.kept) {
        ge::log("title: the settings were reset; the damaged file is kept as %s", damaged.file.c_str());
        // Only readable save data is unaffected; the alert after this one says so
        // when it is not.
        textNo = saveDataReadable ? Util::kTextSettingsReset : Util::kTextSettingsResetSaveDataToo;
    } else {
        ge::log("title: the settings were reset; the damaged file %s could not be kept aside", damaged.file.c_str());
    }
    showPlayerAlert(Util::getText(Util::kTextSettings), {Util::getText(textNo), damaged.file}, "OK", this);
}

void TitleScene::addNewPlayerButton(float x) {
    ge::Node* background = getChildByTag(kTagBackground);
    if (!background || background->getChildByTag(kTagNewPlayer)) return;
    auto* button = ge::MenuItemSprite::create(newPlayerButtonImage(false), newPlayerButtonImage(true),
                                              [this](ge::Ref*) { askForNewPlayer(); });
    if (ge::Menu* menu = ge::Menu::create(button, nullptr)) {
        // In the open water below the runners.
        menu->setPosition(x, 100);
        background->addChild(menu, 5, kTagNewPlayer);
    }
}

void TitleScene::askForNewPlayer() {
    if (Util::isSe()) gesound::SimpleAudioEngine::getInstance()->playEffect("button.mp3", false, 1, 0, 1);
    const std::function<void()> confirmed = [this] {
        std::string kept, unwritable;
        if (!Util::startAsNewPlayer(&kept, &unwritable)) {
            // A file its path or the system keep the game from stays where it
            // is: the player is told that again, not that the folder could not
            // be written.
            if (Util::isUserDataShut()) {
                showPlayerAlert(Util::getText(Util::kTextSaveData),
                                {Util::getText(Util::kTextSaveDataShut), Util::userDataPath()}, "OK", this);
                return;
            }
            showPlayerAlert(Util::getText(Util::kTextSaveData), {Util::getText(Util::kTextNewPlayerFailed), unwritable},
                            "OK", this);
            return;
        }
        // A title built afresh, as a first start builds it: the start-up check makes
        // the user tables, and the title registers the new player.
        if (ge::Scene* next = createScene()) ge::Director::getInstance()->replaceScene(next);
    };
    // Such a file is neither lost nor kept aside: the question says that
    // nothing will change.
    const bool shut = Util::isUserDataShut();
    NewPlayerPopup::show(this, shut ? "" : Util::nextKeptUserDataPath(), confirmed, shut);
}

void TitleScene::onExit() {
    _left = true;
    // Left before the scheduled acknowledgement, but after being on the screen: a
    // node leaves only once it has entered.
    settingsNoticeShown(0);
    ge::LayerColor::onExit();
}

void TitleScene::setPromptText(int textNo) {
    setPrompt(Util::getText(textNo));
}

void TitleScene::setPrompt(const std::string& text) {
    ge::Node* background = getChildByTag(kTagBackground);
    if (!background) return;
    if (auto* prompt = dynamic_cast<ge::Label*>(background->getChildByTag(kTagPrompt))) {
        prompt->setString(text);
        fitToWidth(prompt, kPromptSize, background->getContentSize().width - 2 * kPromptMargin);
    }
}

void TitleScene::tellRegistrationFailed() {
    // The game's own server was not started for want of descriptors: a restart
    // under the same limit fails the same way, so the prompt names the limit
    // that would do.
    const size_t wanted = IntegratedServer::limitWanted();
    if (wanted > 0 && GameServer::usesIntegratedServer()) {
        setPrompt(screen::formatNumber(Util::getText(Util::kTextServerNoDescriptors), static_cast<int>(wanted)));
        return;
    }
    setPromptText(10);
}

void TitleScene::registUserName(const std::string&) {
    std::weak_ptr<char> alive = _alive;
    GameServer::registerUser([this, alive](GameServer::Registration outcome) {
        if (alive.expired()) return;
        switch (outcome) {
            case GameServer::Registration::Registered:
                registering = false;
                setPromptText(1);
                break;
            case GameServer::Registration::Maintenance:
                storeEmptyName();
                setPromptText(11);
                break;
            case GameServer::Registration::Failed:
                storeEmptyName();
                tellRegistrationFailed();
                break;
        }
    });
}

void TitleScene::owabi_check() {
    // The game server hands a gift only to the UUID that registered the player: a
    // request without one could never be answered.
    if (ge::UserDefault::getInstance()->getStringForKey("uuid", "").empty()) {
        ge::log("title: no gift check: this installation has no UUID");
        return;
    }
    std::weak_ptr<char> alive = _alive;
    // The gift reaches the wallet and is acknowledged even when the player has
    // left the title by then; only the popup needs the screen.
    GameServer::checkGift([this, alive](const GameServer::Gift& gift) {
        if (alive.expired() || _left) {
            ge::log("title: gift %d applied without its popup: the title is gone", gift.number);
            return;
        }
        showOwabiPopup(gift.title, gift.message);
    });
}

void TitleScene::showOwabiPopup(const std::string& title, const std::string& message) {
    ModalLayer::showMessagePopup(this, title, message);
}
