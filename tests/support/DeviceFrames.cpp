/*
 * Drives whole director frames on the headless test GL context and reads back what the view
 * presented. open makes the view, then its GLViewImpl, then the director; close ends them in the
 * reverse order. A test therefore calls open before drawFrame, tick or pixel, and close before the
 * next open. Pixels come from the view layer's presented frame, whose rows start at the top, while
 * pixel and the picture writers count rows from the bottom.
 */
#include "support/DeviceFrames.h"

#include "foundation/AutoreleasePool.h"
#include "platform/GL.h"
#include "platform/GLView.h"
#include "platform/host/Clock.h"
#include "platform/host/GLContext.h"
#include "platform/host/PngFile.h"
#include "platform/host/Window.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GLViewImpl.h"
#include "scenegraph/Scene.h"
#include "support/GLTestContext.h"

#include <fstream>

namespace ge::test {

void DeviceFrames::open(const Options& options) {
    ASSERT_NE(glContext(), nullptr);
    // A director left by an earlier test holds GL objects of another context.
    if (Director* old = Director::getInstanceIfExists()) {
        // end() is followed by one loop turn, the same pair close uses.
        old->end();
        old->mainLoop();
    }
    if (options.virtualTime) {
        host::Clock::useVirtualTime();
        _virtualTime = true;
    }
    const auto& screen = host::Window::instance()->screen();
    // at() doubles design points into device pixels, so the screen must be 320 points wide for a
    // kWidth of 640.
    ASSERT_EQ(screen.pointWidth(), kWidth / 2);
    _view = GEEAGLView::viewWithFrame(Rect(0, 0, screen.pointWidth(), screen.pointHeight()), kEAGLColorFormatRGBA8,
                                      0x88F0, false, nullptr, false, 0);
    ASSERT_NE(_view, nullptr);
    // The view is retained here and released in close, so it outlives the autorelease pool
    // clearing.
    _view->retain();
    _view->addToWindow();
    host::GLContext::setCurrent(_view->context());
    _glview = GLViewImpl::createWithEAGLView(_view);
    ASSERT_NE(_glview, nullptr);
    _director = Director::getInstance();
    _director->setOpenGLView(_glview);
    const bool scale = options.contentScaleFactor > 0;
    // With contentScaleFirst the factor is set before the design size, otherwise after it; 0
    // leaves the director's own value. 320 x 568 is exactly half of 640 x 1136.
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
    // The callback runs while the view, and with it its GL context, still exists.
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
    // The view's context was made current in open, so this makes the shared test context current
    // again.
    glContext();
}

void DeviceFrames::drawFrame(Scene* scene) {
    // The scene is run only on the first call; later calls draw whatever scene is already running.
    if (!_director->getRunningScene()) _director->runWithScene(scene);
    _director->drawScene();
}

void DeviceFrames::tick() {
    // 125000 microseconds is the eighth of a second that tick promises.
    host::Clock::advanceBy(125000);
    _director->mainLoop();
}

const std::vector<uint8_t>& DeviceFrames::presentedFrame() const {
    return _view->layer()->presentedFrame();
}

bool DeviceFrames::savePng(const std::string& path) const {
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(kWidth) * kHeight * 4);
    // Rows are written starting with the top one (row kHeight - 1), because picture files begin
    // with the top row.
    for (int row = kHeight - 1; row >= 0; --row) {
        for (int column = 0; column < kWidth; ++column) {
            Rgb c = pixel(column, row);
            rgba.insert(rgba.end(),
                        {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), 255});
        }
    }
    return host::writePngFile(path, rgba.data(), kWidth, kHeight);
}

void DeviceFrames::savePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (int row = kHeight - 1; row >= 0; --row) {
        for (int column = 0; column < kWidth; ++column) {
            Rgb c = pixel(column, row);
            out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
    }
}

Rgb DeviceFrames::pixel(int column, int row) const {
    const auto& frame = presentedFrame();
    // Frame rows run from the top, so row 0 maps to frame row 1135: pixel(0, 0) reads index 1135 *
    // 640 * 4 = 2905600.
    size_t i = (static_cast<size_t>(kHeight - 1 - row) * kWidth + static_cast<size_t>(column)) * 4;
    // A frame shorter than 640 x 1136 also gives (-1, -1, -1).
    if (row < 0 || row >= kHeight || column < 0 || column >= kWidth || i + 3 >= frame.size()) return {-1, -1, -1};
    return {frame[i], frame[i + 1], frame[i + 2]};
}

}  // namespace ge::test
