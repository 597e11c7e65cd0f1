#include "platform/GLView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ge::ResolutionPolicy;

// The platform-independent part of the GL view, on a frame of a given size.
class FrameView : public ge::GLView {
  public:
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

TEST(GLViewTest, DesignPoliciesMapTheFrameOntoTheScreen) {
    struct Case {
        float frameW, frameH, designW, designH;
        ResolutionPolicy policy;
        float scaleX, scaleY;
        float viewX, viewY, viewW, viewH;
        float designAfterW, designAfterH;
    };
    const Case cases[] = {
        {640, 1136, 320, 568, ResolutionPolicy::EXACT_FIT, 2, 2, 0, 0, 640, 1136, 320, 568},
        {640, 960, 320, 568, ResolutionPolicy::EXACT_FIT, 2, 960.0f / 568, 0, 0, 640, 960, 320, 568},
        {640, 960, 320, 568, ResolutionPolicy::SHOW_ALL, 960.0f / 568, 960.0f / 568, 49.577f, 0, 540.845f, 960, 320,
         568},
        {640, 960, 320, 568, ResolutionPolicy::NO_BORDER, 2, 2, 0, -88, 640, 1136, 320, 568},
        {640, 1136, 320, 480, ResolutionPolicy::FIXED_HEIGHT, 1136.0f / 480, 1136.0f / 480, -0.6833f, 0, 641.3667f,
         1136, 271, 480},
        {640, 960, 320, 568, ResolutionPolicy::FIXED_WIDTH, 2, 2, 0, 0, 640, 960, 320, 480},
        {320, 480, 320, 480, ResolutionPolicy::UNKNOWN, 1, 1, 0, 0, 320, 480, 320, 480},
    };
    for (const auto& c : cases) {
        FrameView view;
        view.setFrameSize(c.frameW, c.frameH);
        view.setDesignResolutionSize(c.designW, c.designH, c.policy);
        SCOPED_TRACE(testing::Message() << c.frameW << "x" << c.frameH << " policy " << static_cast<int>(c.policy));
        EXPECT_NEAR(view.getScaleX(), c.scaleX, 1e-4);
        EXPECT_NEAR(view.getScaleY(), c.scaleY, 1e-4);
        EXPECT_NEAR(view.getViewPortRect().origin.x, c.viewX, 0.01);
        EXPECT_NEAR(view.getViewPortRect().origin.y, c.viewY, 0.01);
        EXPECT_NEAR(view.getViewPortRect().size.width, c.viewW, 0.01);
        EXPECT_NEAR(view.getViewPortRect().size.height, c.viewH, 0.01);
        EXPECT_FLOAT_EQ(view.getDesignResolutionSize().width, c.designAfterW);
        EXPECT_FLOAT_EQ(view.getDesignResolutionSize().height, c.designAfterH);
    }
}

TEST(GLViewTest, VisibleAreaIsCutOnlyWithNoBorder) {
    FrameView view;
    view.setFrameSize(640, 960);
    view.setDesignResolutionSize(320, 568, ResolutionPolicy::NO_BORDER);
    EXPECT_FLOAT_EQ(view.getVisibleSize().width, 320);
    EXPECT_FLOAT_EQ(view.getVisibleSize().height, 480);
    EXPECT_FLOAT_EQ(view.getVisibleOrigin().x, 0);
    EXPECT_FLOAT_EQ(view.getVisibleOrigin().y, 44);

    view.setDesignResolutionSize(320, 568, ResolutionPolicy::SHOW_ALL);
    EXPECT_FLOAT_EQ(view.getVisibleSize().height, 568);
    EXPECT_FLOAT_EQ(view.getVisibleOrigin().y, 0);
    EXPECT_FLOAT_EQ(view.getVisibleRect().size.width, 320);
}

TEST(GLViewTest, ZeroSizesChangeNothingAndFrameSizeResetsTheDesign) {
    FrameView view;
    view.setDesignResolutionSize(320, 480, ResolutionPolicy::EXACT_FIT);  // no frame yet: scales stay
    EXPECT_FLOAT_EQ(view.getScaleX(), 1);
    view.setFrameSize(640, 960);
    EXPECT_FLOAT_EQ(view.getDesignResolutionSize().width, 640);
    view.setDesignResolutionSize(320, 480, ResolutionPolicy::EXACT_FIT);
    view.setDesignResolutionSize(0, 480, ResolutionPolicy::SHOW_ALL);  // ignored
    EXPECT_EQ(view.getResolutionPolicy(), ResolutionPolicy::EXACT_FIT);
    EXPECT_FLOAT_EQ(view.getScaleX(), 2);
    view.setFrameSize(320, 480);
    EXPECT_FLOAT_EQ(view.getDesignResolutionSize().width, 320);
}

TEST(GLViewTest, ContextAttributesAreProcessWide) {
    ge::GLContextAttrs before = ge::GLView::getGLContextAttrs();
    EXPECT_EQ(before.redBits, 5);
    EXPECT_EQ(before.depthBits, 16);
    ge::GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
    EXPECT_EQ(ge::GLView::getGLContextAttrs().stencilBits, 8);
    ge::GLView::setGLContextAttrs(before);
}

}  // namespace
