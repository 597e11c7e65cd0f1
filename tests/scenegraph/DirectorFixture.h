#pragma once

#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "foundation/AutoreleasePool.h"
#include "platform/GLView.h"
#include "scenegraph/Scene.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace ge::test {

// A GL view of a fixed design size that draws nowhere.
class FixedSizeView : public GLView {
  public:
    FixedSizeView(float width, float height) {
        setFrameSize(width, height);
        setDesignResolutionSize(width, height, ResolutionPolicy::EXACT_FIT);
    }
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

// A fresh director per test with a 320 x 480 view in the two-dimensional projection;
// the director is purged afterwards, as the game's exit does.
class DirectorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ge::test::glContext();
        director = Director::getInstance();
        auto* view = new FixedSizeView(320, 480);
        director->setOpenGLView(view);
        view->release();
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

    // Objects created by a test live until the test ends.
    AutoreleasePool pool{"scene graph test"};
    Director* director = nullptr;
    EventDispatcher* dispatcher = nullptr;
};

}  // namespace ge::test
