/*
 * Tests the share sheet in two parts. The first part, on free functions, covers the address each
 * choice opens, the log lines a choice prints and the box-averaging picture scaler. A FakeOpener
 * stands in for the browser, and its answers are delivered by turning the director's scheduler.
 * The second part runs inside a launched game at 640 by 1136. There the screenshot must be half
 * size, saved as a PNG under the user's pictures folder, and a headless sheet must log its
 * choices, save a picture and cancel.
 */
#include "PlatformBridge.h"
#include "ShareSheet.h"
#include "Util.h"
#include "app/Director.h"
#include "foundation/Scheduler.h"
#include "game/FakeOpener.h"
#include "game/LaunchedGame.h"
#include "platform/host/Folders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using game::test::FakeOpener;

// One frame's turn of the director's scheduler, which hears the browser's answer.
void turnScheduler() {
    // One step of 1/60 s, the length of a frame.
    ge::Director::getInstance()->getScheduler()->update(1.0f / 60);
}

TEST(ShareSheetTest, EachChoiceOpensItsWebAddressWithThePostAndTheGamesPage) {
    const struct {
        const char* action;
        const char* address;
        const char* log;
    } cases[] = {
        {"twitter",
         "https://twitter.com/intent/tweet?text=Best%20Score%21%21%20%23velloria&url=https%3A%2F%2Fvelloria.example.org%2F",
         "OK button tapped.\nDone!!\n"},
        {"Facebook",
         "https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fvelloria.example.org%2F&quote=Best%20Score%21%21%20%23velloria",
         "OK button tapped.\nDone!!\n"},
        // LINE's app cannot be opened from the desktop: its store page instead.
        {"LINE", "https://line.me/en/download", "OK button tapped.\n"},
        {"Cancel", "", "Cancel button tapped.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // The cancel case expects an empty address, the marker for "opens nothing".
        EXPECT_EQ(share::addressFor(c.action), c.address);
        // Constructed with true, the fake opener accepts each address it is handed.
        FakeOpener opener(true);
        testing::internal::CaptureStdout();
        share::choose(c.action);
        // The browser's answer comes in a later frame.
        EXPECT_TRUE(FakeOpener::answerAll(turnScheduler));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log);
        const std::vector<std::string> opened = opener.opened();
        if (*c.address) {
            EXPECT_EQ(opened, std::vector<std::string>{c.address});
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }
}

TEST(ShareSheetTest, APostTheBrowserDidNotTakeIsNotReportedAsDone) {
    // Constructed with false, the opener refuses the address, so the post is attempted but never
    // confirmed.
    FakeOpener opener(false);
    testing::internal::CaptureStdout();
    share::choose("twitter");
    EXPECT_TRUE(FakeOpener::answerAll(turnScheduler));
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(opener.opened().size(), 1u);
    EXPECT_NE(logged.find("OK button tapped."), std::string::npos);
    EXPECT_EQ(logged.find("Done!!"), std::string::npos) << logged;
}

TEST(ShareSheetTest, APictureScaledDownTakesTheMeanOfThePixelsItCovers) {
    // 4 x 2 pixels to 2 x 1: each new pixel the mean of a 2 x 2 block.
    const std::vector<uint8_t> picture = {
        0,   0,   0, 255, 100, 0, 0, 255, 10, 10, 10, 255, 30, 30, 30, 255,
        200, 0, 0, 255, 100, 0, 0, 255, 50, 50, 50, 0,   70, 70, 70, 0,
    };
    // Each output value is a rounded mean. For the first pixel, red is (0 + 100 + 200 + 100) / 4 =
    // 100 with alpha 255. For the second, each colour is (10 + 30 + 50 + 70) / 4 = 40, and alpha
    // is (255 + 255 + 0 + 0) / 4 = 127.5, which rounds up to 128.
    const std::vector<uint8_t> expected = {100, 0, 0, 255, 40, 40, 40, 128};
    EXPECT_EQ(share::scalePicture(picture, 4, 2, 2, 1), expected);
    // Scaling to the same size returns the picture unchanged.
    EXPECT_EQ(share::scalePicture(picture, 4, 2, 4, 2), picture);
}

// The launched game: the screenshot is the shown frame at one pixel per point,
// saved as a PNG in the user's pictures folder.
class ShareScreenshotTest : public game::test::LaunchedGame {
  protected:
    // Uses libpng's simplified reading API. The format is set after the header is read, so the
    // pixels are converted to 8-bit RGBA whatever the file holds, and a row stride of 0 means
    // tightly packed rows. Returns false if either step fails.
    static bool readPng(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    }
};

TEST_F(ShareScreenshotTest, TheScreenshotIsAPngOfTheShownFrameAtOnePixelPerPoint) {
    // The device view is 640 by 1136 pixels, twice the 320 by 568 point screen in each direction.
    ASSERT_TRUE(launch(640, 1136));
    tick(30);
    std::vector<uint8_t> shot;
    int width = 0, height = 0;
    ASSERT_TRUE(share::takeScreenshot(shot, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 568);
    const std::string path = share::saveScreenshot(shot, width, height);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::path(ge::host::Folders::userPicturesDirectory()) / "velloria");
    // Each save gets a new path, so the second save leaves the first file in place.
    EXPECT_NE(share::saveScreenshot(shot, width, height), path) << "a second screenshot does not replace the first";

    std::vector<uint8_t> saved;
    int savedWidth = 0, savedHeight = 0;
    ASSERT_TRUE(readPng(path, saved, savedWidth, savedHeight));
    ASSERT_EQ(savedWidth, 320);
    ASSERT_EQ(savedHeight, 568);
    // Each pixel is the mean of the 2 x 2 pixels of the frame it stands for.
    const std::vector<uint8_t>& frame = presented();
    ASSERT_EQ(frame.size(), static_cast<size_t>(640 * 1136 * 4));
    int differing = 0;
    for (int y = 0; y < 568; ++y) {
        for (int x = 0; x < 320; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    // The 2 x 2 block under saved pixel (x, y) starts at frame pixel (2x, 2y), and
                    // each frame row is 640 pixels of 4 bytes.
                    for (int dx = 0; dx < 2; ++dx) sum += frame[((2 * y + dy) * 640 + 2 * x + dx) * 4 + c];
                }
                // Adding 2 before dividing by 4 rounds the mean to the nearest value, and a
                // difference of one per channel is allowed for rounding.
                if (std::abs(saved[(y * 320 + x) * 4 + c] - (sum + 2) / 4) > 1) ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// Headless the sheet cannot be shown: it logs its choices for the game's
// language, saves the screenshot and closes as cancelled.
TEST_F(ShareScreenshotTest, HeadlessTheSheetLogsItsChoicesSavesTheScreenshotAndCancels) {
    ASSERT_TRUE(launch(640, 1136));
    tick(5);
    const std::string folder = ge::host::Folders::userPicturesDirectory() + "/velloria";
    // Emptying the folder first means the count at the end sees only this test's pictures.
    std::filesystem::remove_all(folder);
    for (int lang : {1, 2}) {
        settings()->setIntegerForKey("lang", lang);
        testing::internal::CaptureStdout();
        showShareSheet();
        const std::string logged = testing::internal::GetCapturedStdout();
        // With language 2 the sheet offers a fourth choice. The log shows the title, an empty
        // message and the choices in brackets.
        const std::string choices = lang == 2 ? "[Cancel|twitter|Facebook|LINE]" : "[Cancel|twitter|Facebook]";
        EXPECT_NE(logged.find("\"Share SNS\" \"\" " + choices), std::string::npos) << logged;
        EXPECT_NE(logged.find("Cancel button tapped."), std::string::npos) << logged;
        EXPECT_EQ(logged.find("OK button tapped."), std::string::npos) << logged;
    }
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") ++pictures;
    }
    // One picture is saved for each of the two openings of the sheet.
    EXPECT_EQ(pictures, 2);
}

}  // namespace
