/*
 * Checks how Scale9Sprite cuts a sprite frame into nine cells and places and scales them. It first
 * uses a generated texture whose colour encodes each texel's position, then the game's own sheets,
 * comparing presented pixels with the sheet image. Each test builds a node from a frame, adds it
 * to the scene and calls drawFrame before checking placement, because placement is only redone on
 * the next frame. Slices are looked up by row and column, with row 0 the top of the image and
 * column 0 its left.
 */
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "content/SpriteFrameFixture.h"
#include "scenegraph/LayerColor.h"
#include "ui/Scale9Sprite.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ge::test {
namespace {

using ui::Scale9Sprite;

// A 64 x 128 texture (content scale 1, so points are texels) with colour bands, and a frame
// of it at (8, 8): 30 x 60 untrimmed, the stored rectangle given per case.
class Scale9SpriteTest : public SpriteFrameFixture {
  protected:
    void SetUp() override {
        SpriteFrameFixture::SetUp();
        director->setContentScaleFactor(1);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Red is x * 4 (at most 252) and green is y * 2 (at most 254), so neither wraps
                // and every texel has its own colour.
                pixels.insert(pixels.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 2), 90, 255});
            }
        }
        texture = textureFromPixels(pixels, 64, 128, false, "scale9 bands");
        ASSERT_NE(texture, nullptr);
    }

    // Every frame claims an untrimmed size of 30 x 60. The stored rect and the offset say which
    // part of it is actually in the texture, so a trimmed frame is a smaller rect with a shifted
    // offset.
    SpriteFrame* frame(const Rect& rect, const Vec2& offset = Vec2(), bool rotated = false) {
        return SpriteFrame::createWithTexture(texture, rect, rotated, offset, Size(30, 60));
    }

    struct Placed {
        Vec2 position;
        Vec2 anchor;
        float scaleX, scaleY;
    };
    static Placed placed(Sprite* slice) {
        return {slice->getPosition(), slice->getAnchorPoint(), slice->getScaleX(), slice->getScaleY()};
    }

    Texture2D* texture = nullptr;
};

// The ASSERT returns from this helper on a null slice, so a missing cell fails once instead of
// crashing on the reads below. The anchor must match exactly and the rest within 1e-4.
void expectPlaced(Sprite* slice, const Vec2& position, const Vec2& anchor, float scaleX, float scaleY) {
    ASSERT_NE(slice, nullptr);
    EXPECT_NEAR(slice->getPosition().x, position.x, 1e-4);
    EXPECT_NEAR(slice->getPosition().y, position.y, 1e-4);
    EXPECT_EQ(slice->getAnchorPoint(), anchor);
    EXPECT_NEAR(slice->getScaleX(), scaleX, 1e-4);
    EXPECT_NEAR(slice->getScaleY(), scaleY, 1e-4);
}

// Worked values: the default thirds of a 30 x 60 frame give caps of 10 and 20, so at 90 x 100 the
// middle scales are (90 - 20) / 10 = 7 and (100 - 40) / 20 = 3. With insets (5, 10, 15, 30) the
// right cap is 10 and the bottom cap 20, giving (45 - 15) / 15 = 2 and (90 - 30) / 30 = 2. A size
// below the caps gives a middle scale of 0 while the caps keep their size.
struct GridCase {
    const char* name;
    Rect capInsets;
    Size size;
    // Left cap width L, bottom cap height B, scales h and v of the middle band, middle cell size.
    float L, B, h, v, cw, ch;
};

TEST_F(Scale9SpriteTest, NineSlicesAreCutAndPlacedForSizesAndCapInsets) {
    const GridCase cases[] = {
        {"default thirds at the natural size", Rect::ZERO, Size(30, 60), 10, 20, 1, 1, 10, 20},
        {"default thirds stretched", Rect::ZERO, Size(90, 100), 10, 20, 7, 3, 10, 20},
        {"own cap insets", Rect(5, 10, 15, 30), Size(45, 90), 5, 20, 2, 2, 15, 30},
        {"narrower than the caps: an empty middle, never a mirrored one", Rect::ZERO, Size(10, 20), 10, 20, 0, 0, 10,
         20},
        {"one axis below the caps", Rect(5, 10, 15, 30), Size(10, 150), 5, 20, 0, 4, 15, 30},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scale9Sprite* node = Scale9Sprite::create();
        ASSERT_TRUE(node->initWithSpriteFrame(frame(Rect(8, 8, 30, 60)), c.capInsets));
        node->setContentSize(c.size);
        scene->addChild(node);
        drawFrame();

        // A zero inset rect means the middle third, so the top-left cell is 10 x 20; otherwise the
        // insets' origin is that cell's size.
        const float cx = c.capInsets.equals(Rect::ZERO) ? 10 : c.capInsets.origin.x;
        const float cy = c.capInsets.equals(Rect::ZERO) ? 20 : c.capInsets.origin.y;
        // Cells in the texture: the frame starts at (8, 8), y down.
        EXPECT_EQ(node->getSlice(0, 0)->getTextureRect(), Rect(8, 8, cx, cy));
        EXPECT_EQ(node->getSlice(1, 1)->getTextureRect(), Rect(8 + cx, 8 + cy, c.cw, c.ch));
        // The bottom-right cell takes what the frame has left after the top-left and middle cells,
        // that is the right and bottom caps.
        EXPECT_EQ(node->getSlice(2, 2)->getTextureRect(),
                  Rect(8 + cx + c.cw, 8 + cy + c.ch, 30 - cx - c.cw, 60 - cy - c.ch));

        // CW and CH are the stretched middle's size on screen. Each slice is anchored at the
        // corner or edge it shares with the middle, so corners stay at scale 1 and edge cells
        // stretch along one axis only. In the stretched case slice (0, 2) sits at (80, 80) and
        // reaches (90, 100), the content size.
        const float CW = c.cw * c.h, CH = c.ch * c.v;
        // Row 2 is at the bottom on screen: the bottom-left corner's top-right point lands at (L,
        // B).
        expectPlaced(node->getSlice(2, 0), Vec2(c.L, c.B), Vec2(1, 1), 1, 1);
        expectPlaced(node->getSlice(2, 2), Vec2(c.L + CW, c.B), Vec2(0, 1), 1, 1);
        expectPlaced(node->getSlice(0, 0), Vec2(c.L, c.B + CH), Vec2(1, 0), 1, 1);
        expectPlaced(node->getSlice(0, 2), Vec2(c.L + CW, c.B + CH), Vec2(0, 0), 1, 1);
        expectPlaced(node->getSlice(1, 0), Vec2(c.L, c.B + CH / 2), Vec2(1, 0.5f), 1, c.v);
        expectPlaced(node->getSlice(1, 2), Vec2(c.L + CW, c.B + CH / 2), Vec2(0, 0.5f), 1, c.v);
        expectPlaced(node->getSlice(0, 1), Vec2(c.L + CW / 2, c.B + CH), Vec2(0.5f, 0), c.h, 1);
        expectPlaced(node->getSlice(2, 1), Vec2(c.L + CW / 2, c.B), Vec2(0.5f, 1), c.h, 1);
        expectPlaced(node->getSlice(1, 1), Vec2(c.L + CW / 2, c.B + CH / 2), Vec2(0.5f, 0.5f), c.h, c.v);
        // Removed so that the next case's node is the only one drawn.
        node->removeFromParent();
    }
}

TEST_F(Scale9SpriteTest, TrimmedFrameLaysOutOnTheUntrimmedSizeAndDropsEmptyCells) {
    // 12 of the 30 columns are stored, shifted left by 4: they cover untrimmed x 5 to 17.
    Scale9Sprite* node = Scale9Sprite::create();
    ASSERT_TRUE(node->initWithSpriteFrame(frame(Rect(8, 8, 12, 60), Vec2(-4, 0))));
    // The content size is the untrimmed 30 x 60, not the stored 12 x 60.
    EXPECT_EQ(node->getContentSize(), Size(30, 60));
    // The right column (untrimmed x 20 to 30) holds no stored texels, so none of its three cells
    // is created.
    EXPECT_EQ(node->getSlice(0, 2), nullptr);
    EXPECT_EQ(node->getSlice(1, 2), nullptr);
    EXPECT_EQ(node->getSlice(2, 2), nullptr);
    EXPECT_EQ(node->getSlices().size(), 6u);
    // The left cell covers untrimmed x 5 to 10, which is texture x 8 to 13. The middle row starts
    // 20 rows down, at texture y 28.
    EXPECT_EQ(node->getSlice(0, 0)->getTextureRect(), Rect(8, 8, 5, 20));
    EXPECT_EQ(node->getSlice(1, 1)->getTextureRect(), Rect(13, 28, 7, 20));

    node->setContentSize(Size(50, 60));
    scene->addChild(node);
    drawFrame();
    // Middle scale (50 - 20) / 10 = 3; the visible centre sits 1.5 left of the cell's centre.
    expectPlaced(node->getSlice(1, 1), Vec2(10 + 15 - 4.5f, 30), Vec2(0.5f, 0.5f), 3, 1);
    // The top edge cell shares the middle's x and sits at B + CH = 20 + 20.
    expectPlaced(node->getSlice(0, 1), Vec2(10 + 15 - 4.5f, 40), Vec2(0.5f, 0), 3, 1);
    // The 5-wide left cell is right-aligned to x 10, so it covers 5 to 10 just as in the untrimmed
    // image.
    expectPlaced(node->getSlice(1, 0), Vec2(10, 30), Vec2(1, 0.5f), 1, 1);
}

TEST_F(Scale9SpriteTest, PlacementWaitsForTheNextFrameAndSettersKeepTheSize) {
    Scale9Sprite* node = Scale9Sprite::create();
    ASSERT_TRUE(node->initWithSpriteFrame(frame(Rect(8, 8, 30, 60))));
    scene->addChild(node);
    drawFrame();
    node->setContentSize(Size(60, 60));
    node->setPreferredSize(Size(70, 100));
    // The two size calls made after drawFrame have not yet moved any slice: the middle still has
    // the scale 1 of the 30 x 60 layout.
    EXPECT_NEAR(node->getSlice(1, 1)->getScaleX(), 1, 1e-6);
    node->setCapInsets(Rect(5, 10, 20, 40));
    // New insets keep the preferred size. The right inset is 30 - 5 - 20 = 5 and the bottom one is
    // 60 - 10 - 40 = 10.
    EXPECT_EQ(node->getContentSize(), Size(70, 100));
    EXPECT_EQ(node->getInsetRight(), 5);
    EXPECT_EQ(node->getInsetBottom(), 10);
    drawFrame();
    // On the next frame the middle scales are (70 - 10) / 20 = 3 and (100 - 20) / 40 = 2, with the
    // centre at 5 + 60 / 2 and 10 + 80 / 2.
    expectPlaced(node->getSlice(1, 1), Vec2(5 + 30, 10 + 40), Vec2(0.5f, 0.5f), 3, 2);
}

TEST_F(Scale9SpriteTest, SwitchingNineSlicingOffShowsThePlainImageAndOnRestoresTheSlices) {
    Scale9Sprite* node = Scale9Sprite::create();
    ASSERT_TRUE(node->initWithSpriteFrame(frame(Rect(8, 8, 30, 60)), Rect(5, 10, 15, 30)));
    node->setContentSize(Size(100, 100));
    scene->addChild(node);
    node->setScale9Enabled(false);
    // With nine-slicing off there are no slices. The single sprite is centred in the 100 x 100
    // node and keeps the frame's own content size.
    EXPECT_TRUE(node->getSlices().empty());
    drawFrame();
    EXPECT_EQ(node->getSprite()->getPosition(), Vec2(50, 50));
    EXPECT_EQ(node->getSprite()->getContentSize(), Size(30, 60));

    node->setScale9Enabled(true);
    EXPECT_EQ(node->getSlices().size(), 9u);
    // The middle cell is again 15 x 30 at (8 + 5, 8 + 10), so the insets given at init survive
    // switching off and on.
    EXPECT_EQ(node->getSlice(1, 1)->getTextureRect(), Rect(13, 18, 15, 30));
}

TEST_F(Scale9SpriteTest, FlipsAreNegativeScalesBehindTheVisibleOnes) {
    Scale9Sprite* node = Scale9Sprite::create();
    node->setScaleX(2);
    node->setFlippedX(true);
    // The flip is folded into the transform as a negative scale while the getter reports the
    // positive one, and a later setScaleX keeps the flip.
    EXPECT_EQ(node->getScaleX(), 2);
    EXPECT_EQ(node->getNodeToParentAffineTransform().a, -2);
    node->setScaleX(3);
    EXPECT_EQ(node->getNodeToParentAffineTransform().a, -3);
    node->setScale(4);
    EXPECT_EQ(node->getScale(), 4);
    // Only X is flipped, so the uniform scale leaves the y entry positive.
    EXPECT_EQ(node->getNodeToParentAffineTransform().d, 4);
}

TEST_F(Scale9SpriteTest, MissingImagesAreRefusedWithoutACrash) {
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("no_such_frame.png"), nullptr);
    Scale9Sprite* node = Scale9Sprite::create();
    // An unknown frame name makes create fail, but initWithFile on a missing image still succeeds,
    // leaving a node with no slices. Every setter below must then do nothing rather than crash,
    // and no sprite is ever made.
    EXPECT_TRUE(node->initWithFile("no_such_image.png"));
    EXPECT_TRUE(node->getSlices().empty());
    node->setCapInsets(Rect(1, 1, 1, 1));
    node->setContentSize(Size(40, 40));
    node->setScale9Enabled(false);
    node->setScale9Enabled(true);
    node->setSpriteFrame(nullptr);
    scene->addChild(node);
    drawFrame();
    EXPECT_EQ(node->getSprite(), nullptr);
}

// Quadrants of an upright 16 x 32 image (red, green / blue, yellow) stored at (8, 8) of a
// magenta 64 x 64 texture, as is or turned a quarter clockwise.
Texture2D* quadrants(bool rotated) {
    const int w = 16, h = 32;
    auto upright = [&](int x, int y) -> std::array<uint8_t, 4> {
        bool top = y < h / 2, left = x < w / 2;
        if (top) return left ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 255, 0, 255};
        return left ? std::array<uint8_t, 4>{0, 0, 255, 255} : std::array<uint8_t, 4>{255, 255, 0, 255};
    };
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 64 * 64; ++i) pixels.insert(pixels.end(), {255, 0, 255, 255});
    // When rotated, the image is stored 32 wide and 16 tall. Stored texel (xs, ys) takes upright
    // texel (ys, h - 1 - xs), so stored (0, 0) is the upright bottom-left, which is blue.
    const int storedW = rotated ? h : w, storedH = rotated ? w : h;
    for (int ys = 0; ys < storedH; ++ys) {
        for (int xs = 0; xs < storedW; ++xs) {
            std::array<uint8_t, 4> c = rotated ? upright(ys, h - 1 - xs) : upright(xs, ys);
            // Each texel goes (8 + ys) rows and (8 + xs) columns into the 64-wide RGBA buffer,
            // leaving the magenta border around it.
            std::copy(c.begin(), c.end(), pixels.begin() + ((8 + ys) * 64 + 8 + xs) * 4);
        }
    }
    return textureFromPixels(pixels, 64, 64, false, rotated ? "quadrants rotated" : "quadrants upright");
}

TEST_F(Scale9SpriteTest, RotatedFrameDrawsTheSamePictureAsTheUprightOne) {
    std::vector<Rgb> pictures[2];
    for (int rotated = 0; rotated < 2; ++rotated) {
        SCOPED_TRACE(rotated);
        Texture2D* source = quadrants(rotated == 1);
        SpriteFrame* quarter =
            SpriteFrame::createWithTexture(source, Rect(8, 8, 16, 32), rotated == 1, Vec2(), Size(16, 32));
        Scale9Sprite* node = Scale9Sprite::create();
        // The insets (4, 8, 8, 16) take the middle half of each axis of the 16 x 32 image, so the
        // middle cell straddles all four quadrants.
        ASSERT_TRUE(node->initWithSpriteFrame(quarter, Rect(4, 8, 8, 16)));
        node->setContentSize(Size(120, 200));
        // The spot checks below expect the 120 x 200 node at (160, 284) to span x 100 to 220 and y
        // 184 to 384.
        node->setPosition(160, 284);
        // A fresh scene for each pass, so that the first pass's node is not drawn in the second.
        scene = Scene::create();
        scene->addChild(node);
        if (director->getRunningScene()) director->replaceScene(scene);
        drawFrame();
        for (float y = 186; y < 384; y += 7) {
            for (float x = 102; x < 220; x += 7) pictures[rotated].push_back(at(x, y));
        }
        // Quadrant colours where the stretched middle and the corners are.
        EXPECT_TRUE(near(at(105, 380), {255, 0, 0}));
        EXPECT_TRUE(near(at(215, 380), {0, 255, 0}));
        EXPECT_TRUE(near(at(105, 188), {0, 0, 255}));
        EXPECT_TRUE(near(at(215, 188), {255, 255, 0}));
        // The point (150, 270) is left of and below the centre, in the blue quarter of the
        // stretched middle. The point (99, 284) is just left of the node and must be black.
        EXPECT_TRUE(near(at(150, 270), {0, 0, 255}));
        EXPECT_TRUE(near(at(99, 284), {0, 0, 0}));
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    for (size_t i = 0; i < pictures[0].size(); ++i) {
        SCOPED_TRACE(i);
        // Each sample from the rotated frame must match the upright frame's sample at the same
        // point.
        EXPECT_TRUE(near(pictures[1][i], pictures[0][i]));
    }
}

TEST_F(Scale9SpriteTest, ChildrenAreDrawnAroundTheSlicesByTheirZOrder) {
    Scale9Sprite* node = Scale9Sprite::create();
    ASSERT_TRUE(node->initWithSpriteFrame(frame(Rect(8, 8, 30, 60))));
    node->setAnchorPoint(Vec2(0, 0));
    node->setPosition(100, 100);
    auto* below = LayerColor::create(Color4B(255, 255, 255, 255));
    below->setContentSize(Size(10, 10));
    node->addChild(below, -1);
    auto* above = LayerColor::create(Color4B(255, 255, 255, 255));
    above->setContentSize(Size(10, 10));
    above->setPosition(20, 0);
    node->addChild(above, 0);
    scene->addChild(node);
    drawFrame();
    // The z -1 child lies under the slices, so its white must not show. The z 0 child at x 120 to
    // 130 is drawn over them.
    EXPECT_FALSE(near(at(105, 105), {255, 255, 255}, 10));
    EXPECT_TRUE(near(at(125, 105), {255, 255, 255}));
}

}  // namespace
}  // namespace ge::test

namespace ge::test {
namespace {

// The game's own frames, loaded as start-up loads them, drawn at content scale 2 on the
// 640 x 1136 screen: every one of the nine cells shows its texels at the right place.
class Scale9GameFrameTest : public SpriteFrameFixture {
  protected:
    // Checks texels of the frame whose 5 x 5 neighbourhood is uniform against the presented
    // pixel at the place the nine-slice layout gives them.
    void expectCellsDrawn(const std::string& sheetImage, const std::string& frameName, const Size& size) {
        SCOPED_TRACE(frameName);
        Image image;
        ASSERT_TRUE(image.initWithImageFile((sourceDir() / ("Resources/HD/" + sheetImage)).string()));
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        ASSERT_NE(frame, nullptr);
        ASSERT_FALSE(frame->isRotated());
        // The frame's rect in pixels within the sheet image, used to read the expected texels
        // straight from the file.
        const Rect px = frame->getRectInPixels();

        Scale9Sprite* node = Scale9Sprite::createWithSpriteFrameName(frameName);
        ASSERT_NE(node, nullptr);
        node->setContentSize(size);
        node->setPosition(160, 284);
        scene->addChild(node);
        drawFrame();

        // In device pixels: the three column and row bands of the frame and of the screen.
        const float W = px.size.width, H = px.size.height;
        // With no cap insets each cap is a third of the frame in texels. The layout below expects
        // each cap texel to cover one device pixel at content scale 2, so only the middle band
        // stretches.
        const float capW = W / 3, capH = H / 3;
        // Device coordinates are points times 2, with y up. For the popup at 300 x 350, left =
        // (160 - 150) * 2 = 20 and top = (284 + 175) * 2 = 918.
        const float left = (160 - size.width / 2) * 2, top = (284 + size.height / 2) * 2;
        const float middleW = size.width * 2 - 2 * capW, middleH = size.height * 2 - 2 * capH;
        const float texelX[4] = {0, capW, 2 * capW, W}, texelY[4] = {0, capH, 2 * capH, H};
        const float screenX[4] = {left, left + capW, left + capW + middleW, left + 2 * capW + middleW};
        const float screenY[4] = {top, top - capH, top - capH - middleH, top - 2 * capH - middleH};

        const unsigned char* data = image.getData();
        auto texel = [&](int x, int y) {
            const unsigned char* p =
                data + (static_cast<size_t>(py(px) + y) * image.getWidth() + static_cast<size_t>(px.origin.x) + x) * 4;
            return Rgb{p[0], p[1], p[2]};
        };
        int checked = 0;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                SCOPED_TRACE(testing::Message() << "cell " << row << ", " << column);
                // sx and sy are device pixels per texel in this cell: 1 for the caps and the
                // stretch factor for the middle band.
                const float sx = (screenX[column + 1] - screenX[column]) / (texelX[column + 1] - texelX[column]);
                const float sy = (screenY[row] - screenY[row + 1]) / (texelY[row + 1] - texelY[row]);
                int inCell = 0;
                // Samples every 7th row and every 11th column, 3 texels in from the cell's edges,
                // at most 12 per cell.
                for (int y = static_cast<int>(texelY[row]) + 3; y < texelY[row + 1] - 3 && inCell < 12; y += 7) {
                    for (int x = static_cast<int>(texelX[column]) + 3; x < texelX[column + 1] - 3 && inCell < 12;
                         x += 11) {
                        Rgb centre = texel(x, y);
                        bool uniform = true;
                        // Only texels inside a 5 x 5 block of one colour are compared, so
                        // filtering and rounding of the mapped position cannot blend in a
                        // neighbour.
                        for (int dy = -2; dy <= 2 && uniform; ++dy) {
                            for (int dx = -2; dx <= 2 && uniform; ++dx) {
                                Rgb other = texel(x + dx, y + dy);
                                uniform = other.r == centre.r && other.g == centre.g && other.b == centre.b;
                            }
                        }
                        if (!uniform) continue;
                        // The texel's centre (+0.5) is mapped into the cell's screen band and
                        // truncated to a device pixel.
                        int deviceX = static_cast<int>(screenX[column] + (x - texelX[column] + 0.5f) * sx);
                        int deviceY = static_cast<int>(screenY[row] - (y - texelY[row] + 0.5f) * sy);
                        // Opaque texels only: the background behind is black.
                        const unsigned char* p = data + (static_cast<size_t>(py(px) + y) * image.getWidth() +
                                                         static_cast<size_t>(px.origin.x) + x) *
                                                            4;
                        // Partly transparent texels would be blended with the black background, so
                        // they are skipped.
                        if (p[3] != 255) continue;
                        EXPECT_TRUE(near(pixel(deviceX, deviceY), centre)) << "texel " << x << ", " << y;
                        ++inCell;
                        ++checked;
                    }
                }
            }
        }
        // At least 20 texels across all cells must have qualified, so a frame without uniform
        // regions cannot pass with nothing checked.
        EXPECT_GE(checked, 20);
        // Nothing beyond the node's rectangle.
        EXPECT_TRUE(near(pixel(static_cast<int>(left) - 3, 568), {0, 0, 0}));
        EXPECT_TRUE(near(pixel(static_cast<int>(screenX[3]) + 3, 568), {0, 0, 0}));
        EXPECT_TRUE(near(pixel(320, static_cast<int>(top) + 3), {0, 0, 0}));
        EXPECT_TRUE(near(pixel(320, static_cast<int>(screenY[3]) - 3), {0, 0, 0}));
        node->removeFromParent();
    }
    // The row of the frame's top edge in the sheet image, truncated.
    static int py(const Rect& px) { return static_cast<int>(px.origin.y); }
};

TEST_F(Scale9GameFrameTest, PopupAndButtonFramesStretchWithUnscaledCorners) {
    // The sheets are loaded as the game does at start-up, so both frames come from the cache.
    loadGameSheets();
    expectCellsDrawn("big_parts_sheet.png", "popup.png", Size(300, 350));
    expectCellsDrawn("parts_sheet.png", "button.png", Size(200, 44));
}

}  // namespace
}  // namespace ge::test
