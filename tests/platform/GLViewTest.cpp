/*
 * Tests the platform-independent geometry and touch handling of the GL view. FrameView stubs the
 * platform hooks so that frame size, design resolution and policy can be set directly, and the
 * tests check the resulting scales, viewport, visible area and design size. RecordingView captures
 * each touch event the view would dispatch, and the touch helper feeds the begin, move, end and
 * cancel handlers, so slot assignment, unit conversion and the fifteen-finger limit can be
 * checked.
 */
#include "platform/GLView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ge::ResolutionPolicy;

// The platform-independent part of the GL view, on a frame of a given size.
class FrameView : public ge::GLView {
  public:
    // No-op overrides of the platform hooks, so the view can be built without a window or context.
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
    // SHOW_ALL uses the smaller scale, 960 / 568 = 1.690, so the viewport is 320 * 1.690 = 540.845
    // wide, centred at (640 - 540.845) / 2 = 49.577. NO_BORDER uses the larger, 2, so the viewport
    // is 1136 high at (960 - 1136) / 2 = -88. FIXED_HEIGHT scales by 1136 / 480 = 2.367 and the
    // design width becomes 640 / 2.367 = 270.4, rounded up to 271. FIXED_WIDTH keeps scale 2 and
    // sets the design height to 960 / 2 = 480.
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
        // A new view per case, so no earlier frame or policy carries over.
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
    // The frame shows 960 / 2 = 480 of the 568 design units in height, centred at (568 - 480) / 2
    // = 44.
    EXPECT_FLOAT_EQ(view.getVisibleSize().height, 480);
    EXPECT_FLOAT_EQ(view.getVisibleOrigin().x, 0);
    EXPECT_FLOAT_EQ(view.getVisibleOrigin().y, 44);

    view.setDesignResolutionSize(320, 568, ResolutionPolicy::SHOW_ALL);
    // SHOW_ALL keeps the whole design visible.
    EXPECT_FLOAT_EQ(view.getVisibleSize().height, 568);
    EXPECT_FLOAT_EQ(view.getVisibleOrigin().y, 0);
    EXPECT_FLOAT_EQ(view.getVisibleRect().size.width, 320);
}

TEST(GLViewTest, ZeroSizesChangeNothingAndFrameSizeResetsTheDesign) {
    FrameView view;
    // With no frame set the design call changes nothing, so the scale stays at 1.
    view.setDesignResolutionSize(320, 480, ResolutionPolicy::EXACT_FIT);  // no frame yet: scales stay
    EXPECT_FLOAT_EQ(view.getScaleX(), 1);
    view.setFrameSize(640, 960);
    // Setting the frame resets the design size to the frame size.
    EXPECT_FLOAT_EQ(view.getDesignResolutionSize().width, 640);
    view.setDesignResolutionSize(320, 480, ResolutionPolicy::EXACT_FIT);
    // A zero side rejects the whole call: the policy and the scale 640 / 320 = 2 remain.
    view.setDesignResolutionSize(0, 480, ResolutionPolicy::SHOW_ALL);  // ignored
    EXPECT_EQ(view.getResolutionPolicy(), ResolutionPolicy::EXACT_FIT);
    EXPECT_FLOAT_EQ(view.getScaleX(), 2);
    view.setFrameSize(320, 480);
    EXPECT_FLOAT_EQ(view.getDesignResolutionSize().width, 320);
}

TEST(GLViewTest, ContextAttributesAreProcessWide) {
    // The attributes are process-wide, so the test restores them at the end to leave other tests
    // unaffected.
    ge::GLContextAttrs before = ge::GLView::getGLContextAttrs();
    EXPECT_EQ(before.redBits, 5);
    EXPECT_EQ(before.depthBits, 16);
    ge::GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
    EXPECT_EQ(ge::GLView::getGLContextAttrs().stencilBits, 8);
    ge::GLView::setGLContextAttrs(before);
}

}  // namespace

#include "events/EventTouch.h"
#include "events/Touch.h"

namespace {

// Records what the view would hand to the event dispatcher.
class RecordingView : public FrameView {
  public:
    struct Delivered {
        ge::EventTouch::EventCode code;
        std::vector<int> slots;
        std::vector<ge::Vec2> points;
    };
    std::vector<Delivered> events;

  protected:
    // Copies the code, ids and view locations out of the event, keeping nothing that refers to the
    // event itself.
    void dispatchTouchEvent(ge::EventTouch* event) override {
        Delivered d{event->getEventCode(), {}, {}};
        for (ge::Touch* t : event->getTouches()) {
            d.slots.push_back(t->getId());
            d.points.push_back(t->getLocationInView());
        }
        events.push_back(d);
    }
};

using Code = ge::EventTouch::EventCode;

void touch(RecordingView& view, char phase, std::vector<intptr_t> ids, float x = 0, float y = 0) {
    // Every finger in a call gets the same position.
    std::vector<float> xs(ids.size(), x), ys(ids.size(), y);
    int n = static_cast<int>(ids.size());
    switch (phase) {
        case 'b':
            view.handleTouchesBegin(n, ids.data(), xs.data(), ys.data());
            break;
        case 'm':
            view.handleTouchesMove(n, ids.data(), xs.data(), ys.data());
            break;
        case 'e':
            view.handleTouchesEnd(n, ids.data(), xs.data(), ys.data());
            break;
        // Any other phase letter cancels.
        default:
            view.handleTouchesCancel(n, ids.data(), xs.data(), ys.data());
            break;
    }
}

TEST(GLViewTouchTest, SlotsAreTheLowestFreeAndPositionsAreInDesignUnits) {
    RecordingView view;
    view.setFrameSize(640, 1136);
    view.setDesignResolutionSize(320, 568, ResolutionPolicy::EXACT_FIT);

    // EXACT_FIT scales by 2, so (100, 200) arrives as (50, 100) in design units.
    touch(view, 'b', {101, 102}, 100, 200);
    touch(view, 'e', {101}, 100, 200);
    // Slot 0 is free again after the end, so 103 takes it.
    touch(view, 'b', {103}, 10, 10);
    touch(view, 'b', {102, 103});  // already known: nothing to deliver
    touch(view, 'm', {999});       // never began: nothing
    touch(view, 'c', {102, 103}, 4, 6);

    ASSERT_EQ(view.events.size(), 4u);
    EXPECT_EQ(view.events[0].code, Code::BEGAN);
    EXPECT_EQ(view.events[0].slots, (std::vector<int>{0, 1}));
    EXPECT_FLOAT_EQ(view.events[0].points[0].x, 50);
    EXPECT_FLOAT_EQ(view.events[0].points[0].y, 100);
    EXPECT_EQ(view.events[1].code, Code::ENDED);
    EXPECT_EQ(view.events[1].slots, (std::vector<int>{0}));
    EXPECT_EQ(view.events[2].slots, (std::vector<int>{0})) << "the freed slot is reused";
    EXPECT_EQ(view.events[3].code, Code::CANCELLED);
    // Slots come in the order the ids were passed: 102 holds slot 1 and 103 slot 0; y is 6 / 2 =
    // 3.
    EXPECT_EQ(view.events[3].slots, (std::vector<int>{1, 0}));
    EXPECT_FLOAT_EQ(view.events[3].points[1].y, 3);
}

TEST(GLViewTouchTest, TheSixteenthFingerIsNeverDelivered) {
    RecordingView view;
    view.setFrameSize(320, 480);
    std::vector<intptr_t> fifteen;
    for (intptr_t id = 1; id <= 15; ++id) fifteen.push_back(id);
    // Fifteen fingers fill slots 0 to 14 in a single began event.
    touch(view, 'b', fifteen);
    touch(view, 'b', {16});
    touch(view, 'm', {16});
    // With every slot taken, 16 is never registered, so its move and end produce no event.
    touch(view, 'e', {16});
    ASSERT_EQ(view.events.size(), 1u);
    EXPECT_EQ(view.events[0].slots.size(), 15u);
    EXPECT_EQ(view.events[0].slots.back(), 14);

    // Once one lifts, a new finger gets its slot; the sixteenth stays unknown.
    touch(view, 'e', {7});
    // 7 held slot 6, so 17 gets it: the events are the first began, the end of 7 and this began.
    touch(view, 'b', {17});
    ASSERT_EQ(view.events.size(), 3u);
    EXPECT_EQ(view.events[2].slots, (std::vector<int>{6}));
    fifteen[6] = 17;
    // All fifteen current fingers, including 17, end together in one event.
    touch(view, 'e', fifteen);
    EXPECT_EQ(view.events.back().slots.size(), 15u);
}

TEST(GLViewTouchTest, AListenerThatRetainsAnEndedTouchKeepsIt) {
    class Keeper : public RecordingView {
      public:
        ge::Touch* kept = nullptr;

      protected:
        // Keeps the first touch of the ended event by retaining it; no event is recorded.
        void dispatchTouchEvent(ge::EventTouch* event) override {
            if (event->getEventCode() == Code::ENDED) {
                kept = event->getTouches()[0];
                kept->retain();
            }
        }
    } view;
    view.setFrameSize(320, 480);
    touch(view, 'b', {1}, 5, 5);
    touch(view, 'e', {1}, 7, 9);
    ASSERT_NE(view.kept, nullptr);
    // A count of 1 shows the view has dropped its own reference and only the retain above remains.
    EXPECT_EQ(view.kept->getReferenceCount(), 1u);
    EXPECT_FLOAT_EQ(view.kept->getLocationInView().y, 9);
    // The end position becomes the current location, while the start location stays at the begin
    // position.
    EXPECT_FLOAT_EQ(view.kept->getStartLocationInView().x, 5);
    view.kept->release();
}

}  // namespace
