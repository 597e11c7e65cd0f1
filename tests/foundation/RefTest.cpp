#include "foundation/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

class Plain : public ge::Ref {};

// Objects are made on worker threads too (images on the texture loader's thread):
// ids made at the same time on several threads are still all different and, taken
// together, follow each other without a gap.
TEST(RefTest, ObjectIdsStayUniqueWhenThreadsCreateObjectsAtOnce) {
    constexpr int kThreads = 6;
    constexpr int kPerThread = 20000;
    std::vector<std::vector<unsigned int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            ids[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i) {
                auto* object = new Plain();
                ids[t].push_back(object->_id);
                object->release();
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::vector<unsigned int> all;
    for (const auto& list : ids) {
        // Each thread sees its own ids rise.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "two objects share an id";
    EXPECT_EQ(all.back() - all.front(), static_cast<unsigned int>(all.size() - 1));

    auto* next = new Plain();
    EXPECT_EQ(next->_id, all.back() + 1);
    next->release();
}

}  // namespace
