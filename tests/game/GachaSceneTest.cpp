/*
 * Drives the gacha screen and its character draw through a scripted or seeded random source. The
 * tests check which character and side a sequence of numbers yields, how many numbers one draw
 * consumes, and the screen's coin charge, locked buttons, award animation and return to rest.
 * GachaSceneTest builds the scene with open() and finds buttons by menu tag under the background
 * node. Each test installs its random source before the draw it checks. TearDown clears the static
 * source so that no later test calls a lambda bound to a destroyed fixture.
 */
#include "CharaSelectScene.h"
#include "GachaScene.h"
#include "ModalLayer.h"
#include "Player.h"
#include "content/Label.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "content/SpriteFrameCache.h"
#include "game/CharaScreenFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace game::test {
namespace {

// A random source that hands out the given numbers and counts what it gave.
struct Scripted {
    // Consumed front first. Once the deque is empty, every further call returns 0 but is still
    // counted, so a case whose expected count is longer than its numbers gets extra draws of zero.
    std::deque<uint32_t> numbers;
    // Counts every call, including those that found the deque empty; tests compare it with the
    // number of values a draw is expected to use.
    int taken = 0;
    GachaScene::RandomSource source() {
        // Captures this, so the returned function is valid only while this Scripted lives, and the
        // scene keeps it in static state beyond one test.
        return [this] {
            ++taken;
            if (numbers.empty()) return uint32_t{0};
            uint32_t n = numbers.front();
            numbers.pop_front();
            return n;
        };
    }
};

class GachaSceneTest : public CharaScreenFixture {
  protected:
    void TearDown() override {
        // This must run before the base tear-down. The installed source may capture script, a
        // member that dies with this fixture, and setRandomSource is static, so the source would
        // otherwise carry into the next test.
        GachaScene::setRandomSource(nullptr);
        CharaScreenFixture::TearDown();
    }

    void open() {
        ge::Scene* s = GachaScene::createScene();
        screen = screenIn<GachaScene>(s);
        ASSERT_NE(screen, nullptr);
        show(s);
        // Buttons and the coin label are looked up under this background node, so every helper
        // below depends on open() having run first.
        bg = screen->getChildByTag(GachaScene::kTagBg);
        ASSERT_NE(bg, nullptr);
    }
    ge::MenuItem* button(int menuTag, size_t index) const {
        ge::Node* menu = bg->getChildByTag(menuTag);
        // A missing menu tag yields null instead of an item.
        return menu ? itemsBelow(menu).at(index) : nullptr;
    }
    ge::MenuItem* drawButton() const { return button(GachaScene::kTagDrawMenu, 0); }

    GachaScene* screen = nullptr;
    ge::Node* bg = nullptr;
    Scripted script;
};

// One parameterized draw: the numbers fed to the source, the extra upper-side characters the
// player owns, the expected character and side, and how many numbers the draw must take.
struct DrawCase {
    const char* what;
    std::vector<uint32_t> numbers;
    std::vector<int> ownedUpper;  // besides character 1 on both sides
    int chara;
    bool upper;
    // In the cases below this is 2 for a kept first result, 4 when a new first result forces a
    // second draw, and 5 when that second draw lands on an extra character.
    int taken;
};

class GachaDrawTest : public GachaSceneTest, public testing::WithParamInterface<DrawCase> {};

TEST_P(GachaDrawTest, DrawsAgainOnlyWhenTheFirstResultIsNew) {
    const DrawCase& c = GetParam();
    // Ownership is set before the draw, because whether the first result is already owned decides
    // whether a second draw happens.
    for (int chara : c.ownedUpper) Util::addChara(chara, true);
    script.numbers.assign(c.numbers.begin(), c.numbers.end());
    GachaScene::setRandomSource(script.source());
    int chara = 0;
    bool upper = false;
    // drawChara is called statically; no scene is opened for these cases.
    GachaScene::drawChara(&chara, &upper);
    EXPECT_EQ(chara, c.chara);
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(script.taken, c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, GachaDrawTest,
    testing::Values(
        // 15k + 1 is character 1; an even number the upper side. Owned: kept.
        DrawCase{"owned first result", {15, 4}, {}, 1, true, 2},
        DrawCase{"all 32 bits", {0xFFFFFFFFu, 0xFFFFFFFEu}, {}, 1, true, 2},
        DrawCase{"owned extra character", {14, 0}, {105}, 105, true, 2},
        // New: drawn again, the second result stands even when owned.
        DrawCase{"new, second draw low", {4, 1, 6, 3}, {}, 7, false, 4},
        DrawCase{"new, second draw owned", {4, 0, 0, 0}, {}, 1, true, 4},
        // A second draw of an extra character is drawn once more, whatever comes.
        DrawCase{"new, second draw extra", {4, 1, 12, 11, 0}, {}, 102, true, 5},
        DrawCase{"new, extra twice", {13, 1, 10, 14, 1}, {}, 105, false, 5}),
    [](const testing::TestParamInfo<DrawCase>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes an underscore: "new, second draw low" becomes "new__second_draw_low".
        std::string name = info.param.what;
        for (char& ch : name) {
            // The cast keeps isalnum defined for bytes above 127.
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST_F(GachaSceneTest, EveryDrawFromASeededSourceNamesARealCharacterAndSide) {
    // A fixed seed makes the 600 draws repeat exactly from run to run, so the spread checks below
    // give the same verdict every time.
    std::mt19937 engine(20261213);
    GachaScene::setRandomSource([&engine] { return static_cast<uint32_t>(engine()); });
    // Indexed directly by character number, so it needs 106 slots to reach 105.
    std::vector<int> seen(106, 0);
    for (int i = 0; i < 600; ++i) {
        int chara = 0;
        bool upper = true;
        GachaScene::drawChara(&chara, &upper);
        ASSERT_TRUE((chara >= 1 && chara <= 10) || (chara >= 101 && chara <= 105)) << chara;
        ++seen[static_cast<size_t>(chara)];
    }
    for (int chara : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 101, 102, 103, 104, 105}) EXPECT_GT(seen[chara], 0) << chara;
    // Characters 1-10 come out about four times as often as the extra ones on a second draw.
    int low = 0, extra = 0;
    // Character 1 is left out. The fixture's player owns it on both sides, so a first draw of it
    // stands without a second draw, and its count does not follow the second-draw weighting.
    for (int chara = 2; chara <= 10; ++chara) low += seen[chara];
    for (int chara = 101; chara <= 105; ++chara) extra += seen[chara];
    // These are integer averages per character. For example, 360 draws over characters 2 to 10
    // give 40 each, and 50 extra draws give 10 each; 40 > 20 passes. Asking only for more than
    // twice leaves room for chance.
    EXPECT_GT(low / 9, 2 * (extra / 5));
}

TEST_F(GachaSceneTest, ADrawTakesTheCoinsShowsTheCharacterAndReturnsToRest) {
    Util::setCoin(100);
    // The first four numbers are those of the "new, second draw low" case, which takes exactly
    // four, so the fifth is left for the machine.
    script.numbers = {4, 1, 6, 3, 2};  // character 7, lower side; ball 3
    GachaScene::setRandomSource(script.source());
    open();
    saveScreenshot("gacha");
    tap(drawButton());
    // A draw with exactly 100 coins leaves 0, both in memory and under the saved coin key, so one
    // draw costs the whole 100.
    EXPECT_EQ(Util::getCoin(), 0);
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("coin", -1), 0);
    EXPECT_EQ(showing<BuyCoinLayer>(), nullptr);
    EXPECT_FALSE(bg->getChildByTag(GachaScene::kTagDrawMenu)->isVisible());
    auto* modal = dynamic_cast<ModalLayer*>(screen->getChildByTag(GachaScene::kTagDrawModal));
    ASSERT_NE(modal, nullptr);
    // Paid and owned together.
    EXPECT_TRUE(Util::hasChara(7, false));
    EXPECT_FALSE(Util::hasChara(7, true));
    EXPECT_EQ(Util::getLowerNo(), 1);

    // Nothing else reacts while the machine runs.
    tap(button(GachaScene::kTagBottomMenu, 0));
    tap(button(GachaScene::kTagBottomMenu, 1));
    EXPECT_EQ(showing<BuyCoinLayer>(), nullptr);
    EXPECT_EQ(screenIn<GachaScene>(director->getRunningScene()), screen);

    advance(5.8f);  // machine, drop, capsule, award growing
    Player* award = nullptr;
    // The last Player child of the modal is taken as the award.
    for (ge::Node* child : modal->getChildren()) {
        if (auto* player = dynamic_cast<Player*>(child)) award = player;
    }
    ASSERT_NE(award, nullptr);
    ge::Label* name = nullptr;
    for (ge::Node* child : award->getChildren()) {
        if (auto* label = dynamic_cast<ge::Label*>(child)) name = label;
    }
    ASSERT_NE(name, nullptr);
    EXPECT_GT(award->getScale(), 0.5f);  // growing
    EXPECT_EQ(name->getString(), Util::getCharaName(7, false));
    saveScreenshot("gacha_award");

    advance(1.0f);
    // After one more second the award has stopped growing at 1.5 times its size, while the modal
    // stays until the following three seconds have passed.
    EXPECT_FLOAT_EQ(award->getScale(), 1.5f);
    EXPECT_NE(screen->getChildByTag(GachaScene::kTagDrawModal), nullptr);
    advance(3.0f);
    EXPECT_EQ(screen->getChildByTag(GachaScene::kTagDrawModal), nullptr);
    EXPECT_TRUE(bg->getChildByTag(GachaScene::kTagDrawMenu)->isVisible());
    EXPECT_EQ(Util::getCoin(), 0);
    // Without coins the button opens the coin shop and takes nothing.
    tap(drawButton());
    EXPECT_NE(showing<BuyCoinLayer>(), nullptr);
}

TEST_F(GachaSceneTest, TooFewCoinsOpenTheCoinShopAndDrawNothing) {
    Util::setCoin(99);
    GachaScene::setRandomSource(script.source());
    open();
    tap(drawButton());
    EXPECT_NE(showing<BuyCoinLayer>(), nullptr);
    // No number was taken: the coin check comes before any draw.
    EXPECT_EQ(script.taken, 0);
    EXPECT_EQ(Util::getCoin(), 99);
    // Popping the shop and drawing a frame brings the gacha screen back, which must show no modal
    // and a visible draw menu.
    director->popScene();
    director->drawScene();
    EXPECT_EQ(screen->getChildByTag(GachaScene::kTagDrawModal), nullptr);
    EXPECT_TRUE(bg->getChildByTag(GachaScene::kTagDrawMenu)->isVisible());
}

TEST_F(GachaSceneTest, TheCoinCountCatchesUpAndReturnLeadsToCharacterSelect) {
    open();
    auto* count = dynamic_cast<ge::Label*>(bg->getChildByTag(GachaScene::kTagCoin));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getString(), "100");
    Util::setCoin(4321);
    // The label is not tied to the wallet directly; it catches up within 1.1 seconds of the
    // change.
    advance(1.1f);
    EXPECT_EQ(count->getString(), "4321");

    tap(button(GachaScene::kTagBottomMenu, 1));
    // The transition to character select completes within 1.5 seconds.
    advance(1.5f);
    ge::Scene* running = director->getRunningScene();
    ASSERT_NE(running, nullptr);
    EXPECT_NE(screenIn<CharaSelectScene>(running), nullptr);
}

TEST_F(GachaSceneTest, WithoutTheSpriteSheetsADrawStillEndsAndFreesTheScreen) {
    open();
    // The frame cache is dropped after opening, so the draw's machine and award art cannot be
    // found.
    ge::SpriteFrameCache::destroyInstance();
    Util::setCoin(100);
    GachaScene::setRandomSource(script.source());
    // Calls the draw directly instead of tapping the button.
    screen->draw();
    EXPECT_EQ(Util::getCoin(), 0);
    EXPECT_NE(screen->getChildByTag(GachaScene::kTagDrawModal), nullptr);
    // Even without art, the modal is removed and the draw menu shown again within 3.5 seconds, so
    // the screen is not left blocked.
    advance(3.5f);
    EXPECT_EQ(screen->getChildByTag(GachaScene::kTagDrawModal), nullptr);
    EXPECT_TRUE(bg->getChildByTag(GachaScene::kTagDrawMenu)->isVisible());
    // A screen opened without them shows what it can.
    show(GachaScene::createScene());
}

}  // namespace
}  // namespace game::test
