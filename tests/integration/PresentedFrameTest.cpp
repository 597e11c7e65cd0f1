#include "integration/RunningEngine.h"
#include "platform/host/DrawableLayer.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class PresentedFrameTest : public RunningEngine {};

// Each refresh of the run loop draws one frame of the director and presents it
// through the platform view: an empty scene shows the device screen opaque black.
TEST_F(PresentedFrameTest, EachRefreshPresentsAnOpaqueFrameOfTheWholeScreen) {
    start(320, 480, ResolutionPolicy::SHOW_ALL);
    host::DrawableLayer* layer = view->layer();
    uint64_t presents = layer->presentCount();
    unsigned int frames = director->getTotalFrames();
    tick();
    tick();
    EXPECT_EQ(director->getTotalFrames(), frames + 2);
    EXPECT_EQ(layer->presentCount(), presents + 2);
    ASSERT_EQ(layer->presentedWidth(), 640);
    ASSERT_EQ(layer->presentedHeight(), 1136);
    const auto& frame = layer->presentedFrame();
    ASSERT_EQ(frame.size(), 640u * 1136u * 4u);
    for (size_t i = 0; i < frame.size(); i += 4) {
        ASSERT_EQ(frame[i], 0) << i;
        ASSERT_EQ(frame[i + 1], 0) << i;
        ASSERT_EQ(frame[i + 2], 0) << i;
        ASSERT_EQ(frame[i + 3], 255) << i;
    }
}

}  // namespace
}  // namespace ge::test
