/*
 * Tests the tap-script text format and the --taps option. parseTaps and parseTapScript read lines
 * of frame, point and an optional hold, plus a "# wind seed" comment. formatTaps and
 * formatTapScript write text that reads back to the same values, and HostOptions::parse loads the
 * file named by --taps, letting --wind-seed override the file's seed. Failures are checked by the
 * "line N:" prefix of the error and by the output being left untouched. tempPath and writeFile
 * make temporary files for each process.
 */
#include "platform/host/HostOptions.h"
#include "platform/host/TapScript.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ge::host::ScriptedTap;

// A file of this process's own in the temporary folder.
std::string tempPath(const std::string& name) {
    // The process id in the name keeps test processes that run at once from sharing a file.
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
}

std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = tempPath(name);
    // Binary mode writes the bytes unchanged, so CR LF and byte-order-mark cases reach the parser
    // as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(TapScriptTest, ReadsFramesAndDesignPointsSkippingBlankAndCommentLines) {
    std::vector<ScriptedTap> taps;
    std::string error;
    const std::string text =
        "# a play-through\n"
        "\n"
        "0 160 284\r\n"
        "   # indented comment\n"
        "  12\t-3.5  +40e1  \n"
        "12 0 0\n"
        "900 319.75 567\n";
    ASSERT_TRUE(ge::host::parseTaps(text, taps, error)) << error;
    ASSERT_EQ(taps.size(), 4u);
    EXPECT_EQ(taps[0].frame, 0u);
    EXPECT_FLOAT_EQ(taps[0].x, 160);
    EXPECT_FLOAT_EQ(taps[0].y, 284);
    EXPECT_EQ(taps[1].frame, 12u);
    EXPECT_FLOAT_EQ(taps[1].x, -3.5f);
    EXPECT_FLOAT_EQ(taps[1].y, 400);
    EXPECT_EQ(taps[2].frame, 12u) << "two taps on one frame are kept in file order";
    EXPECT_EQ(taps[3].frame, 900u);
    EXPECT_FLOAT_EQ(taps[3].x, 319.75f);

    // What formatTaps writes reads back the same.
    std::vector<ScriptedTap> again;
    // Round trip: the text formatTaps writes must parse back to the same frames and points.
    ASSERT_TRUE(ge::host::parseTaps(ge::host::formatTaps(taps), again, error)) << error;
    ASSERT_EQ(again.size(), taps.size());
    for (size_t i = 0; i < taps.size(); ++i) {
        EXPECT_EQ(again[i].frame, taps[i].frame);
        EXPECT_FLOAT_EQ(again[i].x, taps[i].x);
        EXPECT_FLOAT_EQ(again[i].y, taps[i].y);
    }
    // Empty text succeeds and replaces the four taps read above with none.
    EXPECT_TRUE(ge::host::parseTaps("", taps, error));
    EXPECT_TRUE(taps.empty());
}

TEST(TapScriptTest, AMalformedLineIsRefusedWithItsLineNumberAndNothingIsKept) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"10 20\n", "line 1: expected"},
        {"1 2 3\n10 20 30 40 50\n", "line 2: expected"},
        {"1 2 3 0\n", "line 1: the hold"},
        {"1 2 3 -2\n", "line 1: the hold"},
        {"1 2 3 1.5\n", "line 1: the hold"},
        {"1 2 3 100001\n", "line 1: the hold"},
        {"1000000001 2 3\n", "line 1: the frame"},
        {"# wind seed\n", "line 1: the wind seed"},
        {"\n# wind seed -1\n", "line 2: the wind seed"},
        {"# wind seed 4294967296\n", "line 1: the wind seed"},
        {"#wind seed 7 gusts\n", "line 1: the wind seed"},
        {"-1 20 30\n", "line 1: the frame"},
        {"1.5 20 30\n", "line 1: the frame"},
        {"x 20 30\n", "line 1: the frame"},
        {"99999999999999999999 20 30\n", "line 1: the frame"},
        {"1 nan 30\n", "line 1: the point"},
        {"1 20 inf\n", "line 1: the point"},
        {"1 0x10 30\n", "line 1: the point"},
        {"1 20 30px\n", "line 1: the point"},
        {"1 1e9 30\n", "line 1: the point"},
        {"5 1 1\n\n# ok\n4 1 1\n", "line 4: frame 4 comes before"},
        {"1 2 3 # no comments after a tap\n", "line 1: expected"},
    };
    for (const auto& c : cases) {
        // Each case starts with one tap at frame 7, and a failed parse must leave it as it is.
        std::vector<ScriptedTap> taps = {{7, 1, 1}};
        std::string error;
        EXPECT_FALSE(ge::host::parseTaps(c.text, taps, error)) << c.text;
        // rfind(says, 0) == 0 holds only when the error begins with the expected text.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.text << " -> " << error;
        ASSERT_EQ(taps.size(), 1u) << c.text;
        EXPECT_EQ(taps[0].frame, 7u);
    }
}

TEST(TapScriptTest, AHoldAndAWindSeedAreReadAndWrittenBack) {
    // 4000000000 is above the signed 32-bit maximum but fits in the unsigned seed.
    const std::string text =
        "# stage 1 from the start\n"
        "# wind seed 4000000000\n"
        "166 160 284 60\n"
        "170 10.5 20\n"
        "551 160 284 1\n";
    ge::host::TapScript script;
    std::string error;
    ASSERT_TRUE(ge::host::parseTapScript(text, script, error)) << error;
    ASSERT_EQ(script.taps.size(), 3u);
    EXPECT_EQ(script.taps[0].frame, 166u);
    EXPECT_EQ(script.taps[0].hold, 60u);
    EXPECT_EQ(script.taps[1].frame, 170u) << "due while the one before is held: pressed after its release";
    EXPECT_EQ(script.taps[1].hold, 1u) << "three fields: an instant tap";
    EXPECT_EQ(script.taps[2].hold, 1u);
    EXPECT_TRUE(script.hasWindSeed);
    EXPECT_EQ(script.windSeed, 4000000000u);

    // The given comment lines come first, then the seed, then the taps. A hold of 1 is left out,
    // so "551 160 284 1" is written back as three fields.
    const std::string written = ge::host::formatTapScript(script, {"stage 1 from the start"});
    EXPECT_EQ(written, "# stage 1 from the start\n# wind seed 4000000000\n166 160 284 60\n170 10.5 20\n551 160 284\n");
    ge::host::TapScript again;
    ASSERT_TRUE(ge::host::parseTapScript(written, again, error)) << error;
    EXPECT_EQ(again.taps[0].hold, 60u);
    EXPECT_EQ(again.windSeed, 4000000000u);

    // Other comments name no seed.
    ASSERT_TRUE(ge::host::parseTapScript("# seed 5\n# wind 5\n# the wind seeds gusts\n3 1 2\n", script, error));
    EXPECT_FALSE(script.hasWindSeed);
}

// A UTF-8 byte-order mark at the start of a file is skipped, so its first line
// reads as written; anywhere else it is what it is, a character in a line.
TEST(TapScriptTest, AByteOrderMarkAtTheStartIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::string text;
        bool ok;
        size_t taps;
        bool hasSeed;
        const char* says;
    } cases[] = {
        {mark + "10 160 284\n", true, 1, false, ""},
        {mark + "# wind seed 5\r\n10 160 284 3\r\n", true, 1, true, ""},
        {mark + "\n20 1 2\n", true, 1, false, ""},
        {mark, true, 0, false, ""},
        {"10 160 284\n" + mark + "20 1 2\n", false, 0, false, "line 2: the frame"},
        {mark + mark + "10 160 284\n", false, 0, false, "line 1: the frame"},
    };
    for (const auto& c : cases) {
        ge::host::TapScript script;
        std::string error;
        ASSERT_EQ(ge::host::parseTapScript(c.text, script, error), c.ok) << c.text << " -> " << error;
        if (!c.ok) {
            EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.text << " -> " << error;
            continue;
        }
        ASSERT_EQ(script.taps.size(), c.taps) << c.text;
        EXPECT_EQ(script.hasWindSeed, c.hasSeed) << c.text;
        if (c.hasSeed) {
            EXPECT_EQ(script.windSeed, 5u);
        }
        if (c.taps) {
            // The first tap's y shows which line was read: 2 for "20 1 2", 284 for "10 160 284".
            EXPECT_FLOAT_EQ(script.taps[0].y, c.text.find("20 1 2") != std::string::npos ? 2 : 284);
        }
    }
}

// What "--taps" names must be a tap file: a folder (which opens and reads as an
// empty file) refuses the run as a malformed file does, and a file that starts
// with a byte-order mark runs.
TEST(TapScriptTest, TheTapsOptionRefusesAFolderAndReadsAFileWithAByteOrderMark) {
    const std::filesystem::path folder = ge::test::makeTempDir("taps-folder");
    const std::string marked = writeFile("taps-marked.txt", "\xEF\xBB\xBF# wind seed 9\n30 160 100\n");
    const struct {
        std::string path;
        bool ok;
        const char* says;
    } cases[] = {
        {folder.string(), false, "is a folder"},
        {folder.string() + "/", false, "is a folder"},
        {marked, true, ""},
    };
    // The folder is tried both with and without a trailing slash, and either way the error must
    // name the folder's path.
    for (const auto& c : cases) {
        ge::host::HostOptions options;
        std::string error;
        const char* args[] = {"velloria", "--headless", "--taps", c.path.c_str()};
        ASSERT_EQ(options.parse(4, args, error), c.ok) << c.path << " -> " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(options.taps.size(), 1u);
        EXPECT_EQ(options.taps[0].frame, 30u);
        EXPECT_TRUE(options.hasWindSeed);
        EXPECT_EQ(options.windSeed, 9u);
    }
}

TEST(TapScriptTest, TheGameReadsTheStageDriversKeptSchedulesWithTheirHoldsAndSeed) {
    // The schedules kept under tools/stagegen/taps in the source tree, each read through the same
    // option the game uses.
    const std::filesystem::path folder = ge::test::sourceDir() / "tools/stagegen/taps";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".taps") continue;
        ++files;
        const std::string path = entry.path().string();
        ge::host::HostOptions options;
        std::string error;
        const char* args[] = {"velloria", "--taps", path.c_str()};
        ASSERT_TRUE(options.parse(3, args, error)) << error;
        EXPECT_FALSE(options.taps.empty()) << path;
        EXPECT_TRUE(options.hasWindSeed) << path;
        bool held = false;
        // At least one tap must be held for more than one frame.
        for (const ScriptedTap& tap : options.taps) held = held || tap.hold > 1;
        EXPECT_TRUE(held) << path << ": a jump over a spike needs a held touch";
    }
    // Requiring at least one .taps file keeps the loop from passing on an empty folder.
    EXPECT_GT(files, 0);
}

TEST(TapScriptTest, TheTapsOptionReadsTheFileOrRefusesTheRun) {
    const std::string good = writeFile("taps-good.txt", "# title\n30 160 100\n95 40 60\n");
    const std::string bad = writeFile("taps-bad.txt", "30 160 100\n20 40\n");
    std::string error;

    ge::host::HostOptions options;
    const char* args[] = {"velloria", "--headless", "--taps", good.c_str()};
    ASSERT_TRUE(options.parse(4, args, error)) << error;
    ASSERT_EQ(options.taps.size(), 2u);
    EXPECT_EQ(options.taps[1].frame, 95u);
    EXPECT_FLOAT_EQ(options.taps[1].x, 40);

    ge::host::HostOptions refused;
    const char* badArgs[] = {"velloria", "--taps", bad.c_str()};
    EXPECT_FALSE(refused.parse(3, badArgs, error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;

    // Nothing is written under this name, so reading it fails.
    const std::string missing = tempPath("no-such-taps.txt");
    const char* missingArgs[] = {"velloria", "--taps", missing.c_str()};
    EXPECT_FALSE(refused.parse(3, missingArgs, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    const char* noFile[] = {"velloria", "--taps"};
    // --taps with no file name after it is refused.
    EXPECT_FALSE(refused.parse(2, noFile, error));

    // options was filled from the good file, which has no seed comment.
    EXPECT_FALSE(options.hasWindSeed) << "a file without a seed names none";

    // The seed: the file's, unless --wind-seed names one (wherever it stands).
    const std::string seeded = writeFile("taps-seeded.txt", "# wind seed 10535\n30 160 100 24\n");
    // --wind-seed wins over the file's seed whether it comes before or after --taps. 4294967295 is
    // accepted and one more is refused. "0" gives hasSeed true, so a zero seed counts as a seed
    // and not as its absence.
    const struct {
        std::vector<const char*> args;
        bool ok;
        bool hasSeed;
        uint32_t seed;
    } seeds[] = {
        {{"--taps", seeded.c_str()}, true, true, 10535},
        {{"--wind-seed", "7", "--taps", seeded.c_str()}, true, true, 7},
        {{"--taps", seeded.c_str(), "--wind-seed", "4294967295"}, true, true, 4294967295u},
        {{"--wind-seed", "0"}, true, true, 0},
        {{"--wind-seed", "4294967296"}, false, false, 0},
        {{"--wind-seed", "-1"}, false, false, 0},
        {{"--wind-seed", "12x"}, false, false, 0},
        {{"--wind-seed"}, false, false, 0},
    };
    for (const auto& c : seeds) {
        std::vector<const char*> args{"velloria"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ge::host::HostOptions parsed;
        std::string message;
        // Labels each case with its first one or two arguments after the program name.
        SCOPED_TRACE(args.size() > 2 ? std::string(args[1]) + " " + args[2] : std::string(args[1]));
        ASSERT_EQ(parsed.parse(static_cast<int>(args.size()), args.data(), message), c.ok) << message;
        if (!c.ok) continue;
        EXPECT_EQ(parsed.hasWindSeed, c.hasSeed);
        EXPECT_EQ(parsed.windSeed, c.seed);
    }

    // Removes the three files this test wrote.
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
    std::filesystem::remove(seeded);
}

}  // namespace
