/*
 * Renders text through Device::getTextureDataForText and inspects the RGBA bitmaps it returns,
 * comparing against TextDrawer measurements where sizes matter. The tests check the canvas size
 * without constraints, vertical and horizontal placement inside fixed boxes, wrapping, fill and
 * stroke colours with premultiplied alpha, glyph coverage for several scripts and fonts, font-name
 * fallback, and that a null text leaves every output untouched.
 */
#include "platform/Device.h"
#include "platform/host/TextDrawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Bitmap from one render: four bytes per pixel in row-major order, with alpha in the fourth byte.
// A pixel counts as inked when its alpha is above zero.
struct Bitmap {
    ge::Data data;
    int width = 0;
    int height = 0;
    bool premultiplied = false;

    const unsigned char* pixel(int x, int y) const { return data.getBytes() + (y * width + x) * 4; }
    int inked() const {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) count += pixel(x, y)[3] > 0;
        return count;
    }
    // Bounds of the inked pixels: first and last row and column.
    void inkBounds(int& top, int& bottom, int& left, int& right) const {
        // The starting values lie past the edges, so a bitmap with no ink leaves top greater than
        // bottom and left greater than right.
        top = height, bottom = -1, left = width, right = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixel(x, y)[3] > 0) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
    }
};

ge::FontDefinition font(const std::string& name, int size) {
    ge::FontDefinition definition;
    definition._fontName = name;
    definition._fontSize = size;
    return definition;
}

Bitmap render(const char* text, const ge::FontDefinition& definition, int align) {
    Bitmap bitmap;
    bitmap.data =
        ge::Device::getTextureDataForText(text, definition, align, bitmap.width, bitmap.height, bitmap.premultiplied);
    return bitmap;
}

constexpr int kTopLeft = 0x11, kCenter = 0x33, kBottomRight = 0x22, kLeft = 0x31, kRight = 0x32;

}  // namespace

TEST(DeviceText, UnconstrainedCanvasIsTheMeasuredText) {
    ge::FontDefinition definition = font("Helvetica", 20);
    Bitmap bitmap = render("Hello", definition, kCenter);
    ASSERT_FALSE(bitmap.data.isNull());
    float width = 0, height = 0;
    ASSERT_TRUE(ge::host::TextDrawer::measure("Hello", {"Helvetica", 20}, 0, 0, width, height));
    EXPECT_EQ(bitmap.width, static_cast<int>(std::ceil(width)));
    EXPECT_EQ(bitmap.height, static_cast<int>(std::ceil(height)));
    EXPECT_EQ(bitmap.data.getSize(), static_cast<int64_t>(bitmap.width) * bitmap.height * 4);
    EXPECT_TRUE(bitmap.premultiplied);
    EXPECT_GT(bitmap.inked(), 0);
}

TEST(DeviceText, VerticalAlignmentPlacesTextInTheLargerBox) {
    ge::FontDefinition definition = font("Helvetica", 20);
    Bitmap loose = render("Hi", definition, kCenter);
    ASSERT_FALSE(loose.data.isNull());
    // This is the spare height left when the unconstrained text sits in a 100-pixel box. For a
    // 24-pixel render the spare height is 76, and centring then expects the ink 38 rows lower than
    // in the loose bitmap.
    const int room = 100 - loose.height;
    ASSERT_GT(room, 0);

    definition._dimensions = ge::Size(200, 100);
    struct Case {
        int align;
        int start;
    } cases[] = {{0x13, 0}, {0x33, room / 2}, {0x23, room}};
    int looseTop, b, l, r;
    loose.inkBounds(looseTop, b, l, r);
    for (const Case& c : cases) {
        Bitmap boxed = render("Hi", definition, c.align);
        ASSERT_EQ(boxed.width, 200);
        ASSERT_EQ(boxed.height, 100);
        int top, bottom, left, right;
        boxed.inkBounds(top, bottom, left, right);
        EXPECT_EQ(top, looseTop + c.start) << "alignment " << std::hex << c.align;
    }
}

TEST(DeviceText, HorizontalAlignmentAndWrapping) {
    ge::FontDefinition definition = font("Helvetica", 16);
    definition._dimensions = ge::Size(120, 0);
    const char* text = "one two three four five six seven";
    Bitmap left = render(text, definition, kLeft);
    Bitmap right = render(text, definition, kRight);
    ASSERT_FALSE(left.data.isNull());
    Bitmap single = render("one", font("Helvetica", 16), kLeft);
    // Wrapped into several lines inside the 120-pixel width.
    EXPECT_EQ(left.width, 120);
    // Seven words in 120 pixels must take at least three lines; the 2-pixel slack lets the wrapped
    // block be slightly shorter than three single-line renders.
    EXPECT_GE(left.height, 3 * single.height - 2);
    int top, bottom, leftInkLeft, leftInkRight, rightInkLeft, rightInkRight;
    left.inkBounds(top, bottom, leftInkLeft, leftInkRight);
    right.inkBounds(top, bottom, rightInkLeft, rightInkRight);
    // Left alignment must put ink within 3 pixels of the left edge and right alignment within 4
    // pixels of the right edge, and the right-aligned ink must start further in.
    EXPECT_LE(leftInkLeft, 3);
    EXPECT_GE(rightInkRight, 120 - 4);
    EXPECT_GT(rightInkLeft, leftInkLeft);
}

TEST(DeviceText, FillColourAndStroke) {
    ge::FontDefinition definition = font("Helvetica-Bold", 24);
    definition._fontFillColor = ge::Color3B(255, 0, 0);
    Bitmap red = render("Red", definition, kTopLeft);
    ASSERT_FALSE(red.data.isNull());
    int opaqueRed = 0;
    for (int y = 0; y < red.height; ++y)
        for (int x = 0; x < red.width; ++x) {
            const unsigned char* p = red.pixel(x, y);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 0);
            // A premultiplied channel can never exceed alpha, and a pure red fill must leave green
            // and blue at zero in every pixel, edges included.
            EXPECT_LE(p[0], p[3]);  // premultiplied
            opaqueRed += p[0] == 255 && p[3] == 255;
        }
    EXPECT_GT(opaqueRed, 10);

    definition._strokeEnabled = true;
    definition._strokeSize = 1.5f;
    definition._strokeColor = ge::Color3B(0, 0, 255);
    Bitmap stroked = render("Red", definition, kTopLeft);
    // A 1.5-pixel stroke is expected to make the canvas exactly 4 pixels wider and 4 pixels
    // taller.
    EXPECT_EQ(stroked.width, red.width + 4);
    EXPECT_EQ(stroked.height, red.height + 4);
    int blue = 0;
    for (int y = 0; y < stroked.height; ++y)
        for (int x = 0; x < stroked.width; ++x) blue += stroked.pixel(x, y)[2] > 128;
    EXPECT_GT(blue, 10);
}

TEST(DeviceText, EveryGameLanguageHasGlyphs) {
    const char* texts[] = {
        "Sorry!!", "お使いの端末はサポートしておりません。", "繁體中文設定", "简体中文设置", "한국어 설정", "ภาษาไทย"};
    // The empty name selects the system font. Every script must have no missing glyphs and leave
    // more than 20 inked pixels.
    for (const char* name : {"Helvetica", "Helvetica-Bold", "Thonburi", "Thonburi-Bold", ""}) {
        for (const char* text : texts) {
            EXPECT_EQ(ge::host::TextDrawer::missingGlyphs(text, {name, 18}), 0) << name << ": " << text;
            Bitmap bitmap = render(text, font(name, 18), kCenter);
            ASSERT_FALSE(bitmap.data.isNull()) << name << ": " << text;
            EXPECT_GT(bitmap.inked(), 20) << name << ": " << text;
        }
    }
}

TEST(DeviceText, FontNamesFallBack) {
    Bitmap system = render("Fallback", font("", 20), kCenter);
    Bitmap unknown = render("Fallback", font("No Such Font At All", 20), kCenter);
    ASSERT_FALSE(unknown.data.isNull());
    // An unknown name must fall back to the same font as the empty name, which the test checks
    // through equal canvas sizes.
    EXPECT_EQ(unknown.width, system.width);
    EXPECT_EQ(unknown.height, system.height);
    EXPECT_GT(unknown.inked(), 0);

    Bitmap bare = render("Path", font("Helvetica-Bold", 20), kCenter);
    Bitmap path = render("Path", font("fonts/Helvetica-Bold.ttf", 20), kCenter);
    ASSERT_EQ(path.width, bare.width);
    ASSERT_EQ(path.height, bare.height);
    // A path with a directory and a .ttf extension must resolve to the bare font name and give a
    // byte-identical bitmap.
    EXPECT_EQ(0, memcmp(path.data.getBytes(), bare.data.getBytes(), bare.data.getSize()));
}

TEST(DeviceText, NullTextLeavesOutputsAlone) {
    // The outputs start at values the call would not produce, so unchanged values show that a null
    // text writes nothing.
    int width = 7, height = 9;
    bool premultiplied = false;
    ge::Data data =
        ge::Device::getTextureDataForText(nullptr, font("Helvetica", 12), kCenter, width, height, premultiplied);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    EXPECT_FALSE(premultiplied);
}
