#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "events/Touch.h"
#include "integration/RunningEngine.h"
#include "scenegraph/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ge::test {
namespace {

struct Seen {
    char phase;
    Vec2 location;
    unsigned frame;
};

// A node of the running scene over a part of the design area, with a one-by-one
// touch listener that claims the touches landing on it and records what it sees.
struct TouchTarget {
    Node* node = nullptr;
    EventListenerTouchOneByOne* listener = nullptr;
    std::vector<Seen> seen;
    bool claimEverywhere = false;

    void attach(Scene* scene, const Rect& area, int z, bool swallow) {
        node = Node::create();
        node->setContentSize(area.size);
        node->setPosition(area.origin);
        scene->addChild(node, z);
        listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this](Touch* touch, Event*) {
            if (!claimEverywhere && !node->getBoundingBox().containsPoint(touch->getLocation())) return false;
            add('b', touch);
            return true;
        };
        listener->onTouchMoved = [this](Touch* touch, Event*) { add('m', touch); };
        listener->onTouchEnded = [this](Touch* touch, Event*) { add('e', touch); };
        listener->onTouchCancelled = [this](Touch* touch, Event*) { add('c', touch); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    }

    // The phase, where the touch is, and how many frames the director has drawn.
    void add(char phase, Touch* touch) {
        seen.push_back({phase, touch->getLocation(), Director::getInstance()->getTotalFrames()});
    }

    std::string phases() const {
        std::string out;
        for (const Seen& s : seen) out += s.phase;
        return out;
    }
};

class TouchPathTest : public RunningEngine {};

// Where a point of the design area (origin top left, y down) is seen in GL
// coordinates under the default three-dimensional projection: the camera stands at
// height / 1.1566 while the view opens 60 degrees, so the plane of the scene shows
// slightly enlarged about the design area's centre, and touches are mapped to what
// is drawn under the finger.
Vec2 toGL(float x, float y, const Size& design) {
    const float enlargement = 1.1566f / (2.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    const Vec2 centre(design.width / 2, design.height / 2);
    return Vec2(centre.x + (x - centre.x) / enlargement, centre.y + (design.height - y - centre.y) / enlargement);
}

// The device screen is 640 x 1136 pixels at two pixels per point; each policy lays
// the design area differently onto it, so one touch at point (40, 100) of the
// platform view lands at a different place of the design area.
TEST_F(TouchPathTest, PlatformViewTouchReachesTheListenerInDesignCoordinates) {
    const float tall = 1136.0f / 480;
    struct Case {
        const char* name;
        ResolutionPolicy policy;
        float width, height;
        Size design;  // after the policy
        Vec2 inDesign;
    } cases[] = {
        // Scale 2, a 640 x 960 viewport 88 pixels from the top.
        {"show all", ResolutionPolicy::SHOW_ALL, 320, 480, Size(320, 480), Vec2(40, 56)},
        // Each axis on its own: 2 across, 1136 / 480 down.
        {"exact fit", ResolutionPolicy::EXACT_FIT, 320, 480, Size(320, 480), Vec2(40, 200 / tall)},
        // Scale 1136 / 480 both ways; the 1136-pixel-wide viewport starts 248 pixels left of the screen.
        {"no border", ResolutionPolicy::NO_BORDER, 480, 480, Size(480, 480), Vec2((80 + 248) / tall, 200 / tall)},
        // Scale 2; the design height becomes 568.
        {"fixed width", ResolutionPolicy::FIXED_WIDTH, 320, 480, Size(320, 568), Vec2(40, 100)},
        // Scale 1136 / 480; the design width becomes 271, its viewport a little wider than the screen.
        {"fixed height", ResolutionPolicy::FIXED_HEIGHT, 320, 480, Size(271, 480),
         Vec2((80 + (271 * tall - 640) / 2) / tall, 200 / tall)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.width, c.height, c.policy);
        TouchTarget target;
        target.claimEverywhere = true;
        target.attach(scene, Rect(0, 0, director->getWinSize().width, director->getWinSize().height), 0, false);
        tick();

        view->touchesBegan({{7, 40, 100}});
        view->touchesMoved({{7, 41, 101}});
        view->touchesEnded({{7, 41, 101}});
        ASSERT_EQ(target.phases(), "bme");
        EXPECT_FLOAT_EQ(director->getWinSize().width, c.design.width);
        EXPECT_FLOAT_EQ(director->getWinSize().height, c.design.height);
        Vec2 expected = toGL(c.inDesign.x, c.inDesign.y, c.design);
        EXPECT_NEAR(target.seen[0].location.x, expected.x, 0.05f);
        EXPECT_NEAR(target.seen[0].location.y, expected.y, 0.05f);
        // One point right and down on the device moves right and down in the design area.
        EXPECT_GT(target.seen[1].location.x, target.seen[0].location.x);
        EXPECT_LT(target.seen[1].location.y, target.seen[0].location.y);
        TearDown();
    }
}

// A press in the host window goes through the window's responder (the platform
// view), the GL view and the director's dispatcher; the window's mouse mapping is
// exact at the device screen's corners.
TEST_F(TouchPathTest, HostWindowPressReachesTheListener) {
    start(320, 480, ResolutionPolicy::SHOW_ALL);
    TouchTarget target;
    target.claimEverywhere = true;
    target.attach(scene, Rect(0, 0, 320, 480), 0, false);
    tick();

    host::Window* window = host::Window::instance();
    ASSERT_EQ(window->responder(), view);
    host::FitRect place = window->screenPlacement();
    window->handleMouse(host::Window::MouseAction::Press, place.x, place.y);
    window->handleMouse(host::Window::MouseAction::Release, place.x + place.width, place.y + place.height);
    ASSERT_EQ(target.phases(), "be");
    // The screen's top left corner lies in the 88-pixel border above the design area,
    // its bottom right corner in the border below.
    const Size design(320, 480);
    EXPECT_NEAR(target.seen[0].location.x, toGL(0, -44, design).x, 0.05f);
    EXPECT_NEAR(target.seen[0].location.y, toGL(0, -44, design).y, 0.05f);
    EXPECT_NEAR(target.seen[1].location.x, toGL(320, 524, design).x, 0.05f);
    EXPECT_NEAR(target.seen[1].location.y, toGL(320, 524, design).y, 0.05f);
}

// A scripted tap names a point of the scene and is seen there, under every
// resolution policy and the default three-dimensional projection: pressed before
// its frame is drawn and released before the next.
TEST_F(TouchPathTest, ScriptedTapsLandOnTheirScenePointForOneDrawnFrame) {
    const struct {
        const char* name;
        ResolutionPolicy policy;
        float width, height;
    } cases[] = {
        {"show all", ResolutionPolicy::SHOW_ALL, 320, 480},
        {"exact fit", ResolutionPolicy::EXACT_FIT, 320, 568},
        {"no border", ResolutionPolicy::NO_BORDER, 480, 480},
        {"fixed height", ResolutionPolicy::FIXED_HEIGHT, 320, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.width, c.height, c.policy);
        TouchTarget target;
        target.claimEverywhere = true;
        target.attach(scene, Rect(0, 0, director->getWinSize().width, director->getWinSize().height), 0, false);
        tick();

        host::Window* window = host::Window::instance();
        const unsigned start = director->getTotalFrames();
        // Both points lie on the screen under every policy (no border cuts 105 points off each side).
        window->setScriptedTaps({{2, 200, 200}, {2, 150.5f, 12}});
        for (int i = 0; i < 8; ++i) tick();
        ASSERT_EQ(target.phases(), "bebe");
        EXPECT_EQ(window->scriptedTapsLeft(), 0u);
        EXPECT_NEAR(target.seen[0].location.x, 200, 0.05f);
        EXPECT_NEAR(target.seen[0].location.y, 200, 0.05f);
        EXPECT_NEAR(target.seen[2].location.x, 150.5f, 0.05f);
        EXPECT_NEAR(target.seen[2].location.y, 12, 0.05f);
        EXPECT_EQ(target.seen[0].frame - start, 2u) << "pressed once two frames are drawn";
        EXPECT_EQ(target.seen[1].frame - start, 3u) << "released after one frame with the finger down";
        EXPECT_EQ(target.seen[2].frame - start, 3u) << "the second tap of the frame follows the release";
        EXPECT_EQ(target.seen[3].frame - start, 4u);
        TearDown();
    }
}

// The node drawn on top is asked first; a swallowing listener that claims a touch
// keeps it from the node underneath, and a touch it refuses goes on down.
TEST_F(TouchPathTest, SwallowingListenerOnTopStopsTheTouchForTheNodeUnderneath) {
    start(320, 480, ResolutionPolicy::SHOW_ALL);
    TouchTarget below, above;
    below.attach(scene, Rect(0, 0, 320, 480), 0, false);
    above.attach(scene, Rect(0, 0, 160, 480), 1, true);
    tick();

    // Left half: design (40, 56) from the top, on both nodes.
    view->touchesBegan({{1, 40, 100}});
    view->touchesMoved({{1, 60, 120}});
    view->touchesEnded({{1, 60, 120}});
    EXPECT_EQ(above.phases(), "bme");
    EXPECT_EQ(below.phases(), "");

    // Right half: only on the node underneath.
    view->touchesBegan({{2, 240, 100}});
    view->touchesEnded({{2, 240, 100}});
    EXPECT_EQ(above.phases(), "bme");
    ASSERT_EQ(below.phases(), "be");
    EXPECT_NEAR(below.seen[0].location.x, toGL(240, 56, Size(320, 480)).x, 0.05f);
    EXPECT_NEAR(below.seen[0].location.y, toGL(240, 56, Size(320, 480)).y, 0.05f);

    // Without swallowing the node underneath sees the touch as well.
    above.listener->setSwallowTouches(false);
    view->touchesBegan({{3, 40, 100}});
    view->touchesEnded({{3, 40, 100}});
    EXPECT_EQ(above.phases(), "bmebe");
    EXPECT_EQ(below.phases(), "bebe");
}

}  // namespace
}  // namespace ge::test
