/*
 * Tests for MenuItemSprite: how it takes its normal, selected and disabled images as children,
 * which image it shows in each state, and how replacing an image changes its children and size.
 * The fixture builds images as sprites with a centred anchor. It reads visibility back as a short
 * string, so each check compares the whole visible set at once.
 */
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge {
namespace {

class MenuItemSpriteTest : public ::testing::Test {
  protected:
    // Empties the current autorelease pool after each test, so nodes made by one test do not
    // outlive it.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    static Node* image(float width, float height) {
        Node* node = Sprite::create();
        node->setContentSize(Size(width, height));
        // A centred anchor, so the test can see that the item moves the normal image's anchor to
        // (0, 0).
        node->setAnchorPoint(Vec2(0.5f, 0.5f));
        return node;
    }

    // Which of normal, selected and disabled are visible, as "n", "s", "d".
    static std::string shown(const MenuItemSprite* item) {
        std::string text;
        // Each image is checked for null first, since the selected and disabled images are
        // optional; a missing one adds no letter.
        if (item->getNormalImage() && item->getNormalImage()->isVisible()) text += "n";
        if (item->getSelectedImage() && item->getSelectedImage()->isVisible()) text += "s";
        if (item->getDisabledImage() && item->getDisabledImage()->isVisible()) text += "d";
        return text;
    }
};

TEST_F(MenuItemSpriteTest, TakesItsImagesAsTaggedChildrenAndTheNormalImageSize) {
    Node* normal = image(80, 30);
    Node* selected = image(90, 40);
    Node* disabled = image(70, 20);
    int calls = 0;
    MenuItemSprite* item = MenuItemSprite::create(normal, selected, disabled, [&](Ref*) { ++calls; });
    ASSERT_NE(item, nullptr);
    // The item takes its size from the normal image, 80 x 30, not from the larger selected image.
    EXPECT_EQ(item->getContentSize(), Size(80, 30));
    EXPECT_EQ(item->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // Tags 1, 2 and 3 hold the normal, selected and disabled images.
    EXPECT_EQ(item->getChildByTag(1), normal);
    EXPECT_EQ(item->getChildByTag(2), selected);
    EXPECT_EQ(item->getChildByTag(3), disabled);
    EXPECT_EQ(normal->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(shown(item), "n");
    EXPECT_EQ(item->getDescription(), "<MenuItem | tag = -1>");

    item->setPosition(100, 50);
    // With the centred anchor the box starts half its size back from the position: 100 - 40 = 60
    // and 50 - 15 = 35.
    EXPECT_EQ(item->rect(), Rect(60, 35, 80, 30));

    item->activate();
    item->setEnabled(false);
    // Once the item is disabled, activate no longer calls back, so only the first activate counts.
    item->activate();
    EXPECT_EQ(calls, 1);
    // Without a normal image, create fails and returns null.
    EXPECT_EQ(MenuItemSprite::create(nullptr, selected, nullptr), nullptr);
}

TEST_F(MenuItemSpriteTest, ShowsTheImageThatFitsTheState) {
    struct Case {
        const char* what;
        bool withSelected, withDisabled;
        std::string onSelected, onUnselected, whenDisabled;
    };
    // When an optional image is missing, the normal image stands in for it: a selected item
    // without a selected image shows n, and so does a disabled item without a disabled image.
    const Case cases[] = {
        {"all three", true, true, "s", "n", "d"},
        {"no disabled image", true, false, "s", "n", "n"},
        {"normal only", false, false, "n", "n", "n"},
        {"no selected image", false, true, "n", "n", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuItemSprite* item = MenuItemSprite::create(image(10, 10), c.withSelected ? image(10, 10) : nullptr,
                                                      c.withDisabled ? image(10, 10) : nullptr, nullptr);
        item->selected();
        EXPECT_TRUE(item->isSelected());
        EXPECT_EQ(shown(item), c.onSelected);
        item->unselected();
        EXPECT_FALSE(item->isSelected());
        EXPECT_EQ(shown(item), c.onUnselected);
        item->setEnabled(false);
        EXPECT_EQ(shown(item), c.whenDisabled);
        item->setEnabled(true);
        // In every case, re-enabling an unselected item brings back the normal image alone.
        EXPECT_EQ(shown(item), "n");
        item->activate();  // an empty callback does nothing
    }
}

TEST_F(MenuItemSpriteTest, ReplacingImagesSwapsChildrenAndTheNewNormalImageStaysOutOfTheSelectedSlot) {
    Node* selected = image(10, 10);
    MenuItemSprite* item = MenuItemSprite::create(image(10, 10), selected, nullptr);
    Node* fresh = image(50, 60);
    // The new normal image takes the child slot tagged 1 and sets the content size to 50 x 60.
    item->setNormalImage(fresh);
    item->setSelectedImage(fresh);  // the same sprite again: the selected image stays
    EXPECT_EQ(item->getNormalImage(), fresh);
    EXPECT_EQ(item->getSelectedImage(), selected);
    EXPECT_EQ(item->getContentSize(), Size(50, 60));
    // The old normal image was removed, not kept beside the new one: the two children are the
    // fresh image and the selected image.
    EXPECT_EQ(item->getChildrenCount(), 2);
    EXPECT_EQ(item->getChildByTag(1), fresh);

    // Handing over the current selected image again changes nothing either.
    item->setSelectedImage(selected);
    EXPECT_EQ(item->getSelectedImage(), selected);
    EXPECT_EQ(selected->getParent(), item);

    Node* other = image(5, 5);
    // A different node does replace the selected image and takes tag 2, while the content size
    // still follows the normal image.
    item->setSelectedImage(other);
    EXPECT_EQ(item->getSelectedImage(), other);
    EXPECT_EQ(item->getChildByTag(2), other);
    EXPECT_EQ(item->getContentSize(), Size(50, 60));
    EXPECT_EQ(item->getChildrenCount(), 2);
    // Adding a disabled image afterwards is enough for the disabled state to show it.
    item->setDisabledImage(image(1, 1));
    item->setEnabled(false);
    EXPECT_EQ(shown(item), "d");
}

}  // namespace
}  // namespace ge
