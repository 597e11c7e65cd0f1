/*
 * Tests GEEAGLView and its ES2 renderer on a host GL context. Covered are framebuffer setup, depth
 * and stencil attachments, colour formats, multisample resolve, point conversion, marked text
 * through the IME dispatcher, and touches forwarded to the director's GL view. makeView builds a
 * full-screen view, retains it, adds it to the window and makes its context current. TearDown
 * removes and releases that view and then drains the autorelease pool.
 */
#include "foundation/AutoreleasePool.h"
#include "platform/GL.h"
#include "platform/host/GLContext.h"
#include "platform/host/Window.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GEES2Renderer.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace {

// Used as the depth format so that one renderbuffer backs both depth and stencil, as the
// attachment checks below show.
constexpr unsigned int kDepth24Stencil8 = 0x88F0;

class GEEAGLViewTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(ge::test::glContext(), nullptr); }
    void TearDown() override {
        if (view_) {
            view_->removeFromSuperview();
            view_->release();
        }
        // Clearing the pool frees autoreleased objects made during the test before the next one
        // starts.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
        ge::test::glContext();
    }

    // A shown view on the whole device screen, its context current.
    GEEAGLView* makeView(const char* format, unsigned int depth, bool multisampling = false, unsigned int samples = 0) {
        const auto& screen = ge::host::Window::instance()->screen();
        // The frame is in points; the surface is in pixels at twice that on this screen.
        view_ = GEEAGLView::viewWithFrame(ge::Rect(0, 0, screen.pointWidth(), screen.pointHeight()), format, depth,
                                          false, nullptr, multisampling, samples);
        if (!view_) return nullptr;
        // Balanced by the release in TearDown, so the view outlives the pool clear.
        view_->retain();
        view_->addToWindow();
        ge::host::GLContext::setCurrent(view_->context());
        return view_;
    }

    // Returns the name of the object attached at a point of the bound framebuffer; 0 means nothing
    // is attached.
    static GLint attachment(GLenum point) {
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        return name;
    }

    GEEAGLView* view_ = nullptr;
};

TEST_F(GEEAGLViewTest, TheDeviceScreenIsTheViewsFramebuffer) {
    GEEAGLView* view = makeView(kEAGLColorFormatRGBA8, kDepth24Stencil8);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getWidth(), 640);
    EXPECT_EQ(view->getHeight(), 1136);
    EXPECT_FLOAT_EQ(view->surfaceSize().width, 640);
    EXPECT_FLOAT_EQ(view->surfaceSize().height, 1136);
    auto* renderer = static_cast<GEES2Renderer*>(view->renderer());
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), renderer->defaultFrameBuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Clear to the sky colour, read it back from the framebuffer, then present.
    glViewport(0, 0, 640, 1136);
    glClearColor(176 / 255.0f, 232 / 255.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Reads the centre pixel, 640 / 2 and 1136 / 2.
    glReadPixels(320, 568, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 176);
    EXPECT_EQ(pixel[1], 232);
    EXPECT_EQ(pixel[2], 255);
    view->swapBuffers();
    // The presented frame is RGBA bytes, so index 0 is the first pixel's red and size - 3 and size
    // - 2 are the last pixel's green and blue.
    const auto& frame = view->layer()->presentedFrame();
    ASSERT_EQ(frame.size(), 640u * 1136u * 4u);
    EXPECT_EQ(frame[0], 176);
    EXPECT_EQ(frame[frame.size() - 3], 232);
    EXPECT_EQ(frame[frame.size() - 2], 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GEEAGLViewTest, DepthStencilGoesOnTheViewsFramebufferWhateverWasBound) {
    GEEAGLView* view = makeView(kEAGLColorFormatRGBA8, kDepth24Stencil8);
    ASSERT_NE(view, nullptr);
    auto* renderer = static_cast<GEES2Renderer*>(view->renderer());
    // Something else bound when the surface is laid out again.
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    GLuint depth = renderer->depthBuffer();
    // Laying out again while another framebuffer is bound must still attach depth and stencil to
    // the view's own framebuffer and leave the other one bare.
    ASSERT_TRUE(renderer->resizeFromLayer(view->layer()));
    EXPECT_EQ(renderer->depthBuffer(), depth) << "the depth buffer's name is kept";
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFrameBuffer());
    EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT), static_cast<GLint>(depth));
    EXPECT_EQ(attachment(GL_STENCIL_ATTACHMENT), static_cast<GLint>(depth));
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT), 0);
    glDeleteFramebuffers(1, &other);
}

TEST_F(GEEAGLViewTest, Depth16IsDepthOnlyAnd565IsTheSmallColourFormat) {
    GEEAGLView* view = makeView(kEAGLColorFormatRGB565, GL_DEPTH_COMPONENT16);
    ASSERT_NE(view, nullptr);
    auto* renderer = static_cast<GEES2Renderer*>(view->renderer());
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFrameBuffer());
    EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT), static_cast<GLint>(renderer->depthBuffer()));
    // A 16-bit depth format gives no stencil attachment.
    EXPECT_EQ(attachment(GL_STENCIL_ATTACHMENT), 0);
    GLint format = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, renderer->colorRenderBuffer());
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_RGB565);
    EXPECT_EQ(GEEAGLView::convertPixelFormat(kEAGLColorFormatRGB565), static_cast<unsigned int>(GL_RGB565));
    // Any unrecognised format name maps to the same fallback value.
    EXPECT_EQ(GEEAGLView::convertPixelFormat("anything"), 0x8058u);
}

TEST_F(GEEAGLViewTest, MultisampledFramesAreResolvedAndDrawingReturnsToTheMultisampledBuffer) {
    GEEAGLView* view = makeView(kEAGLColorFormatRGBA8, kDepth24Stencil8, true, 64);
    ASSERT_NE(view, nullptr);
    auto* renderer = static_cast<GEES2Renderer*>(view->renderer());
    ASSERT_TRUE(renderer->isMultiSampling()) << "Mesa's ES 3 context offers multisampled renderbuffers";
    GLint limit = 0;
    glGetIntegerv(0x8D57, &limit);
    EXPECT_EQ(renderer->samplesToUse(), static_cast<unsigned int>(limit)) << "64 asked for, the limit is used";
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // While multisampling, drawing goes to the multisampled framebuffer, not the default one.
    EXPECT_EQ(static_cast<GLuint>(bound), renderer->msaaFrameBuffer());
    EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT), static_cast<GLint>(renderer->depthBuffer()));

    GLuint colour = renderer->msaaColorBuffer();
    ASSERT_TRUE(renderer->resizeFromLayer(view->layer()));
    EXPECT_NE(renderer->msaaColorBuffer(), 0u);
    (void)colour;

    glViewport(0, 0, 640, 1136);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Swapping resolves the multisampled image into the presented frame, which therefore shows the
    // red clear; afterwards the multisampled framebuffer is bound again for the next frame.
    view->swapBuffers();
    const auto& frame = view->layer()->presentedFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[0], 255);
    EXPECT_EQ(frame[1], 0);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), renderer->msaaFrameBuffer());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GEEAGLViewTest, ViewPointsMapToSurfacePixels) {
    // Depth 0 asks for no depth buffer.
    GEEAGLView* view = makeView(kEAGLColorFormatRGBA8, 0);
    ASSERT_NE(view, nullptr);
    // Points scale by 2 to pixels, for positions and sizes alike.
    ge::Vec2 p = view->convertPointFromViewToSurface(ge::Vec2(10, 20));
    EXPECT_FLOAT_EQ(p.x, 20);
    EXPECT_FLOAT_EQ(p.y, 40);
    ge::Rect r = view->convertRectFromViewToSurface(ge::Rect(10, 20, 30, 40));
    EXPECT_FLOAT_EQ(r.size.width, 60);
    EXPECT_FLOAT_EQ(r.size.height, 80);
    EXPECT_TRUE(view->isInWindow());
    EXPECT_EQ(ge::host::Window::instance()->responder(), view);
}

}  // namespace

#include <string>

#include "events/IMEDispatcher.h"

namespace {

// Records what the dispatcher delivers: committed text appended in order and a count of backward
// deletes.
struct TextReceiver : ge::IMEDelegate {
    std::string text;
    int deletes = 0;
    void insertText(const char* t, size_t len) override { text.append(t, len); }
    void deleteBackward() override { ++deletes; }
};

TEST_F(GEEAGLViewTest, MarkedTextReachesTheEngineOnlyWhenCommitted) {
    GEEAGLView* view = makeView(kEAGLColorFormatRGBA8, 0);
    ASSERT_NE(view, nullptr);
    TextReceiver receiver;
    ASSERT_TRUE(ge::IMEDispatcher::getInstance()->attachDelegate(&receiver));
    // Marked text stays in the view and is not sent on; unmarkText commits it once, and a second
    // call has nothing left to send.
    view->setMarkedText("ka");
    EXPECT_EQ(receiver.text, "");
    view->unmarkText();
    view->unmarkText();
    EXPECT_EQ(receiver.text, "ka") << "dispatched once";
    EXPECT_EQ(view->markedText(), nullptr);
    view->setMarkedText("x");
    view->insertText("yz");
    view->deleteBackward();
    EXPECT_EQ(receiver.text, "kayz") << "typing drops provisional text";
    EXPECT_EQ(receiver.deletes, 1);
    ge::IMEDispatcher::getInstance()->removeDelegate(&receiver);

    EXPECT_FALSE(view->canBecomeFirstResponder()) << "until the GL view asks for the keyboard";
    EXPECT_TRUE(view->becomeFirstResponder());
    EXPECT_TRUE(view->isFirstResponder());
    view->resignFirstResponder();
    EXPECT_FALSE(view->isFirstResponder());
}

}  // namespace

#include "app/Director.h"
#include "events/EventTouch.h"
#include "events/Touch.h"
#include "platform/GLView.h"

namespace {

// Stands in for the director's GL view and records the touch events it would dispatch.
class TouchRecorder : public ge::GLView {
  public:
    // A 640 x 1136 frame at a 320 x 568 design size with exact fit halves pixel positions into
    // design units.
    TouchRecorder() {
        setFrameSize(640, 1136);
        setDesignResolutionSize(320, 568, ge::ResolutionPolicy::EXACT_FIT);
    }
    // Ending releases the recorder, which the director's end and mainLoop sequence below sets off.
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    std::vector<std::vector<ge::Vec2>> began;
    int ended = 0;

  protected:
    // Saves each began event's touch locations as its own list and counts touches over all ended
    // events.
    void dispatchTouchEvent(ge::EventTouch* event) override {
        if (event->getEventCode() == ge::EventTouch::EventCode::BEGAN) {
            began.emplace_back();
            for (ge::Touch* t : event->getTouches()) began.back().push_back(t->getLocationInView());
        } else if (event->getEventCode() == ge::EventTouch::EventCode::ENDED) {
            ended += static_cast<int>(event->getTouches().size());
        }
    }
};

TEST_F(GEEAGLViewTest, TouchesReachTheDirectorsGLViewInPixelsAndExtraOnesAreDropped) {
    GEEAGLView* view = makeView(kEAGLColorFormatRGBA8, 0);
    ASSERT_NE(view, nullptr);
    auto* recorder = new TouchRecorder();
    ge::Director* director = ge::Director::getInstance();
    director->setOpenGLView(recorder);
    // Drops the test's own reference after handing the recorder to the director.
    recorder->release();

    // A point on a scale-2 screen arrives as pixels, then in design units.
    view->touchesBegan({{1, 10, 20}});
    view->touchesEnded({{1, 10, 20}});
    // One event with more touches than the view passes on at once.
    std::vector<ge::host::HostTouch> many;
    // Twelve touches with ids 100 to 111; only kMaxTouchesPerEvent of them are passed on, for
    // began and ended alike.
    for (int i = 0; i < 12; ++i) many.push_back({100 + i, static_cast<float>(i), 0});
    view->touchesBegan(many);
    view->touchesEnded(many);

    ASSERT_EQ(recorder->began.size(), 2u);
    EXPECT_FLOAT_EQ(recorder->began[0][0].x, 10);
    EXPECT_FLOAT_EQ(recorder->began[0][0].y, 20);
    EXPECT_EQ(recorder->began[1].size(), static_cast<size_t>(GEEAGLView::kMaxTouchesPerEvent));
    EXPECT_EQ(recorder->ended, 1 + GEEAGLView::kMaxTouchesPerEvent);

    // end alone does not finish the director; the following mainLoop carries out the teardown,
    // after which no instance exists.
    director->end();
    director->mainLoop();
    EXPECT_EQ(ge::Director::getInstanceIfExists(), nullptr);
}

}  // namespace
