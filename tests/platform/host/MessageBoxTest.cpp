/*
 * Checks wrapMessageText and the message box on a real X screen. The wrapping tests compare exact
 * output and, for Japanese and Thai, check each line: its width in columns, which characters may
 * begin or end it, and that rejoining the lines gives back every character. The screen test runs
 * twice: the parent starts a virtual display and reruns this test in a child with kBoxProcess set.
 * The child opens a window and, for each box, starts a shell helper that finds the box by title,
 * prints its geometry and presses Return, then checks from that output that the box lies within
 * the screen.
 */
#include "platform/host/HostOptions.h"
#include "platform/host/MessageBox.h"
#include "platform/host/Window.h"
#include "support/TestEnvironment.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ge::host::wrapMessageText;

// Splits at line feeds; an empty line in the middle stays as an empty string, and a trailing line
// feed adds none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The Unicode code points of UTF-8 text.
std::u32string codePoints(const std::string& text) {
    // The lead byte gives the sequence length, and 0x7F >> length masks its payload bits. For 、
    // (E3 80 81): length 3, payload 0x03, then ((0x03 << 6) | 0x00) << 6 | 0x01 = 0x3001.
    std::u32string points;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

// Long enough to need eight lines at 30 columns.
const char* const kSaveData =
    "The game's save data cannot be read or written (a damaged file or a full disk). Your progress and your player "
    "registration are kept as they are. Free some disk space or restore the file, then start the game again.";

TEST(MessageBoxTest, WrapsAtSpacesAndCutsAPathAfterASlash) {
    const struct {
        const char* message;
        int columns;
        const char* wrapped;
    } cases[] = {
        {kSaveData, 30,
         "The game's save data cannot\nbe read or written (a damaged\nfile or a full disk). Your\nprogress and your "
         "player\nregistration are kept as they\nare. Free some disk space or\nrestore the file, then start\nthe "
         "game again."},
        // The place of a file on a line of its own is cut after its last "/" that fits.
        {"The damaged file was kept as:\n/home/somebody/.config/velloria/UserDefaults.plist.unreadable", 30,
         "The damaged file was kept as:\n/home/somebody/.config/\nvelloria/\nUserDefaults.plist.unreadable"},
        // A run with no place to break is cut at the width.
        {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\nklmnopqrst\nuvwxyz"},
        // Line feeds of the message stay; short lines are left alone.
        {"Share SNS\n\nNothing to share.", 30, "Share SNS\n\nNothing to share."},
        {"Spaces at a break go:     with it", 20, "Spaces at a break\ngo:     with it"},
        {kSaveData, 0, kSaveData},
    };
    // A width of 0 turns wrapping off, as the last case shows: the message comes back unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(wrapMessageText(c.message, c.columns), c.wrapped);
    }
}

TEST(MessageBoxTest, WrapsTextWithoutSpacesBetweenCharactersOfTheirWidth) {
    // Japanese: two columns a character; no line begins with closing punctuation.
    const std::string japanese =
        "セーブデータを読み込めないか、書き込めません（ファイルの破損、またはディスクの空き不足）。"
        "進行状況とプレイヤー登録はそのまま残してあります。";
    // Each character takes two columns, so 30 columns hold 15 characters and the first line has
    // exactly 15. The second stops at 14 because 損 as its fifteenth would push 、 to the start of
    // the next line, so 損 moves down with it.
    const std::string wrapped = wrapMessageText(japanese, 30);
    EXPECT_EQ(wrapped,
              "セーブデータを読み込めないか、\n書き込めません（ファイルの破\n損、またはディスクの空き不\n足）。"
              "進行状況とプレイヤー登録\nはそのまま残してあります。");
    // The width check counts every character as two columns, which holds because this text has no
    // narrow characters.
    for (const std::string& line : linesOf(wrapped)) {
        EXPECT_LE(codePoints(line).size() * 2, 30u) << line;
        const char32_t first = codePoints(line).front();
        EXPECT_TRUE(first != U'、' && first != U'。' && first != U'）') << line;
    }

    // Thai: vowel and tone marks above or below a consonant take no column and
    // never begin a line; a vowel written before its consonant never ends one.
    const std::string thai =
        "ไม่สามารถอ่านหรือเขียนข้อมูลเซฟของเกมได้ (ไฟล์เสียหายหรือดิสก์เต็ม) "
        "ความคืบหน้าและการลงทะเบียนผู้เล่นของคุณยังคงอยู่เหมือนเดิม";
    // The non-space code points in order; the lines' non-space code points must equal them, so
    // wrapping only adds breaks and drops spaces, never losing or reordering a character.
    std::u32string kept;
    for (char32_t c : codePoints(thai)) {
        if (c != U' ') kept.push_back(c);
    }
    std::u32string rejoined;
    for (const std::string& line : linesOf(wrapMessageText(thai, 30))) {
        const std::u32string points = codePoints(line);
        size_t columns = 0;
        for (char32_t c : points) {
            // These ranges are the marks that take no column; the range tested on each line's last
            // character is the vowels written before their consonant.
            const bool mark = c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
            columns += mark ? 0 : 1;
            if (c != U' ') rejoined.push_back(c);
        }
        EXPECT_LE(columns, 30u) << line;
        const char32_t first = points.front(), last = points.back();
        EXPECT_FALSE(first == 0x0E31 || (first >= 0x0E34 && first <= 0x0E3A) || (first >= 0x0E47 && first <= 0x0E4E))
            << line;
        EXPECT_FALSE(last >= 0x0E40 && last <= 0x0E44) << line;
    }
    EXPECT_EQ(rejoined, kept);
}

// The message box on a real X screen of 800 x 600 pixels, as a player's desktop
// shows it: the whole box lies on the screen however long its message.
constexpr const char* kBoxProcess = "GE_TEST_MESSAGE_BOX_WINDOW";
constexpr int kScreenWidth = 800, kScreenHeight = 600;

struct BoxGeometry {
    int x = -1, y = -1, width = -1, height = -1;
};

// Shows the box while a helper finds it on the screen, notes where it is and
// presses Return in it; the button chosen and the helper's notes.
int showAndMeasure(const std::string& title, const std::string& message, BoxGeometry& geometry, std::string& notes) {
    // The helper runs alongside because showMessageBox blocks until a button is pressed; its
    // output goes to a file that becomes the notes.
    const fs::path out = ge::test::makeTempDir("box") / "helper.txt";
    // Polls up to 1200 times, 0.1 s apart, for a window whose name in the root window tree matches
    // the title, then prints its geometry with xwininfo and focuses it to press Return.
    const std::string find = "for i in $(seq 1 1200); do w=$(xwininfo -root -tree | grep '\"" + title +
                             "\": ' | awk '{print $1}' | head -n 1); [ -n \"$w\" ] && break; sleep 0.1; done; "
                             "[ -n \"$w\" ] || { echo 'no box on the screen'; exit 1; }; "
                             "xwininfo -id \"$w\" && xdotool windowfocus --sync \"$w\" key Return";
    pid_t helper = ge::test::spawnProgram({"sh", "-c", find}, out, ge::test::environmentWithout({}));
    // -2 marks a helper that did not start, apart from the button index 0 and the -1 described
    // below.
    if (helper <= 0) return -2;
    const int chosen = ge::host::showMessageBox(title, message, {"OK"});
    // The helper's own polling ends well before this bound, so reaching it means the helper never
    // exited.
    const int status = ge::test::waitForExit(helper, std::chrono::seconds(180));
    notes = ge::test::readWholeFile(out) + "\nhelper status " + std::to_string(status);
    // Takes the integer after the label and colon in xwininfo's output; a missing label gives -1,
    // which the bounds checks then reject.
    auto number = [&notes](const char* label) {
        std::smatch match;
        return std::regex_search(notes, match, std::regex(std::string(label) + ":\\s*(-?[0-9]+)"))
                   ? std::stoi(match[1].str())
                   : -1;
    };
    geometry.x = number("Absolute upper-left X");
    geometry.y = number("Absolute upper-left Y");
    geometry.width = number("Width");
    geometry.height = number("Height");
    return chosen;
}

void showBoxesOnTheScreen() {
    ge::host::HostOptions options;
    options.mode = ge::host::HostOptions::Mode::Window;
    options.screenWidth = 640;
    options.screenHeight = 960;
    options.contentScale = 2.0f;
    ASSERT_TRUE(ge::host::Window::open(options));
    ASSERT_TRUE(ge::host::canShowMessageBox());
    const struct {
        const char* title;
        std::string message;
    } boxes[] = {
        {"Save data", kSaveData},
        {"Share SNS",
         "The share choices could not be shown. Your screenshot is saved as:\n" +
             (ge::test::makeTempDir("Pictures") / "velloria" / "velloria-20261214-120000-123.png").string()},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.title);
        BoxGeometry geometry;
        std::string notes;
        // -1: SDL found no message system (on X it needs the core fonts of xfonts-base).
        EXPECT_EQ(showAndMeasure(box.title, box.message, geometry, notes), 0) << notes;
        // All four edges are checked: left and top at or past 0, right and bottom at or inside the
        // 800 x 600 screen.
        EXPECT_GE(geometry.x, 0) << notes;
        EXPECT_GE(geometry.y, 0) << notes;
        EXPECT_GT(geometry.width, 0) << notes;
        EXPECT_LE(geometry.x + geometry.width, kScreenWidth) << notes;
        EXPECT_LE(geometry.y + geometry.height, kScreenHeight) << notes;
    }
    ge::host::Window::close();
}

TEST(MessageBoxTest, ALongMessageLiesWhollyOnTheScreen) {
    // Only the child process has this variable set; it shows the boxes itself instead of starting
    // another display.
    if (std::getenv(kBoxProcess)) {
        showBoxesOnTheScreen();
        return;
    }
    for (const char* program : {"Xvfb", "xdotool", "xwininfo"}) {
        if (!ge::test::programOnPath(program)) {
            GTEST_SKIP() << program << " is not installed (packages xvfb, xdotool, x11-utils)";
        }
    }
    ge::test::VirtualDisplay display;
    ge::test::VirtualDisplay::Options screen;
    screen.screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    std::string error;
    ASSERT_TRUE(display.start(screen, error)) << error;
    // The child reaches only the virtual display, through X11; the gtest shard and output
    // variables are dropped so the child is not split into shards or pointed at the parent's
    // report file.
    std::vector<std::string> env = ge::test::environmentWithout(
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"});
    env.push_back("DISPLAY=" + display.name());
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back(std::string(kBoxProcess) + "=1");
    // Reruns this same test in a child with kBoxProcess set; 400 s covers both boxes at up to 180
    // s of helper wait each.
    ge::test::expectThisTestPassesInAChild(ge::test::withFullLeakStacks(env),
                                           ge::test::makeTempDir("box") / "window.txt", std::chrono::seconds(400));
}

}  // namespace
