/*
 * Exercises the host window layer against a headless GL context: how the device screen is fitted
 * into the window, how mouse actions and scripted taps become touches sent to a responder, how
 * window changes drive the application delegate, and how command-line options are parsed. A
 * logging Responder stores each touch with a one-letter phase. runFrames drives the window one
 * frame at a time: it pumps events, then reports the frame as presented, and the scripted taps'
 * frame numbers count those frames. All tests share Window::instance(), and each detaches its
 * responder or delegate before it returns.
 */
#include "platform/host/ApplicationMain.h"
#include "platform/host/HostOptions.h"
#include "platform/host/Responder.h"
#include "platform/host/Window.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ge::host::FitRect;
using ge::host::Window;

// The expected rects match scaling by the smaller of the two ratios and centring. For example,
// 640x960 into 320x960 scales by min(0.5, 1) = 0.5 to 320x480, which leaves (960 - 480) / 2 = 240
// rows above. Likewise, 640x1136 into 1000x1136 scales by 1 and leaves (1000 - 640) / 2 = 180
// columns at the left.
TEST(WindowTest, FitKeepsTheAspectAndCentres) {
    struct Case {
        int sw, sh, tw, th;
        FitRect expected;
    };
    const Case cases[] = {
        {640, 1136, 640, 1136, {0, 0, 640, 1136}},     // same size
        {640, 1136, 1000, 1136, {180, 0, 640, 1136}},  // bars left and right
        {640, 960, 320, 960, {0, 240, 320, 480}},      // bars above and below
        {320, 480, 960, 1440, {0, 0, 960, 1440}},      // enlarged
        {640, 1136, 0, 100, {0, 0, 0, 0}},             // nothing to fit into
    };
    for (const auto& c : cases) {
        FitRect r = FitRect::fit(c.sw, c.sh, c.tw, c.th);
        EXPECT_EQ(r.x, c.expected.x) << c.sw << "x" << c.sh << " in " << c.tw << "x" << c.th;
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

// Logs each touch of a call as its own entry, so a call carrying two touches adds two entries and
// two phase letters.
struct Recorder : ge::host::Responder {
    struct Call {
        char phase;
        ge::host::HostTouch touch;
    };
    std::vector<Call> calls;
    void record(char phase, const std::vector<ge::host::HostTouch>& touches) {
        for (const auto& t : touches) calls.push_back({phase, t});
    }
    void touchesBegan(const std::vector<ge::host::HostTouch>& t) override { record('b', t); }
    void touchesMoved(const std::vector<ge::host::HostTouch>& t) override { record('m', t); }
    void touchesEnded(const std::vector<ge::host::HostTouch>& t) override { record('e', t); }
    void touchesCancelled(const std::vector<ge::host::HostTouch>& t) override { record('c', t); }

    // Content points (origin bottom left) map to view points flipped on a 568-point-high screen.
    bool mapsContent = true;
    // With the flip, content (10,20) becomes view (10,548). Returning mapsContent false models a
    // view that cannot map its content yet, and scripted taps wait for such a view.
    bool contentPointToView(float x, float y, float& viewX, float& viewY) const override {
        viewX = x;
        viewY = 568 - y;
        return mapsContent;
    }
    std::string phases() const {
        std::string out;
        for (const Call& c : calls) out += c.phase;
        return out;
    }
};

// Presents count frames, pumping the window's events before each as the run loop does,
// and returns the touch phases seen before each frame, separated by '|'.
std::string runFrames(Window* window, Recorder& recorder, int count) {
    std::string seen;
    for (int i = 0; i < count; ++i) {
        // Only calls added by this frame's pumpEvents are counted. Touches that handleMouse sends
        // directly, between frames, are missing from the returned string and appear only in
        // phases().
        const size_t before = recorder.calls.size();
        window->pumpEvents();
        for (size_t c = before; c < recorder.calls.size(); ++c) seen += recorder.calls[c].phase;
        seen += '|';
        // The frame is reported as presented only after its events have been read, so a touch
        // begun in frame n shows in slot n.
        window->framePresented(nullptr);
    }
    return seen;
}

TEST(WindowTest, LeftButtonPressDragReleaseIsOneTouchInPoints) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    Window* window = Window::instance();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isHeadless());
    Recorder recorder;
    window->setResponder(&recorder);
    FitRect place = window->screenPlacement();
    ASSERT_GT(place.width, 0);
    // The headless window is small: map the device screen's centre and corner.
    int cx = place.x + place.width / 2, cy = place.y + place.height / 2;
    window->handleMouse(Window::MouseAction::Press, cx, cy);
    window->handleMouse(Window::MouseAction::Press, cx, cy);  // no second touch while one is down
    // Dragging to the placement's origin moves the touch to point (0,0). The later far-off drag
    // clamps to that same point, so it logs nothing.
    window->handleMouse(Window::MouseAction::Drag, place.x, place.y);
    window->handleMouse(Window::MouseAction::Drag, -500, -500);  // clamped to the screen's corner: no change
    window->handleMouse(Window::MouseAction::Release, place.x, place.y);
    // This second release finds no touch down, which is why exactly three calls are expected.
    window->handleMouse(Window::MouseAction::Release, place.x, place.y);
    window->setResponder(nullptr);

    ASSERT_EQ(recorder.calls.size(), 3u);
    const auto& screen = window->screen();
    EXPECT_EQ(recorder.calls[0].phase, 'b');
    // The allowed error is one window pixel expressed in points plus a little, because the integer
    // centre pixel can sit up to a pixel away from the exact half.
    EXPECT_NEAR(recorder.calls[0].touch.x, screen.pointWidth() / 2, screen.pointWidth() / place.width + 0.01f);
    EXPECT_NEAR(recorder.calls[0].touch.y, screen.pointHeight() / 2, screen.pointHeight() / place.height + 0.01f);
    EXPECT_EQ(recorder.calls[1].phase, 'm');
    EXPECT_FLOAT_EQ(recorder.calls[1].touch.x, 0.0f);
    EXPECT_FLOAT_EQ(recorder.calls[1].touch.y, 0.0f);
    EXPECT_EQ(recorder.calls[2].phase, 'e');
    // Begin and end carry the same id, which makes them one touch.
    EXPECT_EQ(recorder.calls[0].touch.id, recorder.calls[2].touch.id);
}

TEST(WindowTest, PressOutsideTheScreenIsNoTouchAndFocusLossCancels) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    Window* window = Window::instance();
    Recorder recorder;
    window->setResponder(&recorder);
    // This point lies outside the placement, so no touch begins.
    window->handleMouse(Window::MouseAction::Press, -10, -10);
    EXPECT_TRUE(recorder.calls.empty());
    FitRect place = window->screenPlacement();
    window->handleMouse(Window::MouseAction::Press, place.x + 1, place.y + 1);
    // Cancel ends the touch just begun with 'c', so the release that follows finds nothing down
    // and logs nothing.
    window->handleMouse(Window::MouseAction::Cancel, 0, 0);
    window->handleMouse(Window::MouseAction::Release, place.x + 1, place.y + 1);
    window->setResponder(nullptr);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].phase, 'b');
    EXPECT_EQ(recorder.calls[1].phase, 'c');
}

TEST(WindowTest, AScriptedTapIsDownForOneDrawnFrameAtItsPoint) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    Window* window = Window::instance();
    Recorder recorder;
    window->setResponder(&recorder);
    // Two taps share frame 3, and the first frame-4 tap lies off the screen.
    window->setScriptedTaps({{1, 10, 20}, {3, 30, 40}, {3, 50, 60}, {4, 900, 10}, {4, 70, 80}});
    EXPECT_EQ(window->scriptedTapsLeft(), 5u);
    // Frame:                          0  1   2  3   4    5   6   7
    EXPECT_EQ(runFrames(window, recorder, 8), "|b|e|b|eb|eb|e||");
    EXPECT_EQ(window->scriptedTapsLeft(), 0u);
    window->setResponder(nullptr);

    // A tap does not begin while another is down. The second frame-3 tap begins in frame 4 as the
    // first one ends. The off-screen tap is dropped, so the (70,80) tap begins in frame 5, giving
    // four begin/end pairs.
    ASSERT_EQ(recorder.phases(), "bebebebe") << "the tap outside the screen is skipped";
    // Each y is 568 minus the content y, as contentPointToView maps it; for example, 20 becomes
    // 548.
    const float expected[][2] = {{10, 548}, {30, 528}, {50, 508}, {70, 488}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(recorder.calls[2 * i].touch.x, expected[i][0]);
        EXPECT_FLOAT_EQ(recorder.calls[2 * i].touch.y, expected[i][1]);
        EXPECT_EQ(recorder.calls[2 * i].touch.id, recorder.calls[2 * i + 1].touch.id);
        EXPECT_FLOAT_EQ(recorder.calls[2 * i + 1].touch.x, expected[i][0]);
    }
}

TEST(WindowTest, AHeldScriptedTapStaysDownForItsHoldAndTheNextWaitsForItsRelease) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    Window* window = Window::instance();
    Recorder recorder;
    window->setResponder(&recorder);
    // Held 3 frames from frame 1; the tap of frame 2 comes while it is down.
    window->setScriptedTaps({{1, 10, 20, 3}, {2, 30, 40, 2}, {8, 50, 60, 1}});
    // Frame:                          0  1  2  3  4   5  6  7  8   9
    EXPECT_EQ(runFrames(window, recorder, 10), "|b|||eb||e||b|e|");
    // The first tap begins in frame 1 and stays down for frames 1 to 3, then ends in frame 4. The
    // frame-2 tap begins in that same frame 4, is held for 2 frames and ends in frame 6. The
    // frame-8 tap, held for 1 frame, ends in frame 9, which leaves none.
    EXPECT_EQ(window->scriptedTapsLeft(), 0u);
    window->setResponder(nullptr);
}

TEST(WindowTest, AScriptedTapWaitsForAHeldMouseButtonAndForAViewThatKnowsItsContent) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    Window* window = Window::instance();
    Recorder recorder;
    recorder.mapsContent = false;
    window->setResponder(&recorder);
    window->setScriptedTaps({{0, 10, 20}});
    // While the view cannot map content, the frame-0 tap stays queued through both frames.
    EXPECT_EQ(runFrames(window, recorder, 2), "||");
    recorder.mapsContent = true;

    FitRect place = window->screenPlacement();
    // The press's begin is logged by handleMouse itself, outside the frames. While that touch is
    // down, the scripted tap keeps waiting.
    window->handleMouse(Window::MouseAction::Press, place.x + 1, place.y + 1);
    EXPECT_EQ(runFrames(window, recorder, 2), "||") << "the mouse's touch is down";
    window->handleMouse(Window::MouseAction::Release, place.x + 1, place.y + 1);
    // After the release, the waiting tap begins in the next frame and ends one frame later.
    EXPECT_EQ(runFrames(window, recorder, 3), "b|e||");

    // A tap whose finger was lifted by a focus loss is not released again, and the
    // mouse's next touch is left alone.
    window->setScriptedTaps({{0, 10, 20}});
    EXPECT_EQ(runFrames(window, recorder, 1), "b|");
    // Focus loss cancels the scripted tap's touch, which is logged as 'c'.
    window->handleWindowChange(Window::WindowChange::FocusLost);
    window->handleMouse(Window::MouseAction::Press, place.x + 1, place.y + 1);
    // The cancelled tap gets no end in later frames, and the mouse touch begun just before is not
    // ended by them either.
    EXPECT_EQ(runFrames(window, recorder, 2), "||");
    window->handleMouse(Window::MouseAction::Release, place.x + 1, place.y + 1);
    window->handleWindowChange(Window::WindowChange::FocusGained);
    EXPECT_EQ(window->scriptedTapsLeft(), 0u);
    window->setResponder(nullptr);
    // The phases read: mouse begin/end, scripted begin/end, scripted begin then cancel, and mouse
    // begin/end.
    EXPECT_EQ(recorder.phases(), "bebebcbe");
}

TEST(WindowTest, MinimisingOrLosingTheFocusSendsTheApplicationToTheBackgroundOnce) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    struct Lifecycle : ge::host::ApplicationDelegate {
        bool didFinishLaunching(const ge::host::HostOptions&) override { return true; }
        void willResignActive() override { calls += "resign "; }
        void didEnterBackground() override { calls += "background "; }
        void willEnterForeground() override { calls += "foreground "; }
        void didBecomeActive() override { calls += "active "; }
        std::string calls;
    } app;
    Window* window = Window::instance();
    window->setApplicationDelegate(&app);
    ASSERT_TRUE(window->isApplicationActive());
    const struct {
        Window::WindowChange change;
        const char* calls;
        bool active;
    } steps[] = {
        {Window::WindowChange::Minimized, "resign background ", false},
        {Window::WindowChange::FocusLost, "", false},
        {Window::WindowChange::Restored, "", false},
        {Window::WindowChange::FocusGained, "foreground active ", true},
        {Window::WindowChange::FocusGained, "", true},
        {Window::WindowChange::FocusLost, "resign background ", false},
        {Window::WindowChange::FocusGained, "foreground active ", true},
        {Window::WindowChange::Restored, "", true},
    };
    // The application goes to the background on Minimized, or on FocusLost while active. It
    // returns only on FocusGained. Restored, a repeated FocusGained, or a FocusLost while already
    // in the background adds nothing, so each transition is sent once.
    for (const auto& step : steps) {
        app.calls.clear();
        window->handleWindowChange(step.change);
        EXPECT_EQ(app.calls, step.calls) << static_cast<int>(step.change);
        EXPECT_EQ(window->isApplicationActive(), step.active);
    }
    window->setApplicationDelegate(nullptr);
}

TEST(HostOptionsTest, ParsesRunOptions) {
    ge::host::HostOptions o;
    std::string error;
    const char* args[] = {"velloria", "--headless", "--screen", "320x480", "--seconds", "2.5", "--screenshot", "a.png"};
    // The count of 8 covers the program name and seven arguments. No scale is given, so
    // contentScale stays 1.0.
    ASSERT_TRUE(o.parse(8, args, error)) << error;
    EXPECT_EQ(o.mode, ge::host::HostOptions::Mode::Headless);
    EXPECT_EQ(o.screenWidth, 320);
    EXPECT_EQ(o.screenHeight, 480);
    EXPECT_FLOAT_EQ(o.contentScale, 1.0f);
    EXPECT_DOUBLE_EQ(o.headlessSeconds, 2.5);
    EXPECT_EQ(o.screenshotPath, "a.png");

    // The first pair fails because --screen has no value after it. The second fails because the
    // option is unknown.
    const char* bad[][2] = {{"velloria", "--screen"}, {"velloria", "--bogus"}};
    for (auto& b : bad) {
        ge::host::HostOptions other;
        EXPECT_FALSE(other.parse(2, b, error)) << b[1];
    }
    const char* badSize[] = {"velloria", "--screen", "640x0"};
    // The object that parsed successfully still rejects a zero screen height, and below, a
    // negative number of seconds.
    EXPECT_FALSE(o.parse(3, badSize, error));
    const char* badSeconds[] = {"velloria", "--seconds", "-1"};
    EXPECT_FALSE(o.parse(3, badSeconds, error));
}

}  // namespace
