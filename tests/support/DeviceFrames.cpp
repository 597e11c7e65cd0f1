#include "support/DeviceFrames.h"

#include "foundation/AutoreleasePool.h"
#include "platform/GL.h"
#include "platform/GLView.h"
#include "platform/host/Clock.h"
#include "platform/host/GLContext.h"
#include "platform/host/Window.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GLViewImpl.h"
#include "scenegraph/Scene.h"
#include "support/GLTestContext.h"

namespace ge::test {

void DeviceFrames::open(const Options& options) {
    ASSERT_NE(glContext(), nullptr);
    // A director left by an earlier test holds GL objects of another context.
    if (Director* old = Director::getInstanceIfExists()) {
        old->end();
        old->mainLoop();
    }
    if (options.virtualTime) {
        host::Clock::useVirtualTime();
        _virtualTime = true;
    }
    const auto& screen = host::Window::instance()->screen();
    ASSERT_EQ(screen.pointWidth(), kWidth / 2);
    _view = GEEAGLView::viewWithFrame(Rect(0, 0, screen.pointWidth(), screen.pointHeight()), kEAGLColorFormatRGBA8,
                                      0x88F0, false, nullptr, false, 0);
    ASSERT_NE(_view, nullptr);
    _view->retain();
    _view->addToWindow();
    host::GLContext::setCurrent(_view->context());
    _glview = GLViewImpl::createWithEAGLView(_view);
    ASSERT_NE(_glview, nullptr);
    _director = Director::getInstance();
    _director->setOpenGLView(_glview);
    const bool scale = options.contentScaleFactor > 0;
    if (scale && options.contentScaleFirst) _director->setContentScaleFactor(options.contentScaleFactor);
    _glview->setDesignResolutionSize(320, 568, ResolutionPolicy::EXACT_FIT);
    if (scale && !options.contentScaleFirst) _director->setContentScaleFactor(options.contentScaleFactor);
    _director->setProjection(options.projection);
    glClearColor(0, 0, 0, 1);
}

void DeviceFrames::close(const std::function<void()>& beforeViewCloses) {
    if (Director* director = Director::getInstanceIfExists()) {
        director->end();
        director->mainLoop();
    }
    _director = nullptr;
    _glview = nullptr;
    if (beforeViewCloses) beforeViewCloses();
    if (_view) {
        _view->removeFromSuperview();
        _view->release();
        _view = nullptr;
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    if (_virtualTime) {
        host::Clock::useRealTime();
        _virtualTime = false;
    }
    glContext();
}

void DeviceFrames::drawFrame(Scene* scene) {
    if (!_director->getRunningScene()) _director->runWithScene(scene);
    _director->drawScene();
}

void DeviceFrames::tick() {
    host::Clock::advanceBy(125000);
    _director->mainLoop();
}

const std::vector<uint8_t>& DeviceFrames::presentedFrame() const {
    return _view->layer()->presentedFrame();
}

Rgb DeviceFrames::pixel(int column, int row) const {
    const auto& frame = presentedFrame();
    size_t i = (static_cast<size_t>(kHeight - 1 - row) * kWidth + static_cast<size_t>(column)) * 4;
    if (row < 0 || row >= kHeight || column < 0 || column >= kWidth || i + 3 >= frame.size()) return {-1, -1, -1};
    return {frame[i], frame[i + 1], frame[i + 2]};
}

}  // namespace ge::test
