/*
 * Drives RunLoop and DisplayLink on the virtual clock, where each refresh of a run moves time by
 * exactly one refresh period, so callback counts and timestamp gaps can be checked exactly. It
 * covers links with different frame intervals, and a link that invalidates itself and adds a new
 * link from inside its callback. It also checks that an exception from a callback ends only the
 * current run, and how RunLoop::refreshPeriod turns a display rate into seconds. Each test that
 * runs the loop first asserts that a GL test context exists.
 */
#include "platform/host/Clock.h"
#include "platform/host/DisplayLink.h"
#include "platform/host/RunLoop.h"
#include "platform/host/Window.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

using ge::host::Clock;
using ge::host::DisplayLink;
using ge::host::RunLoop;

TEST(RunLoopTest, LinksFireEveryFrameIntervalRefreshesOnTheVirtualClock) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    // The exact timestamp gaps below hold only when the clock is virtual.
    ASSERT_TRUE(Clock::isVirtual());
    RunLoop loop;
    std::vector<double> every, everyThird;
    auto a = DisplayLink::create([&](DisplayLink& l) { every.push_back(l.timestamp()); });
    auto b = DisplayLink::create([&](DisplayLink& l) { everyThird.push_back(l.timestamp()); });
    // With interval 3, b fires on every third of the 9 refreshes, so 3 times, with timestamps 3/60
    // = 0.05 s apart, while a fires on all 9, 1/60 s apart.
    b->setFrameInterval(3);
    a->addToRunLoop(loop);
    b->addToRunLoop(loop);
    loop.run(9);
    ASSERT_EQ(every.size(), 9u);
    ASSERT_EQ(everyThird.size(), 3u);
    for (size_t i = 1; i < every.size(); ++i) EXPECT_NEAR(every[i] - every[i - 1], 1.0 / 60, 2e-6);
    EXPECT_NEAR(everyThird[1] - everyThird[0], 3.0 / 60, 2e-6);
    a->invalidate();
    b->invalidate();
    // A count of 0 shows that invalidating each link removes it from the loop.
    EXPECT_EQ(loop.displayLinkCount(), 0u);
}

TEST(RunLoopTest, ALinkInvalidatedFromItsOwnCallbackStopsAndNewLinksStartNextRefresh) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    RunLoop loop;
    int first = 0, second = 0;
    std::shared_ptr<DisplayLink> replacement;
    auto link = DisplayLink::create([&](DisplayLink& l) {
        ++first;
        l.invalidate();
        replacement = DisplayLink::create([&](DisplayLink&) { ++second; });
        replacement->addToRunLoop(loop);
    });
    link->addToRunLoop(loop);
    // The loop's reference is now the only one, so invalidating from inside the callback releases
    // the last reference while that callback is running.
    link.reset();  // the loop holds the only reference
    // Refresh 1 runs only the first callback. The replacement it adds fires on refreshes 2 and 3,
    // which gives second == 2.
    loop.run(3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    replacement->invalidate();
}

TEST(RunLoopTest, AnExceptionEscapingACallbackEndsTheRunInsteadOfTheProcess) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    RunLoop loop;
    int calls = 0;
    auto link = DisplayLink::create([&](DisplayLink&) {
        if (++calls == 3) throw std::bad_alloc();
    });
    link->addToRunLoop(loop);
    // Calls 1 and 2 return and call 3 throws, so the run of 10 ends after 3 calls with failed()
    // and isStopped() both set.
    loop.run(10);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(loop.failed());
    EXPECT_TRUE(loop.isStopped());

    // A new run starts afresh.
    loop.run(2);
    // The link stayed registered through the exception: run(2) calls it twice more, making 5, and
    // clears failed().
    EXPECT_EQ(calls, 5);
    EXPECT_FALSE(loop.failed());
    link->invalidate();
}

TEST(RunLoopTest, VirtualClockMovesExactlyOneRefreshPerTick) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    RunLoop loop;
    uint64_t before = Clock::virtualRefreshes();
    double t0 = Clock::nowSeconds();
    // 60 ticks of 1/60 s each advance the virtual clock by 1.0 s.
    loop.run(60);
    EXPECT_EQ(Clock::virtualRefreshes() - before, 60u);
    EXPECT_NEAR(Clock::nowSeconds() - t0, 1.0, 2e-6);
}

}  // namespace

namespace {

// In a window the loop refreshes at the display's own rate; rates no display has fall back to the phone's 60.
TEST(RunLoopTest, TheRefreshPeriodFollowsTheDisplayRate) {
    const struct {
        int perSecond;
        double period;
    } cases[] = {{60, 1.0 / 60}, {144, 1.0 / 144}, {75, 1.0 / 75}, {50, 1.0 / 50}, {240, 1.0 / 240},
                 {0, 1.0 / 60},  {-1, 1.0 / 60},   {9999, 1.0 / 60}};
    // The rates 0, -1 and 9999 all come back as 1/60.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(RunLoop::refreshPeriod(c.perSecond), c.period) << c.perSecond;
}

TEST(RunLoopTest, TheOffscreenWindowReportsThePhonesRate) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    ASSERT_NE(ge::host::Window::instance(), nullptr);
    EXPECT_EQ(ge::host::Window::instance()->refreshRate(), 60);
}

}  // namespace
