/*
 * Tests TapSchedule's text form. A tap line is a frame, x, y and an optional hold. A # line is a
 * comment, except that "# wind seed N" sets the seed. On failure parse returns false with a
 * message naming the line, and format writes text that parse reads back the same.
 */
#include "TapSchedule.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace stagedriver {
namespace {

// Uses EXPECT rather than ASSERT, so a parse failure is reported with the parser's error and the
// partly filled schedule is still returned.
TapSchedule parsed(const std::string& text) {
    TapSchedule schedule;
    std::istringstream in(text);
    std::string error;
    EXPECT_TRUE(schedule.parse(in, error)) << error;
    return schedule;
}

TEST(TapScheduleTest, ReadsTapsHoldsCommentsAndTheWindSeed) {
    const TapSchedule schedule = parsed(
        "# stage 6 from the start\n"
        "\n"
        "# wind seed 4000000000\n"
        "12 160 284\n"
        "  40\t10.5 300.25 24  \r\n"
        "# a comment between taps\n"
        "64 0 0 1\n");
    // Leading spaces, a tab, a trailing CR, blank lines and comment lines between taps are all
    // skipped; a tap with no hold gets 1.
    ASSERT_EQ(schedule.taps.size(), 3u);
    EXPECT_EQ(schedule.taps[0].frame, 12);
    EXPECT_FLOAT_EQ(schedule.taps[0].x, 160);
    EXPECT_FLOAT_EQ(schedule.taps[0].y, 284);
    EXPECT_EQ(schedule.taps[0].hold, 1);
    EXPECT_EQ(schedule.taps[1].frame, 40);
    EXPECT_FLOAT_EQ(schedule.taps[1].x, 10.5f);
    EXPECT_FLOAT_EQ(schedule.taps[1].y, 300.25f);
    EXPECT_EQ(schedule.taps[1].hold, 24);
    EXPECT_EQ(schedule.taps[2].frame, 64);
    EXPECT_TRUE(schedule.hasWindSeed);
    // 4000000000 does not fit a signed 32-bit value but fits an unsigned one; 4294967296, one past
    // the unsigned top, is refused below.
    EXPECT_EQ(schedule.windSeed, 4000000000u);
}

TEST(TapScheduleTest, WithoutASeedLineThereIsNoSeed) {
    // Only "wind seed" together marks the seed; "# seed" and "# wind" stay plain comments.
    const TapSchedule schedule = parsed("# seed 5\n# wind 5\n3 1 2\n");
    EXPECT_FALSE(schedule.hasWindSeed);
    EXPECT_EQ(schedule.taps.size(), 1u);
}

TEST(TapScheduleTest, RefusesWhatIsNotASchedule) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"12 160\n", "line 1"},
        {"12 160 284 4 9\n", "line 1"},
        {"1 2 3\ntwelve 160 284\n", "line 2"},
        {"-3 160 284\n", "out of range"},
        {"12 160 284 0\n", "held for at least one frame"},
        {"12 1e999 284\n", "line 1"},
        {"12 nan 284\n", "line 1"},
        {"12.5 160 284\n", "line 1"},
        {"20 0 0\n10 0 0\n", "line 2: frame 10 comes before"},
        {"# wind seed lots\n", "wind seed"},
        {"# wind seed 4294967296\n", "wind seed"},
    };
    // Each refusal must also leave an error containing the listed text, usually the line number;
    // 1e999 overflows a float, and nan is refused like it.
    for (const auto& c : cases) {
        TapSchedule schedule;
        std::istringstream in(c.text);
        std::string error;
        EXPECT_FALSE(schedule.parse(in, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(TapScheduleTest, TheWrittenFormReadsBackTheSame) {
    TapSchedule schedule;
    schedule.hasWindSeed = true;
    schedule.windSeed = 77;
    schedule.taps = {{5, 160, 284, 1}, {30, 12.25f, 3, 60}};
    const std::string text = schedule.format({"stage 1 from the start"});
    // format writes each note as a comment, then the seed, then the taps; a hold of 1 is left out,
    // and 12.25 keeps no trailing zeros.
    EXPECT_EQ(text, "# stage 1 from the start\n# wind seed 77\n5 160 284\n30 12.25 3 60\n");
    const TapSchedule again = parsed(text);
    ASSERT_EQ(again.taps.size(), 2u);
    EXPECT_EQ(again.taps[1].frame, 30);
    EXPECT_EQ(again.taps[1].hold, 60);
    EXPECT_FLOAT_EQ(again.taps[1].x, 12.25f);
    EXPECT_EQ(again.windSeed, 77u);
}

}  // namespace
}  // namespace stagedriver
