/*
 * Drives the character select screen in whole frames: two carousels of five characters each (upper
 * and lower), arrows that slide them, greying and price buttons for characters not owned, a
 * purchase popup, the PAIR label and the bottom buttons. The helpers read state through
 * getShownTags, ten ints: the first five are the upper carousel's tags (10000 plus the character),
 * the next five the lower one's (20000 plus the character), with indices 2 and 7 the centres.
 * Arrows are told apart by where they sit, and press waits out a whole slide, so each test can
 * check the settled screen.
 */
#include "CharaSelectScene.h"
#include "GachaScene.h"
#include "ModalLayer.h"
#include "content/Label.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "content/SpriteFrameCache.h"
#include "game/CharaScreenFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace game::test {
namespace {

// Characters in the order the carousels show them.
const std::vector<int> kOrder = {1, 2, 3, 8, 6, 5, 7, 4, 9, 10, 101, 102, 103, 104, 105};

// The five characters around one in carousel order.
std::vector<int> around(int chara) {
    // p is the character's index in kOrder; for character 1 it is 0.
    const int p = static_cast<int>(std::find(kOrder.begin(), kOrder.end(), chara) - kOrder.begin());
    std::vector<int> shown;
    // Adding 15 keeps the left operand non-negative before the modulo, so the window wraps. For
    // character 1: k = -2 gives index 13 (104), k = -1 gives 14 (105), then 1, 2, 3.
    for (int k = -2; k <= 2; ++k) shown.push_back(kOrder[static_cast<size_t>((p + k + 15) % 15)]);
    return shown;
}

class CharaSelectSceneTest : public CharaScreenFixture {
  protected:
    // Opens the screen as stage select does.
    void open() {
        ge::Scene* s = CharaSelectScene::createScene();
        screen = screenIn<CharaSelectScene>(s);
        ASSERT_NE(screen, nullptr);
        show(s);
        bg = screen->getChildByTag(CharaSelectScene::kTagBg);
        ASSERT_NE(bg, nullptr);
    }

    ge::Node* layer(bool upper) const {
        return bg->getChildByTag(upper ? CharaSelectScene::kTagUpperLayer : CharaSelectScene::kTagLowerLayer);
    }
    std::vector<int> shown(bool upper) const {
        // Upper tags start at offset 0 and lower ones at 5; subtracting the side's base turns a
        // tag into a character number, e.g. 20007 into 7.
        const int* tags = screen->getShownTags() + (upper ? 0 : 5);
        std::vector<int> numbers;
        for (int k = 0; k < 5; ++k) numbers.push_back(tags[k] - (upper ? 10000 : 20000));
        return numbers;
    }
    // Index 2 is the upper centre and index 7 the lower one.
    ge::Node* centre(bool upper) const { return layer(upper)->getChildByTag(screen->getShownTags()[upper ? 2 : 7]); }
    std::string name(bool upper) const {
        auto* label = dynamic_cast<ge::Label*>(
            bg->getChildByTag(upper ? CharaSelectScene::kTagUpperName : CharaSelectScene::kTagLowerName));
        return label ? label->getString() : "<none>";
    }
    ge::Node* priceMenu(bool upper) const {
        return bg->getChildByTag(upper ? CharaSelectScene::kTagUpperPrice : CharaSelectScene::kTagLowerPrice);
    }

    // The buttons showing the frame, in drawing order.
    std::vector<ge::MenuItem*> buttons(const std::string& frame) const {
        ge::SpriteFrame* wanted = ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
        std::vector<ge::MenuItem*> found;
        for (ge::MenuItem* item : itemsBelow(bg)) {
            auto* sprite = dynamic_cast<ge::MenuItemSprite*>(item);
            auto* image = sprite ? dynamic_cast<ge::Sprite*>(sprite->getNormalImage()) : nullptr;
            // A button matches when its normal image is a Sprite currently displaying the wanted
            // frame.
            if (image && image->isFrameDisplayed(wanted)) found.push_back(item);
        }
        return found;
    }
    ge::MenuItem* arrow(bool left, bool upper) const {
        // An arrow is chosen by quadrant: its position in its parent's space is compared with the
        // middle of bg's content size, left of the middle meaning the left arrow and above it
        // meaning the upper one.
        const float midX = bg->getContentSize().width / 2;
        const float midY = bg->getContentSize().height / 2;
        for (ge::MenuItem* item : buttons("arrow.png")) {
            const ge::Vec2 at = item->getParent()->convertToNodeSpace(
                item->getParent()->convertToWorldSpace(item->getPosition()));
            if ((at.x < midX) == left && (at.y > midY) == upper) return item;
        }
        return nullptr;
    }
    // One arrow press and the whole slide.
    void press(bool left, bool upper) {
        tap(arrow(left, upper));
        // advance runs frames of 0.1 s, so 0.8 s is eight frames, enough for the slide to settle.
        advance(0.8f);
    }

    ModalLayer* popup() const {
        for (ge::Node* child : bg->getChildren()) {
            // Only the first ModalLayer directly under bg counts as the popup.
            if (auto* modal = dynamic_cast<ModalLayer*>(child)) return modal;
        }
        return nullptr;
    }

    CharaSelectScene* screen = nullptr;
    ge::Node* bg = nullptr;
};

TEST_F(CharaSelectSceneTest, OpensOnTheStoredCharactersGreyingThoseNotOwned) {
    // Character 7 is stored on the lower side but not owned at first launch, so its centre is
    // greyed and its name hidden.
    Util::setLowerNo(7);  // stored, though not owned
    open();
    EXPECT_EQ(shown(true), (std::vector<int>{104, 105, 1, 2, 3}));
    EXPECT_EQ(shown(false), around(7));
    EXPECT_EQ(name(true), Util::getCharaName(1, true));
    EXPECT_FALSE(name(true).empty());
    EXPECT_EQ(name(false), "?????");

    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper" : "lower");
        ASSERT_EQ(layer(upper)->getChildrenCount(), 5u);
        for (int k = 0; k < 5; ++k) {
            ge::Node* chara = layer(upper)->getChildByTag(screen->getShownTags()[(upper ? 0 : 5) + k]);
            ASSERT_NE(chara, nullptr);
            EXPECT_FLOAT_EQ(chara->getScale(), k == 2 ? 1.0f : 0.5f);
        }
        // At opening neither side has a price button, even though the lower centre is not owned.
        EXPECT_EQ(priceMenu(upper), nullptr);
    }
    EXPECT_EQ(centre(true)->getColor(), ge::Color3B::WHITE);
    EXPECT_EQ(centre(false)->getColor(), ge::Color3B(100, 100, 100));
    // Both centres are character 1's neighbours on the upper side, all greyed.
    EXPECT_EQ(layer(true)->getChildByTag(10002)->getColor(), ge::Color3B(100, 100, 100));
    // Opening with a pair does not play it.
    EXPECT_EQ(bg->getChildByTag(CharaSelectScene::kTagPair), nullptr);
    saveScreenshot("chara_select");
}

TEST_F(CharaSelectSceneTest, ArrowsWalkTheWholeCarouselBothWaysWithoutGaps) {
    open();
    for (bool left : {false, true}) {
        for (int i = 1; i <= 15; ++i) {
            press(left, true);
            // After i presses the centre is i places forward (right arrow) or back (left arrow).
            // Fifteen right presses wrap back to character 1, so the left loop starts from 1: left
            // i = 1 gives ((-1 % 15) + 15) % 15 = 14, which is 105.
            const int expected = kOrder[static_cast<size_t>(((left ? -i : i) % 15 + 15) % 15)];
            SCOPED_TRACE(testing::Message() << (left ? "left arrow " : "right arrow ") << i);
            ASSERT_EQ(shown(true), around(expected));
            // Exactly the five shown characters are on the carousel once the slide is over.
            ASSERT_EQ(layer(true)->getChildrenCount(), 5u);
            // Checking each shown tag proves the nodes that slid off were removed and the new ones
            // added.
            for (int k = 0; k < 5; ++k) ASSERT_NE(layer(true)->getChildByTag(10000 + shown(true)[k]), nullptr);
        }
    }
    // Upper presses never move the lower carousel.
    EXPECT_EQ(shown(false), around(1));
    // 105 comes before 1.
    press(true, false);
    // One left press from 1 wraps to 105; two right presses then pass 1 and reach 2.
    EXPECT_EQ(shown(false)[2], 105);
    press(false, false);
    press(false, false);
    EXPECT_EQ(shown(false)[2], 2);
}

TEST_F(CharaSelectSceneTest, OnlyOwnedCharactersBecomeTheStoredChoice) {
    // Only the upper copy of character 2 is owned; the lower one stays unowned.
    Util::addChara(2, true);
    open();
    press(false, true);  // 2, owned on the upper side
    EXPECT_EQ(Util::getUpperNo(), 2);
    // The choice is also written to the settings under "upper_no".
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("upper_no", 0), 2);
    EXPECT_EQ(name(true), Util::getCharaName(2, true));
    EXPECT_EQ(priceMenu(true), nullptr);

    press(false, true);  // 3, not owned
    // Moving onto character 3, which is not owned, keeps 2 as the stored choice.
    EXPECT_EQ(Util::getUpperNo(), 2);
    EXPECT_EQ(name(true), "?????");
    ge::Node* price = priceMenu(true);
    ASSERT_NE(price, nullptr);
    EXPECT_TRUE(price->isVisible());
    // The upper price button sits above the upper name, while the lower one sits below the lower
    // name.
    EXPECT_GT(price->getPositionY(), bg->getChildByTag(CharaSelectScene::kTagUpperName)->getPositionY());

    press(false, false);  // 2 is not owned below
    // Lower 2 is not owned, so the stored lower choice stays 1.
    EXPECT_EQ(Util::getLowerNo(), 1);
    ASSERT_NE(priceMenu(false), nullptr);
    EXPECT_LT(priceMenu(false)->getPositionY(), bg->getChildByTag(CharaSelectScene::kTagLowerName)->getPositionY());
    // The price button leaves with its character.
    press(true, false);
    EXPECT_EQ(priceMenu(false), nullptr);
}

TEST_F(CharaSelectSceneTest, MatchingCentresShowPairUntilTheNextMove) {
    open();
    press(false, true);  // upper 2, lower 1
    EXPECT_EQ(bg->getChildByTag(CharaSelectScene::kTagPair), nullptr);
    // No advance here: the PAIR label appears as soon as the tap lands, before the slide ends.
    tap(arrow(false, false));  // lower 2: a pair, though neither is owned
    auto* pair = dynamic_cast<ge::Label*>(bg->getChildByTag(CharaSelectScene::kTagPair));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getString(), "PAIR!");
    advance(0.8f);
    EXPECT_NE(bg->getChildByTag(CharaSelectScene::kTagPair), nullptr);
    // A new move takes it away at once.
    tap(arrow(false, true));
    EXPECT_EQ(bg->getChildByTag(CharaSelectScene::kTagPair), nullptr);
    advance(0.8f);
    // Left alone, it goes by itself.
    press(true, true);
    ASSERT_NE(bg->getChildByTag(CharaSelectScene::kTagPair), nullptr);
    // Two seconds without a move is enough for the label to go on its own.
    advance(2.0f);
    EXPECT_EQ(bg->getChildByTag(CharaSelectScene::kTagPair), nullptr);
}

TEST_F(CharaSelectSceneTest, ArrowPressesDuringASlideAreDropped) {
    open();
    tap(arrow(false, true));
    // While this slide runs, presses on the other side's arrow and on the opposite arrow are both
    // ignored, so only the first press takes effect.
    EXPECT_TRUE(screen->isMoving());
    tap(arrow(false, false));
    tap(arrow(true, true));
    advance(0.8f);
    EXPECT_FALSE(screen->isMoving());
    EXPECT_EQ(shown(true), around(2));
    EXPECT_EQ(shown(false), around(1));
}

struct Purchase {
    // Coins held before opening, which side buys character 2, and whether the first confirm buys
    // at the price of 300 or opens the shop instead.
    int coins;
    bool upper;
    bool bought;
};

class CharaSelectPurchaseTest : public CharaSelectSceneTest, public testing::WithParamInterface<Purchase> {};

TEST_P(CharaSelectPurchaseTest, ConfirmBuysWithEnoughCoinsElseOpensTheCoinShop) {
    const Purchase& c = GetParam();
    Util::setCoin(c.coins);
    open();
    press(false, c.upper);  // character 2, not owned on either side
    ASSERT_NE(priceMenu(c.upper), nullptr);
    const ge::Vec2 centreAt = centre(c.upper)->getParent()->convertToWorldSpace(centre(c.upper)->getPosition());
    // The colour at the greyed centre, kept for comparison once the purchase lifts the grey.
    const ge::test::Rgb greyed = at(centreAt.x, centreAt.y);
    tap(itemsBelow(priceMenu(c.upper)).at(0));
    ModalLayer* modal = popup();
    ASSERT_NE(modal, nullptr);
    // The popup holds two choices: the first confirms and the second cancels.
    std::vector<ge::MenuItem*> choices = itemsBelow(modal);
    ASSERT_EQ(choices.size(), 2u);
    if (c.upper) saveScreenshot("chara_purchase");

    tap(choices[0]);
    if (!c.bought) {
        EXPECT_NE(showing<BuyCoinLayer>(), nullptr);
        EXPECT_EQ(Util::getCoin(), c.coins);
        EXPECT_FALSE(Util::hasChara(2, c.upper));
        // Back from the shop with enough coins, the popup still asks.
        director->popScene();
        director->drawScene();
        ASSERT_EQ(popup(), modal);
        Util::setCoin(c.coins + 1);
        tap(choices[0]);
        // One coin over the price leaves one coin after the 300 is taken.
        EXPECT_EQ(Util::getCoin(), c.coins + 1 - 300);
    } else {
        EXPECT_EQ(showing<BuyCoinLayer>(), nullptr);
        EXPECT_EQ(Util::getCoin(), c.coins - 300);
    }
    // The settings' "coin" value is written along with the wallet.
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("coin", -1), Util::getCoin());
    EXPECT_EQ(popup(), nullptr);
    EXPECT_TRUE(Util::hasChara(2, c.upper));
    EXPECT_FALSE(Util::hasChara(2, !c.upper));
    EXPECT_EQ(c.upper ? Util::getUpperNo() : Util::getLowerNo(), 2);
    EXPECT_EQ(c.upper ? Util::getLowerNo() : Util::getUpperNo(), 1);
    EXPECT_EQ(name(c.upper), Util::getCharaName(2, c.upper));
    EXPECT_FALSE(priceMenu(c.upper)->isVisible());
    EXPECT_EQ(centre(c.upper)->getColor(), ge::Color3B::WHITE);

    // The award's rays turn for two seconds over a touch-blocking layer on the carousel, then go.
    EXPECT_EQ(layer(c.upper)->getChildrenCount(), 5u + 3u);
    // 2.2 s outlasts the two-second award by two frames.
    advance(2.2f);
    EXPECT_EQ(layer(c.upper)->getChildrenCount(), 5u);
    const ge::test::Rgb full = at(centreAt.x, centreAt.y);
    // Compared as sums of the three channels: the bought character, no longer greyed, draws
    // brighter.
    EXPECT_GT(full.r + full.g + full.b, greyed.r + greyed.g + greyed.b) << greyed << " then " << full;
}

INSTANTIATE_TEST_SUITE_P(Coins, CharaSelectPurchaseTest,
                         testing::Values(Purchase{300, true, true}, Purchase{300, false, true},
                                         Purchase{299, true, false}, Purchase{5000, false, true}));

TEST_F(CharaSelectSceneTest, CancelClosesThePopupAndChangesNothing) {
    Util::setCoin(1000);
    open();
    // One left press makes 105, which is not owned, the upper centre.
    press(true, true);  // 105
    tap(itemsBelow(priceMenu(true)).at(0));
    ASSERT_NE(popup(), nullptr);
    // The popup holds the arrows back.
    tap(arrow(true, true));
    advance(0.8f);
    EXPECT_EQ(shown(true)[2], 105);
    tap(itemsBelow(popup()).at(1));
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(Util::getCoin(), 1000);
    EXPECT_FALSE(Util::hasChara(105, true));
    EXPECT_EQ(Util::getUpperNo(), 1);
    // The price button stays, since nothing was bought.
    EXPECT_TRUE(priceMenu(true)->isVisible());
}

TEST_F(CharaSelectSceneTest, BottomButtonsOpenTheCoinShopTheGachaAndStageSelect) {
    open();
    tap(buttons("button_gold.png").at(0));
    // The first gold button opens the coin shop; popScene returns to this screen.
    EXPECT_NE(showing<BuyCoinLayer>(), nullptr);
    director->popScene();
    director->drawScene();

    // The coin count follows the wallet while the screen shows.
    Util::setCoin(1234);
    // A single 0.1 s frame is enough for the coin label to pick up the new wallet.
    advance(0.1f);
    auto* count = dynamic_cast<ge::Label*>(bg->getChildByTag(CharaSelectScene::kTagCoin));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getString(), "1234");

    tap(buttons("button_return.png").at(0));
    // 1.5 s covers the transition, and showing also accepts a scene that is still fading in.
    advance(1.5f);
    EXPECT_NE(showing<StageSelectScene>(), nullptr);
}

TEST_F(CharaSelectSceneTest, TheGachaButtonBlocksTheScreenAndFadesToTheGacha) {
    open();
    tap(buttons("button_gacha.png").at(0));
    tap(arrow(false, true));
    // After the gacha button is tapped, the arrow is ignored and no slide starts.
    EXPECT_FALSE(screen->isMoving());
    advance(1.5f);
    // The gacha scene is looked for in the running scene itself, so the transition must be over by
    // now.
    EXPECT_NE(screenIn<GachaScene>(director->getRunningScene()), nullptr);
}

TEST_F(CharaSelectSceneTest, WithoutTheSpriteSheetsTheScreenOpensAndMovesWithoutCharacters) {
    // With no cached frames the carousels have no characters to draw.
    ge::SpriteFrameCache::destroyInstance();
    open();
    EXPECT_EQ(layer(true)->getChildrenCount(), 0u);
    // With no characters to slide, the move settles at once: nothing is left moving and the shown
    // tags already centre character 2.
    screen->moveLeft(true);
    EXPECT_FALSE(screen->isMoving());
    EXPECT_EQ(shown(true), around(2));
    screen->showBuyPopup(2, true);
    // Without the sheets, showBuyPopup opens no popup.
    EXPECT_EQ(popup(), nullptr);
}

}  // namespace
}  // namespace game::test
