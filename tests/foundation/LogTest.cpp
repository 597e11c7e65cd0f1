/*
 * Checks that ge::log writes each message to stdout followed by a line feed and cuts any message
 * to kMaxLogLength characters.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <string>

TEST(Log, AppendsLineFeedAndCutsLongMessages) {
    testing::internal::CaptureStdout();
    ge::log("value %d", 5);
    std::string longText(20000, 'x');
    ge::log("%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "value 5\n" + std::string(ge::kMaxLogLength, 'x') + "\n");
}
