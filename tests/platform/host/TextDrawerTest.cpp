/*
 * Tests TextDrawer's font lookup, line wrapping, drawing into an RGBA byte buffer, and breaking of
 * long words. inkedPixels counts drawn pixels, and joined rebuilds the text from the lines that
 * TextDrawer::lines returns.
 */
#include "platform/host/TextDrawer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ge::host::TextDrawer;

namespace {
int inkedPixels(const std::vector<unsigned char>& rgba) {
    int count = 0;
    // Starting at index 3 with a step of 4 reads only the alpha byte of each pixel, and any
    // nonzero alpha counts as ink.
    for (size_t i = 3; i < rgba.size(); i += 4) count += rgba[i] > 0;
    return count;
}

std::string joined(const std::vector<std::string>& lines, const char* between = "") {
    std::string text;
    // The separator goes only between lines, never before the first.
    for (const std::string& line : lines) text += (text.empty() ? "" : between) + line;
    return text;
}
}  // namespace

TEST(TextDrawer, KnowsTheGameFontNamesAndInstalledFamilies) {
    EXPECT_TRUE(TextDrawer::hasFont("Helvetica-Bold"));
    EXPECT_TRUE(TextDrawer::hasFont("Thonburi"));
    EXPECT_TRUE(TextDrawer::hasFont("DejaVu Sans"));
    EXPECT_FALSE(TextDrawer::hasFont("No Such Font 123"));
    // An unknown name gets the same family list as the empty name.
    EXPECT_EQ(TextDrawer::familiesFor("No Such Font 123"), TextDrawer::familiesFor(""));
}

TEST(TextDrawer, WrapsAtTheGivenWidth) {
    TextDrawer::Font font{"Helvetica", 20};
    float oneLineWidth = 0, oneLineHeight = 0, width = 0, height = 0;
    // The first measurement, with width 0, is the reference. At half its width the text must fit
    // that width and take at least two of its heights, less one unit of slack.
    ASSERT_TRUE(TextDrawer::measure("alpha beta gamma delta", font, 0, 0, oneLineWidth, oneLineHeight));
    ASSERT_TRUE(TextDrawer::measure("alpha beta gamma delta", font, oneLineWidth / 2, 0, width, height));
    EXPECT_LE(width, oneLineWidth / 2);
    EXPECT_GE(height, 2 * oneLineHeight - 1);
}

TEST(TextDrawer, DrawsInkInsideTheBoxOnly) {
    TextDrawer::Font font{"Helvetica", 24};
    std::vector<unsigned char> rgba(100 * 60 * 4, 0);
    // In the 100 by 60 buffer the box starts at row 30, so rows 0 to 29 must keep alpha 0 while
    // more than 20 pixels get ink.
    ASSERT_TRUE(TextDrawer::draw(rgba.data(), 100, 60, "Hg", font, 0, 30, 100, 30, TextDrawer::Align::Left,
                                 TextDrawer::Paint{1, 0, 0, 1}, 0, TextDrawer::Paint{}));
    EXPECT_GT(inkedPixels(rgba), 20);
    for (int row = 0; row < 30; ++row)
        for (int column = 0; column < 100; ++column) ASSERT_EQ(rgba[(row * 100 + column) * 4 + 3], 0);
}

// An address or a path longer than the width breaks inside itself, and the lines
// hold the text's own characters only: no hyphen is added where a word breaks,
// which would change the address a reader types.
TEST(TextDrawer, BreaksInsideALongWordWithoutAddingAHyphen) {
    const TextDrawer::Font font{"Helvetica-Bold", 30};
    const float width = 250;
    const std::string address = "https://velloria.example.org/support/support.php?lang=en%2Fvelloria.example.org";
    const std::string path = "/home/player/SavedGamesAndSettingsOfAllMyFavouriteGamesTogether/velloria/app.db";
    for (const std::string& text : {address, path, "No browser could be opened.\n" + address}) {
        SCOPED_TRACE(text);
        const std::vector<std::string> lines = TextDrawer::lines(text, font, width);
        EXPECT_GE(lines.size(), 3u);
        // Joining with no separator must give back the text exactly, so no character is added or
        // dropped, including the newline in the third text.
        EXPECT_EQ(joined(lines), text) << "lines: " << joined(lines, " | ");
        float measuredWidth = 0, measuredHeight = 0;
        ASSERT_TRUE(TextDrawer::measure(text, font, width, 0, measuredWidth, measuredHeight));
        // The measured width of the broken text must also stay within 250.
        EXPECT_LE(measuredWidth, width);
    }
}
