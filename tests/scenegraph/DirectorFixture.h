#pragma once

#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/AutoreleasePool.h"
#include "platform/GLView.h"
#include "scenegraph/Scene.h"
#include "support/FixedSizeView.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace ge::test {

// A fresh director per test with a 320 x 480 view in the two-dimensional projection;
// the director is purged afterwards, as the game's exit does.
class DirectorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ge::test::glContext();
        director = Director::getInstance();
        FixedSizeView::attach(director, 320, 480);
        director->setProjection(Director::Projection::_2D);
        dispatcher = director->getEventDispatcher();
    }
    void TearDown() override {
        if (Director::getInstanceIfExists()) {
            director->end();
            director->mainLoop();
        }
    }

    // Makes the scene the running one through the director's next frame.
    void runScene(Scene* scene) {
        if (director->getRunningScene()) {
            director->replaceScene(scene);
        } else {
            director->runWithScene(scene);
        }
        director->drawScene();
    }

    // A listener behind everything that takes each touch the nodes leave, counted in touchesBehind.
    void countTouchesBehind() {
        auto* behind = EventListenerTouchOneByOne::create();
        behind->onTouchBegan = [this](Touch*, Event*) {
            ++touchesBehind;
            return true;
        };
        dispatcher->addEventListenerWithFixedPriority(behind, 1);
    }

    // Objects created by a test live until the test ends.
    AutoreleasePool pool{"scene graph test"};
    Director* director = nullptr;
    EventDispatcher* dispatcher = nullptr;
    int touchesBehind = 0;
};

}  // namespace ge::test
