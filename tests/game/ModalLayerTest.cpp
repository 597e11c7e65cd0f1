#include "ModalLayer.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "events/EventListenerTouchOneByOne.h"
#include "scenegraph/DirectorFixture.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

// A 320 x 480 window whose screen has its own touch listener behind everything;
// touches go in through the view, in window coordinates, and reach the listeners
// through the director's event dispatcher.
class ModalLayerTest : public ge::test::DirectorFixture {
  protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        scene = ge::Scene::create();
        screen = ge::Node::create();
        scene->addChild(screen);
        auto* listener = ge::EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](ge::Touch*, ge::Event*) {
            ++touchesBehind;
            return true;
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, screen);
        runScene(scene);
    }

    ModalLayer* cover() {
        ModalLayer* layer = ModalLayer::create();
        scene->addChild(layer);
        director->drawScene();
        return layer;
    }

    void begin(float x, float y) { send(&ge::GLView::handleTouchesBegin, x, y); }
    void end(float x, float y) { send(&ge::GLView::handleTouchesEnd, x, y); }
    void tap(float x, float y) {
        begin(x, y);
        end(x, y);
    }
    void send(void (ge::GLView::*handler)(int, intptr_t[], float[], float[]), float x, float y) {
        intptr_t id = 3;
        (director->getOpenGLView()->*handler)(1, &id, &x, &y);
    }

    ge::Scene* scene = nullptr;
    ge::Node* screen = nullptr;
};

TEST_F(ModalLayerTest, CoversTheWindowInvisiblyAboveTheScreen) {
    ModalLayer* layer = cover();
    EXPECT_EQ(layer->getContentSize(), ge::Size(320, 480));
    EXPECT_EQ(layer->getBoundingBox(), ge::Rect(0, 0, 320, 480));
    EXPECT_EQ(layer->getLocalZOrder(), 999);
    EXPECT_EQ(layer->getOpacity(), 0);

    tap(10, 10);
    tap(300, 470);
    EXPECT_EQ(touchesBehind, 0);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->getParent(), scene);
}

TEST_F(ModalLayerTest, HideOnTouchHidesWhileTheFingerIsDown) {
    ModalLayer* layer = cover();
    layer->setHideOnTouch(true);
    layer->setCloseOnTouch(true);  // hiding wins
    begin(100, 100);
    EXPECT_FALSE(layer->isVisible());
    // A hidden layer still holds the screen back.
    begin(50, 50);
    end(100, 100);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->getParent(), scene);
    EXPECT_EQ(touchesBehind, 0);
}

TEST_F(ModalLayerTest, CloseOnTouchRemovesTheLayerAndTheNextTapGetsThrough) {
    const auto before = scene->getChildrenCount();
    {
        // The scene is the layer's only owner, as after the frame that made it:
        // the tap that removes the layer also ends it.
        ge::AutoreleasePool frame("frame");
        cover()->setCloseOnTouch(true);
    }
    ASSERT_EQ(scene->getChildrenCount(), before + 1);
    begin(100, 100);
    EXPECT_EQ(scene->getChildrenCount(), before);
    end(100, 100);
    EXPECT_EQ(touchesBehind, 0);
    tap(100, 100);
    EXPECT_EQ(touchesBehind, 1);
}

TEST_F(ModalLayerTest, AMenuOnTheLayerStillGetsItsTouches) {
    ModalLayer* layer = cover();
    int activations = 0;
    ge::Node* image = ge::Node::create();
    image->setContentSize(ge::Size(100, 40));
    auto* item = ge::MenuItemSprite::create(image, nullptr, [&](ge::Ref*) { ++activations; });
    ge::Menu* menu = ge::Menu::create(item, nullptr);
    layer->addChild(menu);
    director->drawScene();

    // The menu sits at the layer's centre, which is the window's centre.
    tap(160, 240);
    EXPECT_EQ(activations, 1);
    tap(20, 20);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(touchesBehind, 0);
}

}  // namespace
}  // namespace game::test
