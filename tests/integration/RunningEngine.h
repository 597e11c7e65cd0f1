#pragma once

#include "app/Director.h"
#include "foundation/AutoreleasePool.h"
#include "platform/GLView.h"
#include "platform/host/GLContext.h"
#include "platform/host/RunLoop.h"
#include "platform/host/Window.h"
#include "platform/ios/GEDirectorCaller.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GLViewImpl.h"
#include "scenegraph/Scene.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace ge::test {

// The engine as the game starts it: the platform view over the whole device
// screen shown in the headless host window, the GL view over it with a design
// resolution, the director running a scene, and the display link on the main
// run loop turning the director's loop once per refresh of the virtual clock.
class RunningEngine : public ::testing::Test {
  protected:
    void start(float designWidth, float designHeight, ResolutionPolicy policy) {
        ASSERT_NE(glContext(), nullptr);
        GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
        GLViewImpl::convertAttrs();
        const host::DeviceScreen& screen = host::Window::instance()->screen();
        view =
            GEEAGLView::viewWithFrame(Rect(0, 0, screen.pointWidth(), screen.pointHeight()), GLViewImpl::pixelFormat(),
                                      GLViewImpl::depthFormat(), false, nullptr, false, 0);
        ASSERT_NE(view, nullptr);
        view->addToWindow();
        GLViewImpl* glview = GLViewImpl::createWithEAGLView(view);
        ASSERT_NE(glview, nullptr);
        director = Director::getInstance();
        director->setOpenGLView(glview);
        glview->setDesignResolutionSize(designWidth, designHeight, policy);
        scene = Scene::create();
        director->runWithScene(scene);
        GEDirectorCaller::sharedDirectorCaller()->startMainLoop();
        tick();
        ASSERT_EQ(director->getRunningScene(), scene);
    }

    // One display refresh of the main run loop.
    void tick() { host::RunLoop::main().runOnce(); }

    void TearDown() override {
        if (Director* running = Director::getInstanceIfExists()) {
            running->end();
            // The purge ends the GL view, which stops the display link and takes
            // the platform view out of the window.
            running->mainLoop();
        }
        GEDirectorCaller::destroy();
        EXPECT_EQ(host::Window::instance()->responder(), nullptr);
        glContext();
    }

    AutoreleasePool pool{"running engine test"};
    Director* director = nullptr;
    GEEAGLView* view = nullptr;
    Scene* scene = nullptr;
};

}  // namespace ge::test
