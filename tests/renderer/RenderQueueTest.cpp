/*
 * Checks RenderQueue without any GL context. Commands added with push_back are filed into
 * sub-queues by the sign of their global order, or into an opaque or a transparent 3D list when
 * initialised with 8 as their last argument. sort then orders each sub-queue by global order and
 * keeps push order among equal values. Commands live in contiguous storage or as separate locals,
 * and the tests compare the queued pointers directly.
 */
#include "foundation/Mat4.h"
#include "renderer/CustomCommand.h"
#include "renderer/RenderQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// Many commands share few global orders, enough for an unstable sort to reorder them.
TEST(RenderQueueTest, SortsByGlobalOrderAndKeepsArrivalOrderWithinOne) {
    // The orders repeat every six commands as +1, -2, +3, -1, +2, -3. Each value is therefore
    // shared by ten commands, and each sign by thirty, with none at zero.
    std::vector<ge::CustomCommand> commands(60);
    ge::RenderQueue queue;
    for (size_t i = 0; i < commands.size(); ++i) {
        float z = static_cast<float>(static_cast<int>(i % 3) + 1) * (i % 2 ? -1.0f : 1.0f);
        commands[i].init(z, ge::Mat4::IDENTITY, 0);
        queue.push_back(&commands[i]);
    }
    queue.sort();
    for (auto group : {ge::RenderQueue::GLOBALZ_NEG, ge::RenderQueue::GLOBALZ_POS}) {
        const auto& list = queue.getSubQueue(group);
        // Exactly half of the 60 orders are negative, so each signed sub-queue must hold 30
        // commands.
        ASSERT_EQ(list.size(), 30u);
        for (size_t i = 1; i < list.size(); ++i) {
            const ge::RenderCommand* a = list[i - 1];
            const ge::RenderCommand* b = list[i];
            ASSERT_LE(a->getGlobalOrder(), b->getGlobalOrder());
            if (a->getGlobalOrder() == b->getGlobalOrder()) {
                // Between two neighbours with equal orders, a lower address means a lower index,
                // and so an earlier push.
                EXPECT_LT(a, b) << "equal global orders left their scene-graph order";
            }
        }
    }
}

// Commands are pushed out of order, yet each sub-queue is expected to hold exactly its one
// command, and clear must empty them all.
TEST(RenderQueueTest, FilesCommandsByOrderAndDimension) {
    ge::CustomCommand negative, zero, positive, opaque3D, transparent3D;
    negative.init(-1, ge::Mat4::IDENTITY, 0);
    zero.init(0, ge::Mat4::IDENTITY, 0);
    positive.init(2, ge::Mat4::IDENTITY, 0);
    opaque3D.init(0, ge::Mat4::IDENTITY, 8);
    // transparent3D is left at its default and is still expected in TRANSPARENT_3D.
    opaque3D.setTransparent(false);
    transparent3D.init(0, ge::Mat4::IDENTITY, 8);
    ge::RenderQueue queue;
    for (ge::RenderCommand* command :
         std::vector<ge::RenderCommand*>{&positive, &transparent3D, &zero, &opaque3D, &negative}) {
        queue.push_back(command);
    }
    EXPECT_EQ(queue.getSubQueue(ge::RenderQueue::GLOBALZ_NEG), std::vector<ge::RenderCommand*>{&negative});
    EXPECT_EQ(queue.getSubQueue(ge::RenderQueue::OPAQUE_3D), std::vector<ge::RenderCommand*>{&opaque3D});
    EXPECT_EQ(queue.getSubQueue(ge::RenderQueue::TRANSPARENT_3D), std::vector<ge::RenderCommand*>{&transparent3D});
    EXPECT_EQ(queue.getSubQueue(ge::RenderQueue::GLOBALZ_ZERO), std::vector<ge::RenderCommand*>{&zero});
    EXPECT_EQ(queue.getSubQueue(ge::RenderQueue::GLOBALZ_POS), std::vector<ge::RenderCommand*>{&positive});
    queue.clear();
    EXPECT_EQ(queue.size(), 0);
}

}  // namespace
