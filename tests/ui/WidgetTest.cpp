/*
 * Drives ui::Widget through real touch sequences sent to the GL view, then checks the events each
 * widget logs, whether it swallowed the touch, and its highlight state. recordingWidget logs touch
 * phases as their enum values and clicks as 100 into the shared events vector. touchesBehind, kept
 * by the fixture, shows whether a touch fell through to the listener behind everything. The later
 * tests cover percent sizing against a parent, flipping under scale, cloning, and the next-focus
 * callback.
 */
#include "events/EventListenerTouchOneByOne.h"
#include "scenegraph/DirectorFixture.h"
#include "ui/Layout.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge::ui {
namespace {

using Type = Widget::TouchEventType;

// Touches enter through the GL view in window coordinates (y down) and reach the widgets
// through the director's event dispatcher; a listener behind everything counts the touches
// that were not swallowed.
class WidgetTest : public test::DirectorFixture {
  protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        scene = Scene::create();
        // A fresh scene per test; tests add their widgets to it before show() runs it, so the
        // touch listeners are live only after show().
        countTouchesBehind();
    }

    // A touch-enabled 100 x 40 widget centred at (x, y) in world points that logs its events.
    Widget* recordingWidget(float x, float y) {
        Widget* widget = Widget::create();
        // Without this the widget would size itself from its content and ignore the 100 x 40 set
        // next. With it, a widget at (160, 240) covers x 110 to 210 and y 220 to 260.
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(100, 40));
        widget->setPosition(Vec2(x, y));
        widget->setTouchEnabled(true);
        widget->addTouchEventListener([this](Ref*, Type type) { events.push_back(static_cast<int>(type)); });
        // 100 lies outside the touch-type values, so one vector keeps the relative order of phase
        // events and the click.
        widget->addClickEventListener([this](Ref*) { events.push_back(100); });
        return widget;
    }

    void show() { runScene(scene); }
    void begin(const Vec2& at) { send(&GLView::handleTouchesBegin, at); }
    void move(const Vec2& at) { send(&GLView::handleTouchesMove, at); }
    void end(const Vec2& at) { send(&GLView::handleTouchesEnd, at); }
    void cancel(const Vec2& at) { send(&GLView::handleTouchesCancel, at); }
    // Every helper sends a single touch with the same id 3, so begin, move and end form one
    // continuous touch.
    void send(void (GLView::*handler)(int, intptr_t[], float[], float[]), const Vec2& world) {
        intptr_t id = 3;
        // World y grows upward and window y downward from 480. World (200, 250) becomes window
        // (200, 230).
        float x = world.x, y = 480 - world.y;
        (director->getOpenGLView()->*handler)(1, &id, &x, &y);
    }

    Scene* scene = nullptr;
    // Touch phases as integers in arrival order: 0 began, 1 moved, 2 ended, 3 cancelled, as the
    // expectations read them.
    std::vector<int> events;
};

TEST_F(WidgetTest, TapInsideSendsBeganEndedThenClickAndSwallowsTheTouch) {
    Widget* widget = recordingWidget(160, 240);
    scene->addChild(widget);
    show();

    // (200, 250) lies inside the 110..210 by 220..260 area, so the widget takes the touch and
    // highlights at once.
    begin(Vec2(200, 250));
    EXPECT_TRUE(widget->isHighlighted());
    EXPECT_EQ(widget->getBrightStyle(), Widget::BrightStyle::HIGHLIGHT);
    end(Vec2(200, 250));
    EXPECT_FALSE(widget->isHighlighted());
    EXPECT_EQ(events, (std::vector<int>{0, 2, 100}));
    EXPECT_EQ(touchesBehind, 0);
}

TEST_F(WidgetTest, LeavingTheWidgetBeforeReleaseCancelsWithoutClick) {
    Widget* widget = recordingWidget(160, 240);
    scene->addChild(widget);
    show();

    begin(Vec2(160, 240));
    // (300, 400) is far outside, so the move drops the highlight. The release then ends as
    // cancelled instead of ended, and no click follows.
    move(Vec2(300, 400));
    EXPECT_FALSE(widget->isHighlighted());
    end(Vec2(300, 400));
    EXPECT_EQ(events, (std::vector<int>{0, 1, 3}));

    events.clear();
    begin(Vec2(160, 240));
    // A cancel straight after began gives cancelled alone, with no moved.
    cancel(Vec2(160, 240));
    EXPECT_EQ(events, (std::vector<int>{0, 3}));
}

struct RefusalCase {
    const char* name;
    void (*prepare)(Widget* widget, Node* holder, Widget* ancestor);
    // Whether the widget should take the tap. A refused tap reaches the listener behind instead,
    // so exactly one of the two sees it.
    bool taken;
};

TEST_F(WidgetTest, RefusesTouchesByVisibilityEnabledFlagsAndHitTest) {
    // widget <- holder (plain node) <- ancestor (widget) <- scene
    const RefusalCase cases[] = {
        {"plain", [](Widget*, Node*, Widget*) {}, true},
        {"invisible", [](Widget* w, Node*, Widget*) { w->setVisible(false); }, false},
        {"disabled", [](Widget* w, Node*, Widget*) { w->setEnabled(false); }, false},
        {"invisible plain ancestor", [](Widget*, Node* h, Widget*) { h->setVisible(false); }, false},
        {"invisible widget ancestor", [](Widget*, Node*, Widget* a) { a->setVisible(false); }, false},
        // The ancestor search skips a plain node's parent: the grandparent widget is not read.
        {"disabled widget behind a plain node", [](Widget*, Node*, Widget* a) { a->setEnabled(false); }, true},
        {"touch outside", [](Widget* w, Node*, Widget*) { w->setPosition(Vec2(10, 10)); }, false},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        touchesBehind = 0;
        // Each case builds a new scene and a new chain, so the flags one case sets never leak into
        // the next.
        scene = Scene::create();
        Widget* ancestor = Widget::create();
        Node* holder = Node::create();
        Widget* widget = recordingWidget(160, 240);
        scene->addChild(ancestor);
        ancestor->addChild(holder);
        holder->addChild(widget);
        c.prepare(widget, holder, ancestor);
        show();

        begin(Vec2(160, 240));
        end(Vec2(160, 240));
        EXPECT_EQ(!events.empty(), c.taken);
        // Taken touches are swallowed, so the listener behind counts 0 when taken and 1 when
        // refused.
        EXPECT_EQ(touchesBehind, c.taken ? 0 : 1);
    }
}

TEST_F(WidgetTest, DisabledWidgetParentRefusesTheTouch) {
    Widget* parent = Widget::create();
    Widget* widget = recordingWidget(160, 240);
    parent->addChild(widget);
    scene->addChild(parent);
    // Here the disabled widget is the direct parent, unlike the case above where a plain node
    // stands between them. Only this direct case refuses the touch.
    parent->setEnabled(false);
    show();
    begin(Vec2(160, 240));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(touchesBehind, 1);
    end(Vec2(160, 240));
}

TEST_F(WidgetTest, ClippingLayoutRefusesTouchesOutsideItsArea) {
    Layout* layout = Layout::create();
    layout->setContentSize(Size(100, 100));
    layout->setPosition(Vec2(100, 100));
    layout->setClippingEnabled(true);
    // The widget reaches from x = 150 to 250 in the world; the layout ends at 200.
    Widget* widget = recordingWidget(100, 50);
    layout->addChild(widget);
    scene->addChild(layout);
    show();

    // x = 230 is inside the widget (150..250) but past the layout's right edge at 200, so clipping
    // refuses it.
    begin(Vec2(230, 150));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(widget->isAffectedByClipping());
    EXPECT_EQ(touchesBehind, 1);
    end(Vec2(230, 150));

    // x = 180 lies inside both the widget and the layout, so the touch begins (0).
    begin(Vec2(180, 150));
    EXPECT_EQ(events, (std::vector<int>{0}));
    end(Vec2(180, 150));
}

TEST_F(WidgetTest, TouchPhasesTravelToEveryWidgetAncestor) {
    struct Interceptor : Widget {
        static Interceptor* create() {
            auto* made = new Interceptor();
            made->init();
            made->autorelease();
            return made;
        }
        // Logs each phase a descendant reports, then defers to the base handler so the phase can
        // go on upward.
        void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override {
            seen.push_back(static_cast<int>(event));
            Widget::interceptTouchEvent(event, sender, touch);
        }
        std::vector<int> seen;
    };
    Interceptor* top = Interceptor::create();
    Widget* middle = Widget::create();
    Widget* widget = recordingWidget(160, 240);
    top->addChild(middle);
    middle->addChild(widget);
    scene->addChild(top);
    show();

    begin(Vec2(160, 240));
    move(Vec2(161, 240));
    end(Vec2(161, 240));
    // The phases from the grandchild reach top through the middle widget, one entry per phase.
    EXPECT_EQ(top->seen, (std::vector<int>{0, 1, 2}));

    top->seen.clear();
    // With propagation off, the widget's phases stop at the widget and no ancestor sees them.
    widget->setPropagateTouchEvents(false);
    begin(Vec2(160, 240));
    end(Vec2(160, 240));
    EXPECT_TRUE(top->seen.empty());
}

TEST_F(WidgetTest, ACallbackReleasingTheWidgetDoesNotEndTheDelivery) {
    Widget* widget = recordingWidget(160, 240);
    scene->addChild(widget);
    show();
    // This listener takes the place of the one recordingWidget added. If both ran, each phase
    // would be logged twice.
    widget->addTouchEventListener([this](Ref* sender, Type type) {
        events.push_back(static_cast<int>(type));
        if (type == Type::ENDED) static_cast<Widget*>(sender)->removeFromParent();
    });
    begin(Vec2(160, 240));
    end(Vec2(160, 240));
    // The click (100) still arrives after the ENDED callback has taken the widget out of its
    // parent.
    EXPECT_EQ(events, (std::vector<int>{0, 2, 100}));
}

TEST_F(WidgetTest, PercentSizeAndPositionFollowTheParentWhileRunning) {
    Node* parent = Node::create();
    parent->setContentSize(Size(200, 0));
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    parent->addChild(widget);
    scene->addChild(parent);
    show();
    widget->setContentSize(Size(100, 50));
    // Width 100 of a 200-wide parent gives 0.5. The parent's zero height yields a height percent
    // of 0.
    EXPECT_EQ(widget->getSizePercent(), Vec2(0.5f, 0));

    Widget* holder = Widget::create();
    holder->ignoreContentAdaptWithSize(false);
    holder->setContentSize(Size(400, 200));
    Widget* inner = Widget::create();
    inner->ignoreContentAdaptWithSize(false);
    inner->setSizeType(Widget::SizeType::PERCENT);
    inner->setPositionType(Widget::PositionType::PERCENT);
    inner->setSizePercent(Vec2(0.25f, 0.5f));
    inner->setPositionPercent(Vec2(0.5f, 0.1f));
    holder->addChild(inner);
    scene->addChild(holder);
    // 0.25 x 400 = 100 and 0.5 x 200 = 100. The position is 0.5 x 400 = 200 and 0.1 x 200 = 20.
    EXPECT_EQ(inner->getContentSize(), Size(100, 100));
    EXPECT_EQ(inner->getPosition(), Vec2(200, 20));
    // Resizing the holder redoes the percent layout at once: 0.25 x 800 = 200, 0.5 x 100 = 50,
    // then 400 and 10.
    holder->setContentSize(Size(800, 100));
    EXPECT_EQ(inner->getContentSize(), Size(200, 50));
    EXPECT_EQ(inner->getPosition(), Vec2(400, 10));
}

TEST_F(WidgetTest, FlippingKeepsTheVisibleScale) {
    Widget* widget = Widget::create();
    widget->setScaleX(2);
    widget->setFlippedX(true);
    // The flip stays out of the reported scale and shows only in the transform's a = -2. A later
    // setScaleX(3) keeps the flip.
    EXPECT_EQ(widget->getScaleX(), 2);
    EXPECT_EQ(widget->getNodeToParentAffineTransform().a, -2);
    widget->setScaleX(3);
    EXPECT_EQ(widget->getNodeToParentAffineTransform().a, -3);
    widget->setFlippedX(false);
    EXPECT_EQ(widget->getNodeToParentAffineTransform().a, 3);
}

TEST_F(WidgetTest, CloneCopiesWidgetChildrenAndLayoutParametersAsNewObjects) {
    Widget* model = Widget::create();
    model->setName("model");
    model->setTag(7);
    model->setTouchEnabled(true);
    auto* parameter = LinearLayoutParameter::create();
    parameter->setMargin(Margin(1, 2, 3, 4));
    parameter->setGravity(LinearLayoutParameter::LinearGravity::RIGHT);
    model->setLayoutParameter(parameter);
    Widget* first = Widget::create();
    first->setName("first");
    model->addChild(first);
    // This plain Node is no widget, so clone leaves it out and the copy has two children, not
    // three.
    model->addChild(Node::create());
    Widget* second = Widget::create();
    second->setName("second");
    model->addChild(second);

    Widget* copy = model->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "model");
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_TRUE(copy->isTouchEnabled());
    ASSERT_EQ(copy->getChildrenCount(), 2);
    EXPECT_EQ(copy->getChildren().at(0)->getName(), "first");
    EXPECT_EQ(copy->getChildren().at(1)->getName(), "second");
    // The copy's children are new objects, not the model's.
    EXPECT_NE(copy->getChildren().at(0), first);
    auto* copied = dynamic_cast<LinearLayoutParameter*>(copy->getLayoutParameter());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, parameter);
    EXPECT_EQ(copied->getMargin(), Margin(1, 2, 3, 4));
    EXPECT_EQ(copied->getGravity(), LinearLayoutParameter::LinearGravity::RIGHT);
}

TEST_F(WidgetTest, NextFocusCallbackIsAskedTwiceAndItsAnswerGetsTheFocus) {
    Widget* widget = Widget::create();
    Widget* target = Widget::create();
    int asked = 0;
    widget->onNextFocusedWidget = [&](Widget::FocusDirection) {
        ++asked;
        return target;
    };
    widget->setFocused(true);
    EXPECT_EQ(widget->findNextFocusedWidget(Widget::FocusDirection::RIGHT, widget), target);
    // The callback is asked twice within one findNextFocusedWidget call. Its answer takes the
    // focus from widget.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(target->isFocused());
    EXPECT_FALSE(widget->isFocused());
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), target);
}

}  // namespace
}  // namespace ge::ui
