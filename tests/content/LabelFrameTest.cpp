/*
 * Draws whole director frames of labels on a 640 x 1136 device view at content scale 2 and checks
 * the presented pixels. SetUp opens the screen and takes its director and a fresh scene. Each test
 * adds labels to that scene and calls drawFrame. find then scans the presented RGBA frame for
 * pixels that pass a colour test and gathers their count and bounding rows and columns. screenBox
 * converts a node's bounding box from points to the same pixel terms, and expectInside compares
 * the two with a small slack. TearDown closes the screen after every test.
 */
#include "app/Director.h"
#include "content/Label.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

namespace ge {
namespace {

// Must match the device screen that SetUp opens. find indexes the frame with these values, and
// screenBox assumes half of them, 320 x 568 points, at scale 2.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 1136;

// Where the pixels matching a test lie on the presented screen (columns and rows from the top left).
struct Region {
    // Number of matching pixels; zero means the bounds below were never set.
    int count = 0;
    // Start at the opposite extremes so the first match sets all four bounds through min and max.
    // An empty region keeps left INT_MAX and right -1.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
};

// Formats a region for failure messages, for example "1200 pixels in columns 250..390, rows
// 520..610".
std::string show(const Region& r) {
    return std::to_string(r.count) + " pixels in columns " + std::to_string(r.left) + ".." + std::to_string(r.right) +
           ", rows " + std::to_string(r.top) + ".." + std::to_string(r.bottom);
}

// Whole director frames on the platform view over the 640 x 1136 device screen at content
// scale 2 (design size 320 x 568), as the game runs; pixels come from the presented frame.
class LabelFrameTest : public ::testing::Test {
  protected:
    // Content scale 2 makes one point two device pixels, which screenBox and the shadow offset
    // check depend on.
    void SetUp() override {
        test::DeviceFrames::Options options;
        options.contentScaleFactor = 2;
        // If opening fails, gtest skips the test body, so director and scene are never used unset.
        ASSERT_NO_FATAL_FAILURE(screen.open(options));
        director = screen.director();
        scene = Scene::create();
    }

    void TearDown() override { screen.close(); }

    void drawFrame() { screen.drawFrame(scene); }

    // Walks rows top to bottom and columns left to right, four bytes per pixel, and ignores alpha.
    // A frame shorter than 640 * 1136 * 4 bytes gives an empty region, so count checks fail
    // instead of reading out of range.
    Region find(const std::function<bool(int r, int g, int b)>& matches) const {
        const auto& frame = screen.presentedFrame();
        Region region;
        if (frame.size() < static_cast<size_t>(kScreenWidth) * kScreenHeight * 4) return region;
        for (int row = 0; row < kScreenHeight; ++row) {
            for (int column = 0; column < kScreenWidth; ++column) {
                // Row-major offset: row 1, column 2 gives (1 * 640 + 2) * 4 = 2568.
                const size_t i = (static_cast<size_t>(row) * kScreenWidth + static_cast<size_t>(column)) * 4;
                if (!matches(frame[i], frame[i + 1], frame[i + 2])) continue;
                ++region.count;
                region.left = std::min(region.left, column);
                region.right = std::max(region.right, column);
                region.top = std::min(region.top, row);
                region.bottom = std::max(region.bottom, row);
            }
        }
        return region;
    }

    // The node's box on the screen, in the region's terms.
    static Region screenBox(Node* node) {
        // Points are doubled into pixels, and y is flipped against the 568-point height because
        // node y grows upward while rows grow downward. A box from y 270 to 300 gives rows (568 -
        // 300) * 2 = 536 to (568 - 270) * 2 = 596.
        const Rect box = node->getBoundingBox();
        Region region;
        region.left = static_cast<int>(box.getMinX() * 2);
        region.right = static_cast<int>(box.getMaxX() * 2);
        region.top = static_cast<int>((568 - box.getMaxY()) * 2);
        region.bottom = static_cast<int>((568 - box.getMinY()) * 2);
        return region;
    }

    // The slack of 2 pixels absorbs truncation in screenBox and edge pixels of the glyphs.
    static void expectInside(const Region& inner, const Region& outer, int slack = 2) {
        EXPECT_GE(inner.left, outer.left - slack) << show(inner);
        EXPECT_LE(inner.right, outer.right + slack) << show(inner);
        EXPECT_GE(inner.top, outer.top - slack) << show(inner);
        EXPECT_LE(inner.bottom, outer.bottom + slack) << show(inner);
    }

    test::DeviceFrames screen;
    Director* director = nullptr;
    Scene* scene = nullptr;
};

// Any channel above 30 counts as drawn, so faint antialiased edges are included in the region.
bool lit(int r, int g, int b) {
    return r > 30 || g > 30 || b > 30;
}

TEST_F(LabelFrameTest, TrueTypeLabelDrawsTextColouredGlyphsInsideItsBox) {
    Label* label = Label::createWithTTF("HIT 88", (test::sourceDir() / "Resources/fonts/Impact.ttf").string(), 40);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->setPosition(160, 284);
    scene->addChild(label);
    drawFrame();

    // Strong red with little green or blue: the text colour set above.
    const Region red = find([](int r, int g, int b) { return r > 200 && g < 40 && b < 40; });
    EXPECT_GT(red.count, 1000) << show(red);
    const Region anything = find(lit);
    const Region box = screenBox(label);
    // Every drawn pixel, not only the red ones, must stay within the label's box.
    expectInside(anything, box);
    // The glyphs fill most of the box's width.
    EXPECT_GT(red.right - red.left, (box.right - box.left) * 3 / 4) << show(red);

    // A new text is drawn at the next frame.
    label->setString("H");
    // The first frame after setString must already show the new text.
    drawFrame();
    const Region shorter = find(lit);
    // "H" is one glyph of six, so its span must be under a third of the earlier span.
    EXPECT_LT(shorter.right - shorter.left, (anything.right - anything.left) / 3) << show(shorter);
}

TEST_F(LabelFrameTest, OutlineColourSurroundsTheGlyphs) {
    Label* label = Label::createWithTTF("HIT", (test::sourceDir() / "Resources/fonts/Impact.ttf").string(), 40);
    ASSERT_NE(label, nullptr);
    // Outline of thickness 3 in blue; the fill stays the default colour, matched as near-white
    // below.
    label->enableOutline(Color4B(0, 0, 255, 255), 3);
    label->setPosition(160, 284);
    scene->addChild(label);
    drawFrame();

    // Near-white pixels are the glyph fill, and pure blue pixels are the border.
    const Region white = find([](int r, int g, int b) { return r > 220 && g > 220 && b > 220; });
    const Region blue = find([](int r, int g, int b) { return b > 200 && r < 40 && g < 40; });
    ASSERT_GT(white.count, 500) << show(white);
    ASSERT_GT(blue.count, 500) << show(blue);
    // The border lies outside the fill on every side.
    EXPECT_LT(blue.left, white.left);
    EXPECT_GT(blue.right, white.right);
    EXPECT_LT(blue.top, white.top);
    EXPECT_GT(blue.bottom, white.bottom);
    expectInside(find(lit), screenBox(label));
}

TEST_F(LabelFrameTest, ShadowIsDrawnUnderTheTextAtItsOffset) {
    // The grey background lets black pixels come only from the shadow. It also makes every pixel
    // lit, which is why this test compares against the red text and not the box.
    auto* background = LayerColor::create(Color4B(128, 128, 128, 255));
    scene->addChild(background);
    Label* label = Label::createWithTTF("HIT", (test::sourceDir() / "Resources/fonts/Impact.ttf").string(), 40);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->enableShadow(Color4B(0, 0, 0, 255), Size(2, -2));
    label->setPosition(160, 284);
    scene->addChild(label);
    drawFrame();

    const Region red = find([](int r, int g, int b) { return r > 200 && g < 40 && b < 40; });
    const Region black = find([](int r, int g, int b) { return r < 20 && g < 20 && b < 20; });
    ASSERT_GT(red.count, 500) << show(red);
    ASSERT_GT(black.count, 100) << show(black);
    // Offset (2, -2) at content scale 2 is 4 points: 8 device pixels right and down.
    EXPECT_NEAR(black.right - red.right, 8, 2) << show(black) << " / " << show(red);
    EXPECT_NEAR(black.bottom - red.bottom, 8, 2) << show(black) << " / " << show(red);
}

TEST_F(LabelFrameTest, SystemFontLabelDrawsItsTextureInsideItsBox) {
    Label* label = Label::createWithSystemFont("WWW", "Helvetica", 30);
    label->setPosition(100, 400);
    scene->addChild(label);
    // Thai text centred in a fixed 200 x 40 box, drawn in green so it can be told from the white
    // label.
    Label* thai = Label::createWithSystemFont("เลือกด่าน", "Thonburi", 24, Size(200, 40), TextHAlignment::CENTER,
                                              TextVAlignment::CENTER);
    thai->setTextColor(Color4B(0, 255, 0, 255));
    thai->setPosition(160, 150);
    scene->addChild(thai);
    drawFrame();

    const Region white = find([](int r, int g, int b) { return r > 220 && g > 220 && b > 220; });
    EXPECT_GT(white.count, 300) << show(white);
    // Near-white pixels belong to "WWW", which uses the default colour.
    expectInside(white, screenBox(label));

    const Region green = find([](int r, int g, int b) { return g > 200 && r < 40 && b < 40; });
    EXPECT_GT(green.count, 100) << show(green);
    const Region thaiBox = screenBox(thai);
    // With a box given, the green glyphs must fall inside the box, not only inside the text's own
    // extent.
    expectInside(green, thaiBox);
    // Centred in the box: the margins left and right of the text are about equal.
    EXPECT_NEAR(green.left - thaiBox.left, thaiBox.right - green.right, 12) << show(green);
}

}  // namespace
}  // namespace ge
