/*
 * Checks the language screen, which lists six language buttons and a return button. A shared
 * open() brings the screen up fresh and collects its menu items depth first, so the tests can
 * address each button by its index. The first test reads each button's label, font, size and
 * colour. The second taps each language button and reads the stored setting back from what was
 * flushed. The last checks that return leaves the stored language alone.
 */
#include "SetLangScene.h"
#include "SettingScene.h"
#include "Util.h"
#include "content/Label.h"
#include "content/MenuItemSprite.h"
#include "game/ScreenFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

// Walks the whole subtree, not just direct children, pushing each MenuItemSprite before looking
// inside it, so items come out in depth-first child order.
void collectItems(ge::Node* node, std::vector<ge::MenuItemSprite*>* items) {
    for (ge::Node* child : node->getChildren()) {
        if (auto* item = dynamic_cast<ge::MenuItemSprite*>(child)) items->push_back(item);
        collectItems(child, items);
    }
}

// Only direct children of the image are searched; null if none is a Label.
ge::Label* labelOf(ge::Node* image) {
    for (ge::Node* child : image->getChildren()) {
        if (auto* label = dynamic_cast<ge::Label*>(child)) return label;
    }
    return nullptr;
}

class SetLangSceneTest : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        Util::initUserData();
    }

    // Opens the language screen afresh, after any fade still running has ended.
    void open() {
        // Up to four 0.6 s scheduler steps, 2.4 s in all, let a fade left by the previous tap
        // finish, so the replacement is not made while a transition is running.
        for (int i = 0; i < 4 && fading(); ++i) {
            director->getScheduler()->update(0.6f);
            frame();
        }
        if (director->getRunningScene()) {
            director->replaceScene(SetLangScene::createScene());
            frame();
        } else {
            show(SetLangScene::createScene());
        }
        ASSERT_NE(screen<SetLangScene>(), nullptr);
        items.clear();
        collectItems(screen<SetLangScene>(), &items);
        // The indices the tests use rest on this count and order.
        ASSERT_EQ(items.size(), 7u);  // six languages, then return
    }

    std::vector<ge::MenuItemSprite*> items;
};

TEST_F(SetLangSceneTest, ListsTheLanguagesTopToBottomInTheFontOfTheLanguageInForce) {
    for (int lang : {Util::kLangEnglish, Util::kLangThai}) {
        SCOPED_TRACE(lang);
        Util::setLang(lang);
        open();
        const char* font = lang == Util::kLangThai ? "Thonburi-Bold" : "Helvetica-Bold";
        // Button i shows language order[i]; indices 3 and 4 are swapped against the language
        // numbers.
        const int order[] = {1, 2, 4, 3, 5, 6};
        for (int i = 0; i < 6; ++i) {
            ge::Label* label = labelOf(items[i]->getNormalImage());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getString(), Util::getLangName(order[i]));
            EXPECT_EQ(label->getSystemFontName(), font);
            EXPECT_EQ(items[i]->getNormalImage()->getContentSize(), ge::Size(180, 50));
            EXPECT_EQ(items[i]->getSelectedImage()->getColor(), ge::Color3B(100, 100, 100));
            if (i > 0) {
                // Each button sits lower than the one before, so the list reads top to bottom.
                EXPECT_LT(centreOf(items[i]).y, centreOf(items[i - 1]).y);
            }
        }
        if (lang == Util::kLangEnglish) savePicture("language");
    }
}

TEST_F(SetLangSceneTest, EachButtonStoresItsLanguageAndFadesBackToTheSettings) {
    const int stored[] = {1, 2, 4, 3, 5, 6};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The language stored beforehand always differs from the one the button stores: Korean,
        // unless the button itself stores Korean, then English. A tap that stores nothing would
        // therefore fail the check.
        Util::setLang(Util::kLangKorean == stored[i] ? Util::kLangEnglish : Util::kLangKorean);
        open();
        tap(centreOf(items[i]));
        // Forcing a read from the flushed settings proves the tap wrote the language through, not
        // only into memory.
        reloadSettings();
        EXPECT_EQ(Util::getLang(), stored[i]);
        frame();
        EXPECT_TRUE(fading());
        EXPECT_NE(screen<SettingScene>(), nullptr);
    }
}

TEST_F(SetLangSceneTest, ReturnKeepsTheLanguage) {
    Util::setLang(Util::kLangThai);
    open();
    tap(centreOf(items[6]));
    frame();
    EXPECT_NE(screen<SettingScene>(), nullptr);
    reloadSettings();
    EXPECT_EQ(Util::getLang(), Util::kLangThai);
}

}  // namespace
}  // namespace game::test
