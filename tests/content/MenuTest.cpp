/*
 * Drives a Menu through whole touch sequences sent into the director's view. It checks which item
 * gets selected and activated, and when a touch is claimed or passes on to what lies behind.
 * Helpers build sprite items whose callbacks append their name to a log, convert menu coordinates
 * to window coordinates, and wrap each GLView touch handler for a single touch. Each touch test
 * first runs the scene holding the menu. touchesBehind, read after countTouchesBehind, grows by
 * one for each touch the menu does not claim. A parameterised suite checks the arithmetic of
 * vertical and horizontal alignment.
 */
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "events/EventListenerTouchOneByOne.h"
#include "scenegraph/DirectorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge {
namespace {

// A window of 320 x 480 points: the menu's origin sits at its centre (160, 240).
// Touches go in through the view, in window coordinates (y down), and reach the menu
// through the director's event dispatcher.
class MenuTest : public test::DirectorFixture {
  protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        scene = Scene::create();
        // Touch counting is set up with the fresh scene, before any menu is added to it.
        countTouchesBehind();
    }

    // A sprite item of the size, with a selected image, placed in menu coordinates;
    // its callback appends the name to the activation log.
    MenuItemSprite* item(const std::string& name, float width, float height, const Vec2& position) {
        // Both images are plain nodes of the given size, so the item's hit box is width x height
        // around its position. The name is captured by value, so the callback still has it after
        // this function returns.
        MenuItemSprite* made = MenuItemSprite::create(image(width, height), image(width, height),
                                                      [this, name](Ref*) { activations.push_back(name); });
        made->setPosition(position);
        return made;
    }

    static Node* image(float width, float height) {
        Node* node = Node::create();
        node->setContentSize(Size(width, height));
        return node;
    }

    Menu* show(Menu* menu) {
        // The menu is added before the scene runs, so it is already part of the scene when the
        // scene starts.
        scene->addChild(menu);
        runScene(scene);
        return menu;
    }

    // Window point of a point given in menu coordinates.
    static void toWindow(const Vec2& menuPoint, float* x, float* y) {
        *x = 160 + menuPoint.x;
        *y = 480 - (240 + menuPoint.y);
    }
    void begin(const Vec2& at) { send(&GLView::handleTouchesBegin, at); }
    void move(const Vec2& at) { send(&GLView::handleTouchesMove, at); }
    void end(const Vec2& at) { send(&GLView::handleTouchesEnd, at); }
    void cancel(const Vec2& at) { send(&GLView::handleTouchesCancel, at); }
    // Every touch uses id 7 and a single point, so begin, move, end and cancel all belong to the
    // same touch. For example, menu point (10, 5) becomes window point (170, 235).
    void send(void (GLView::*handler)(int, intptr_t[], float[], float[]), const Vec2& at) {
        intptr_t id = 7;
        float x = 0, y = 0;
        toWindow(at, &x, &y);
        (director->getOpenGLView()->*handler)(1, &id, &x, &y);
    }

    Scene* scene = nullptr;
    // Names in the order their callbacks ran; the tests compare it with the whole expected
    // sequence.
    std::vector<std::string> activations;
};

TEST_F(MenuTest, SelectsOnBeganActivatesOnEndedInsideAndSwallowsTheTouch) {
    MenuItemSprite* button = item("button", 100, 40, Vec2(0, 0));
    show(Menu::create(button, nullptr));

    // (10, 5) lies inside the 100 x 40 box centred on the origin. A began touch only selects the
    // item and swaps the visible image; it fires nothing yet.
    begin(Vec2(10, 5));
    EXPECT_TRUE(button->isSelected());
    EXPECT_FALSE(button->getNormalImage()->isVisible());
    EXPECT_TRUE(button->getSelectedImage()->isVisible());
    EXPECT_TRUE(activations.empty());

    // The end point differs slightly but is still inside, so the item fires once and goes back to
    // its normal image.
    end(Vec2(12, 6));
    EXPECT_EQ(activations, std::vector<std::string>{"button"});
    EXPECT_FALSE(button->isSelected());
    EXPECT_TRUE(button->getNormalImage()->isVisible());
    EXPECT_FALSE(button->getSelectedImage()->isVisible());
    // The claimed touch never reached what lies behind the menu.
    EXPECT_EQ(touchesBehind, 0);
}

TEST_F(MenuTest, ATouchOutsideEveryItemIsNotClaimedAndPassesOn) {
    show(Menu::create(item("button", 100, 40, Vec2(0, 0)), nullptr));
    begin(Vec2(0, 21));  // just above the box: its edges hold, 20 points out does not
    end(Vec2(0, 21));
    EXPECT_EQ(touchesBehind, 1);
    EXPECT_TRUE(activations.empty());

    begin(Vec2(50, 20));  // corner: closed bounds
    end(Vec2(50, 20));
    EXPECT_EQ(activations, std::vector<std::string>{"button"});
    // The corner touch was claimed, so the count stays at one.
    EXPECT_EQ(touchesBehind, 1);
}

TEST_F(MenuTest, SlidingOffUnselectsAndLiftingThereFiresNothing) {
    MenuItemSprite* button = item("button", 100, 40, Vec2(0, 0));
    Menu* menu = show(Menu::create(button, nullptr));
    begin(Vec2(0, 0));
    // (0, 100) is outside the box, so the move drops the selection entirely; sliding back to (0,
    // 10) selects the item again.
    move(Vec2(0, 100));
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    move(Vec2(0, 10));
    EXPECT_TRUE(button->isSelected());
    move(Vec2(0, 100));
    // Lifting outside the box fires nothing and returns the menu to waiting for a new touch.
    end(Vec2(0, 100));
    EXPECT_TRUE(activations.empty());
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTest, SlidingOntoASecondItemFiresOnlyThatOne) {
    MenuItemSprite* left = item("left", 100, 40, Vec2(-60, 0));
    MenuItemSprite* right = item("right", 100, 40, Vec2(60, 0));
    show(Menu::create(left, right, nullptr));
    // The left item spans x from -110 to -10 and the right item from 10 to 110. Moving the same
    // touch from one to the other hands the selection over.
    begin(Vec2(-60, 0));
    move(Vec2(60, 0));
    EXPECT_FALSE(left->isSelected());
    EXPECT_TRUE(right->isSelected());
    end(Vec2(60, 0));
    EXPECT_EQ(activations, std::vector<std::string>{"right"});
}

TEST_F(MenuTest, CancelUnselectsWithoutActivating) {
    MenuItemSprite* button = item("button", 100, 40, Vec2(0, 0));
    Menu* menu = show(Menu::create(button, nullptr));
    begin(Vec2(0, 0));
    // A cancelled touch unselects the item like a slide-off but fires nothing; the second touch
    // shows the menu is ready again.
    cancel(Vec2(0, 0));
    EXPECT_FALSE(button->isSelected());
    EXPECT_TRUE(activations.empty());
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    begin(Vec2(0, 0));
    end(Vec2(0, 0));
    EXPECT_EQ(activations, std::vector<std::string>{"button"});
}

TEST_F(MenuTest, OverlappingItemsGoToTheOneDrawnOnTop) {
    MenuItemSprite* under = item("under", 100, 40, Vec2(0, 0));
    MenuItemSprite* over = item("over", 100, 40, Vec2(20, 0));
    Menu* menu = show(Menu::create(under, over, nullptr));
    // The point (10, 0) lies in both boxes, -50 to 50 and -30 to 70. The second item got z-order 1
    // from its place in the list, so it is on top and gets the touch.
    begin(Vec2(10, 0));
    end(Vec2(10, 0));
    EXPECT_EQ(activations, std::vector<std::string>{"over"});

    // Raising the first item's z-order puts it on top.
    menu->reorderChild(under, 5);
    begin(Vec2(10, 0));
    end(Vec2(10, 0));
    // The log keeps the earlier activation, so the second touch appends "under" after it.
    EXPECT_EQ(activations, (std::vector<std::string>{"over", "under"}));
}

TEST_F(MenuTest, DisabledItemsAndHiddenOrDisabledMenusClaimNothing) {
    MenuItemSprite* button = item("button", 100, 40, Vec2(0, 0));
    Node* holder = Node::create();
    Menu* menu = Menu::create(button, nullptr);
    holder->addChild(menu);
    scene->addChild(holder);
    runScene(scene);

    struct Case {
        const char* what;
        bool itemEnabled, menuEnabled, menuVisible, holderVisible;
    };
    // Each case switches off one condition the menu needs before it can claim a touch. The touch
    // must then pass on, raising the count by one per case, and leave the item unselected.
    const Case cases[] = {
        {"disabled item", false, true, true, true},
        {"disabled menu", true, false, true, true},
        {"hidden menu", true, true, false, true},
        {"hidden ancestor", true, true, true, false},
    };
    int expectedBehind = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four flags are set on every pass, so each case undoes the switch made by the case
        // before it.
        button->setEnabled(c.itemEnabled);
        menu->setEnabled(c.menuEnabled);
        menu->setVisible(c.menuVisible);
        holder->setVisible(c.holderVisible);
        begin(Vec2(0, 0));
        end(Vec2(0, 0));
        EXPECT_EQ(touchesBehind, ++expectedBehind);
        EXPECT_FALSE(button->isSelected());
    }
    EXPECT_TRUE(activations.empty());

    // With every condition back on, the same touch is claimed and fires.
    button->setEnabled(true);
    menu->setEnabled(true);
    menu->setVisible(true);
    holder->setVisible(true);
    begin(Vec2(0, 0));
    end(Vec2(0, 0));
    EXPECT_EQ(activations, std::vector<std::string>{"button"});
}

TEST_F(MenuTest, ACallbackThatRemovesTheMenuRunsSafely) {
    Menu* menu = nullptr;
    // The callback removes the menu that is still handling the touch. Its sender is the item, the
    // menu's only child.
    MenuItemSprite* button = MenuItemSprite::create(image(100, 40), nullptr, [&](Ref* sender) {
        activations.push_back("closing");
        EXPECT_EQ(sender, menu->getChildren().at(0));
        menu->removeFromParentAndCleanup(true);
    });
    menu = Menu::create(button, nullptr);
    // The retain and release leave the scene as the only owner, so taking the menu out of the
    // scene is what lets it go.
    menu->retain();
    show(menu);
    menu->release();  // the scene holds the last reference now
    const ssize_t before = scene->getChildrenCount();

    begin(Vec2(0, 0));
    end(Vec2(0, 0));
    EXPECT_EQ(activations, std::vector<std::string>{"closing"});
    EXPECT_EQ(scene->getChildrenCount(), before - 1);

    // The menu and its listener are gone: the next touch passes on.
    PoolManager::getInstance()->getCurrentPool()->clear();
    begin(Vec2(0, 0));
    end(Vec2(0, 0));
    // Only the second touch passed on; the first one was claimed before the menu went away.
    EXPECT_EQ(touchesBehind, 1);
}

TEST_F(MenuTest, LeavingTheSceneWhileTrackingUnselectsAndResets) {
    MenuItemSprite* button = item("button", 100, 40, Vec2(0, 0));
    Menu* menu = show(Menu::create(button, nullptr));
    menu->retain();
    begin(Vec2(0, 0));
    ASSERT_TRUE(button->isSelected());
    // Removing the menu without cleanup while it is tracking a touch must still unselect the item
    // and reset the menu. The retain keeps the menu alive for these checks.
    menu->removeFromParentAndCleanup(false);
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    // The end of the tracked touch then fires nothing.
    end(Vec2(0, 0));
    EXPECT_TRUE(activations.empty());
    menu->release();
}

TEST_F(MenuTest, RemovingTheSelectedItemClearsTheSelection) {
    MenuItemSprite* button = item("button", 100, 40, Vec2(0, 0));
    Menu* menu = show(Menu::create(button, nullptr));
    begin(Vec2(0, 0));
    // Removing the selected item in the middle of a touch clears the menu's selection, so the end
    // of that touch has no item to fire.
    menu->removeChild(button, true);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    end(Vec2(0, 0));
    EXPECT_TRUE(activations.empty());
}

TEST_F(MenuTest, IsAWindowSizedLayerCentredWithItsItemsInListOrder) {
    MenuItem* a = MenuItem::create();
    MenuItem* b = MenuItem::create();
    Menu* menu = Menu::create(a, b, nullptr);
    // A menu is as large as the window and placed at its centre with the anchor ignored, so its
    // origin is the window's centre.
    EXPECT_EQ(menu->getContentSize(), Size(320, 480));
    EXPECT_EQ(menu->getPosition(), Vec2(160, 240));
    EXPECT_TRUE(menu->isIgnoreAnchorPointForPosition());
    // Items get z-orders 0, 1, and so on, in the order they were passed.
    EXPECT_EQ(a->getLocalZOrder(), 0);
    EXPECT_EQ(b->getLocalZOrder(), 1);
    EXPECT_EQ(menu->getDescription(), "<Menu | Tag = -1>");

    menu->addChild(Node::create());  // not an item: refused
    EXPECT_EQ(menu->getChildrenCount(), 2);
    // Creating a menu with no items gives an empty menu.
    EXPECT_EQ(Menu::create()->getChildrenCount(), 0);
}

struct AlignCase {
    const char* name;
    bool vertical;
    float spacing;
    std::vector<Size> sizes;
    std::vector<float> scales;
    std::vector<Vec2> expected;
};

class MenuAlignTest : public test::DirectorFixture, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(MenuAlignTest, PlacesItemsCentredOnTheMenuOrigin) {
    const AlignCase& c = GetParam();
    Menu* menu = Menu::create();
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        MenuItem* added = MenuItem::create();
        added->setContentSize(c.sizes[i]);
        // The scale counts in the layout, so an item of size 10 scaled by 2 takes up 20.
        added->setScale(c.scales[i]);
        menu->addChild(added);
    }
    // Items are stacked through the origin, their scaled sizes plus the spacing between them. In
    // the column case, heights 40, 40 and 20 with two gaps of 10 make 120, so the top edge is at
    // 60. The centres fall at 60 - 20 = 40, then 40 - 20 - 10 - 20 = -10, then -50.
    if (c.vertical) {
        menu->alignItemsVerticallyWithSpacing(c.spacing);
    } else {
        // A row works the same way along x. In spacedRow the third width is halved to 20, giving
        // 140 in all, a left edge at -70 and centres at -50, 10 and 60.
        menu->alignItemsHorizontallyWithSpacing(c.spacing);
    }
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_FLOAT_EQ(menu->getChildren().at(i)->getPositionX(), c.expected[i].x) << i;
        EXPECT_FLOAT_EQ(menu->getChildren().at(i)->getPositionY(), c.expected[i].y) << i;
    }
}

// Each case is named, so a failure reports which layout broke.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MenuAlignTest,
    ::testing::Values(
        AlignCase{"column", true, 10, {{80, 40}, {80, 40}, {80, 20}}, {1, 1, 1}, {{0, 40}, {0, -10}, {0, -50}}},
        AlignCase{"scaledColumn", true, 0, {{10, 10}, {10, 10}}, {2, 1}, {{0, 5}, {0, -10}}},
        AlignCase{"row", false, 0, {{100, 30}, {50, 30}}, {1, 1}, {{-25, 0}, {50, 0}}},
        AlignCase{"spacedRow", false, 20, {{40, 10}, {40, 10}, {40, 10}}, {1, 1, 0.5f}, {{-50, 0}, {10, 0}, {60, 0}}},
        AlignCase{"single", true, 15, {{30, 30}}, {1}, {{0, 0}}}),
    [](const ::testing::TestParamInfo<AlignCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ge
