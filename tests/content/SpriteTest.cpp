/*
 * Exercises Sprite on the retina fixture (content scale 2, design 320 x 568) from two sides. The
 * quad a sprite builds (texture coordinates, vertex positions, colours, blend function) is checked
 * directly, and whole frames are drawn and their presented pixels compared with source texels.
 * Textures are made from RGBA vectors and kept in the texture cache by key. Tests that need the
 * game's sheets call loadGameSheets before looking frames up by name. Drawing goes through
 * drawFrame on the fixture's scene, and renderer counters and pixels are read after it.
 */
#include "content/Animation.h"
#include "content/AnimationCache.h"
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "content/SpriteFrameFixture.h"
#include "foundation/Vector.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ge::test {
namespace {

// The OpenGL blend factor values GL_ONE, GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, used to spell
// out the expected blend functions.
constexpr unsigned int kGlOne = 1;
constexpr unsigned int kGlSrcAlpha = 0x0302;
constexpr unsigned int kGlOneMinusSrcAlpha = 0x0303;

// A width x height RGBA image of one colour.
std::vector<uint8_t> solid(int width, int height, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> pixels;
    // Appends the four bytes once per pixel, so the result holds width * height * 4 bytes; a zero
    // or negative size gives an empty vector.
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return pixels;
}

using SpriteTest = SpriteFrameFixture;

TEST_F(SpriteTest, SpriteWithoutImageShowsAnEmptyRectOfTheSharedWhiteTexture) {
    Sprite* first = Sprite::create();
    Sprite* second = Sprite::create();
    ASSERT_NE(first, nullptr);
    // Both image-less sprites share this one cached 2 x 2 texture, found by its cache key.
    Texture2D* white = director->getTextureCache()->getTextureForKey("/ge_2x2_white_image");
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(first->getTexture(), white);
    EXPECT_EQ(second->getTexture(), white);
    EXPECT_EQ(white->getPixelsWide(), 2);
    EXPECT_EQ(first->getTextureRect(), Rect::ZERO);
    EXPECT_EQ(first->getContentSize(), Size::ZERO);
    // A straight-alpha texture: plain alpha blending, colours not premultiplied.
    EXPECT_EQ(first->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(first->isOpacityModifyRGB());

    Sprite* file = Sprite::create("title.png");
    ASSERT_NE(file, nullptr);
    // Clearing the texture of a sprite made from a file falls back to the same shared white
    // texture instead of leaving none.
    file->setTexture(nullptr);
    EXPECT_EQ(file->getTexture(), white);
    EXPECT_EQ(Sprite::create("no_such_image.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

TEST_F(SpriteTest, TextureCoordinatesStayHalfATexelInsideTheRectangle) {
    // At scale 1 the rect is in texels of the 32 x 16 texture, and the expected coordinates rely
    // on that.
    director->setContentScaleFactor(1);
    Texture2D* texture = textureFromPixels(solid(32, 16, {255, 255, 255, 255}), 32, 16, false, "coords");
    ASSERT_NE(texture, nullptr);
    struct Case {
        Rect rect;
        bool rotated, flipX, flipY;
        // bl, br, tl, tr as (u, v)
        std::array<float, 8> uv;
    };
    // Each edge is pulled half a texel inward: l = 0.5 / 32, r = 31.5 / 32, t = 0.5 / 16, b = 15.5
    // / 16. Because v grows downward, the bottom corners take b.
    const float l = 1 / 64.0f, r = 1 / 64.0f + 62 / 64.0f, t = 1 / 32.0f, b = 1 / 32.0f + 30 / 32.0f;
    // Rotated (4, 2, 8, 12): the 8 wide, 12 high rectangle lies 12 texels across and 8 down.
    const float rl = 9 / 64.0f, rr = 9 / 64.0f + 22 / 64.0f, rt = 5 / 32.0f, rb = 5 / 32.0f + 14 / 32.0f;
    // In the rotated rows, bottom left takes (rl, rt) and top right takes (rr, rb). Flipping X
    // therefore swaps the v values and flipping Y swaps the u values, the reverse of the upright
    // rows.
    const Case cases[] = {
        {Rect(0, 0, 32, 16), false, false, false, {l, b, r, b, l, t, r, t}},
        {Rect(0, 0, 32, 16), false, true, false, {r, b, l, b, r, t, l, t}},
        {Rect(0, 0, 32, 16), false, false, true, {l, t, r, t, l, b, r, b}},
        {Rect(4, 2, 8, 12), true, false, false, {rl, rt, rl, rb, rr, rt, rr, rb}},
        {Rect(4, 2, 8, 12), true, true, false, {rl, rb, rl, rt, rr, rb, rr, rt}},
        {Rect(4, 2, 8, 12), true, false, true, {rr, rt, rr, rb, rl, rt, rl, rb}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotated << c.flipX << c.flipY);
        Sprite* sprite = Sprite::createWithTexture(texture, c.rect, c.rotated);
        ASSERT_NE(sprite, nullptr);
        // Setting a flip twice is the same as once.
        for (int i = 0; i < 2; ++i) {
            // The flip setters set a state rather than toggle it; a toggle would undo the flip on
            // the second pass.
            sprite->setFlippedX(c.flipX);
            sprite->setFlippedY(c.flipY);
        }
        const V3F_C4B_T2F_Quad& q = sprite->getQuad();
        const std::array<float, 8> uv = {q.bl.texCoords.u, q.bl.texCoords.v, q.br.texCoords.u, q.br.texCoords.v,
                                         q.tl.texCoords.u, q.tl.texCoords.v, q.tr.texCoords.u, q.tr.texCoords.v};
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(uv[i], c.uv[i]) << "coordinate " << i;
        // Content size stays the rect's size, 8 x 12, even for the rotated frame; rotation changes
        // only the texture coordinates.
        EXPECT_EQ(sprite->getContentSize(), c.rect.size);
    }
}

TEST_F(SpriteTest, TrimmedFramesSitAtTheirOffsetAndFlippingMirrorsIt) {
    Sprite* sprite = Sprite::create();
    sprite->setSpriteFrame(
        SpriteFrame::createWithTexture(nullptr, Rect(0, 0, 40, 60), false, Vec2(4, -6), Size(80, 80)));
    // At scale 2 the pixel values are halved: rect 20 x 30, offset (2, -3), original size 40 x 40,
    // and the content size is the original size.
    EXPECT_EQ(sprite->getContentSize(), Size(40, 40));
    // x = 2 + (40 - 20) / 2 = 12 and y = -3 + (40 - 30) / 2 = 2.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(12, 2));
    const V3F_C4B_T2F_Quad& q = sprite->getQuad();
    EXPECT_EQ(q.bl.vertices, Vec3(12, 2, 0));
    // The quad spans the trimmed rect from the offset: (12, 2) + (20, 30) = (32, 32).
    EXPECT_EQ(q.tr.vertices, Vec3(32, 32, 0));
    sprite->setFlippedX(true);
    // Flipping X negates the offset's x: -2 + 10 = 8. Flipping Y then gives 3 + 5 = 8.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(8, 2));
    sprite->setFlippedY(true);
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(8, 8));
    EXPECT_EQ(sprite->getQuad().bl.vertices, Vec3(8, 8, 0));
}

TEST_F(SpriteTest, BlendAndColourFollowWhetherTheTextureIsPremultiplied) {
    Texture2D* premultiplied = textureFromPixels(solid(4, 4, {255, 255, 255, 255}), 4, 4, true, "premultiplied");
    Texture2D* straight = textureFromPixels(solid(4, 4, {255, 255, 255, 255}), 4, 4, false, "straight");
    struct Case {
        Texture2D* texture;
        BlendFunc blend;
        Color4B corner;
    };
    // With a premultiplied texture the vertex colour is scaled by opacity (200 * 128 / 255 ≈ 100,
    // 100 → 50, 50 → 25) and blending uses ONE. With straight alpha the colour stays as set and
    // SRC_ALPHA does the scaling.
    const Case cases[] = {
        {premultiplied, {kGlOne, kGlOneMinusSrcAlpha}, Color4B(100, 50, 25, 128)},
        {straight, {kGlSrcAlpha, kGlOneMinusSrcAlpha}, Color4B(200, 100, 50, 128)},
    };
    for (const Case& c : cases) {
        Sprite* sprite = Sprite::createWithTexture(c.texture);
        sprite->setColor(Color3B(200, 100, 50));
        sprite->setOpacity(128);
        EXPECT_EQ(sprite->getBlendFunc(), c.blend);
        for (const V3F_C4B_T2F* corner : {&sprite->getQuad().bl, &sprite->getQuad().tr}) {
            EXPECT_EQ(corner->colors, c.corner);
        }
    }
    // Switching texture kinds switches the rule.
    Sprite* sprite = Sprite::createWithTexture(straight);
    // Changing the texture derives the blend function and the opacity-modifies-RGB flag again from
    // the new texture, not from the sprite's earlier one.
    sprite->setTexture(premultiplied);
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(sprite->isOpacityModifyRGB());
}

TEST_F(SpriteTest, SheetFramesShowTheirRectangleAndDescribeThemselvesAfresh) {
    loadGameSheets();
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("button.png");
    ASSERT_NE(frame, nullptr);
    Sprite* sprite = Sprite::createWithSpriteFrameName("button.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture(), frame->getTexture());
    // The rect is in points. The content size equals the rect size, so this frame carries no
    // trimming.
    EXPECT_EQ(sprite->getTextureRect(), Rect(429, 195, 48, 30));
    EXPECT_EQ(sprite->getContentSize(), Size(48, 30));
    // The sprite holds a distinct frame object, checked below, so isFrameDisplayed must compare
    // frame contents rather than pointers.
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_FALSE(sprite->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName("arrow.png")));

    SpriteFrame* shown = sprite->getSpriteFrame();
    EXPECT_NE(shown, frame);
    EXPECT_EQ(shown->getRectInPixels(), frame->getRectInPixels());
    EXPECT_EQ(shown->getOriginalSizeInPixels(), frame->getOriginalSizeInPixels());
    EXPECT_EQ(shown->getTexture(), frame->getTexture());

    sprite->setTag(7);
    // The description carries the node tag and the texture's GL name, so it reflects the state at
    // the time it is asked for.
    EXPECT_EQ(sprite->getDescription(),
              "<Sprite | Tag = 7, TextureID = " + std::to_string(frame->getTexture()->getName()) + ">");

    sprite->setSpriteFrameWithName("arrow.png");
    // Switching frames by name takes the new frame's size; arrow.png is 28 x 44.
    EXPECT_EQ(sprite->getContentSize(), Size(28, 44));
}

TEST_F(SpriteTest, FramesOfCachedAnimationsAreShownByIndexAndBadNamesChangeNothing) {
    loadGameSheets();
    Vector<SpriteFrame*> frames;
    for (const char* name : {"arrow.png", "button.png"}) {
        frames.pushBack(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
    }
    AnimationCache::getInstance()->addAnimation(Animation::createWithSpriteFrames(frames, 0.1f), "walk");
    Sprite* sprite = Sprite::createWithSpriteFrameName("arrow.png");
    // Index 1 of walk is the button frame.
    sprite->setDisplayFrameWithAnimationName("walk", 1);
    EXPECT_TRUE(sprite->isFrameDisplayed(frames.at(1)));
    // Both an index past the two frames and an unknown animation name are ignored, and the button
    // frame stays shown.
    sprite->setDisplayFrameWithAnimationName("walk", 2);
    sprite->setDisplayFrameWithAnimationName("run", 0);
    EXPECT_TRUE(sprite->isFrameDisplayed(frames.at(1)));
    EXPECT_EQ(Sprite::createWithSpriteFrameName("run.png"), nullptr);
}

// Samples of the sheet image where the texel and its neighbours agree, so filtering cannot change them.
struct Sample {
    int x, y;  // texel inside the frame, from the frame's top-left corner
    Rgb colour;
};

// Picks up to `wanted` texels inside the frame rect on a grid 5 texels apart across and 3 down,
// starting 2 in from each edge. It keeps only texels whose 5 x 5 neighbourhood has the same RGB;
// alpha is ignored. The 2-texel margin keeps each neighbourhood inside the rect. For the 96 x 60
// pixel button frame there are 19 columns by 19 rows of candidates before the cap.
std::vector<Sample> uniformSamples(const Image& image, const Rect& rect, size_t wanted) {
    std::vector<Sample> samples;
    const unsigned char* data = image.getData();
    auto texel = [&](int x, int y) {
        // Reads 4 bytes per pixel, rows from the top, indexed by absolute sheet coordinates.
        const unsigned char* p = data + (static_cast<size_t>(y) * image.getWidth() + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    };
    const int x0 = static_cast<int>(rect.origin.x), y0 = static_cast<int>(rect.origin.y);
    for (int y = 2; y < rect.size.height - 2 && samples.size() < wanted; y += 3) {
        for (int x = 2; x < rect.size.width - 2 && samples.size() < wanted; x += 5) {
            Rgb centre = texel(x0 + x, y0 + y);
            bool uniform = true;
            for (int dy = -2; dy <= 2 && uniform; ++dy) {
                for (int dx = -2; dx <= 2 && uniform; ++dx) {
                    Rgb other = texel(x0 + x + dx, y0 + y + dy);
                    uniform = other.r == centre.r && other.g == centre.g && other.b == centre.b;
                }
            }
            if (uniform) samples.push_back({x, y, centre});
        }
    }
    return samples;
}

TEST_F(SpriteTest, SheetFrameDrawsItsTexelsOneToOneOnTheRetinaScreen) {
    loadGameSheets();
    Image image;
    // The HD sheet file is read directly, so the expected colours come from the source file rather
    // than from the texture under test.
    ASSERT_TRUE(image.initWithImageFile((sourceDir() / "Resources/HD/parts_sheet.png").string()));
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("button.png");
    ASSERT_NE(frame, nullptr);
    std::vector<Sample> samples = uniformSamples(image, frame->getRectInPixels(), 40);
    ASSERT_GE(samples.size(), 10u);

    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    // A bottom-left anchor at design (100, 200) puts the frame's bottom-left corner at device
    // (200, 400) under content scale 2.
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(100, 200);
    scene->addChild(sprite);
    // A second sprite of the same sheet joins the first one's draw call.
    Sprite* other = Sprite::createWithSpriteFrameName("arrow.png");
    other->setPosition(250, 450);
    scene->addChild(other);
    drawFrame();
    // Both sprites use the same sheet texture and share one batch: two quads at six vertices each.
    EXPECT_EQ(renderer()->getDrawnBatches(), 1);
    EXPECT_EQ(renderer()->getDrawnVertices(), 12);

    // The 60 pixel tall frame covers device rows 400 to 459, so its top row is 459; sample y
    // counts downward from there.
    const int left = 200, top = 400 + 60 - 1;  // device pixels of the frame's top-left texel
    for (const Sample& s : samples) {
        SCOPED_TRACE(testing::Message() << "texel " << s.x << ", " << s.y);
        // Each texel maps to exactly one device pixel here, and the uniform neighbourhoods keep
        // filtering from changing the sampled colour.
        EXPECT_TRUE(near(pixel(left + s.x, top - s.y), s.colour));
    }
    // Nothing outside the rectangle.
    for (auto [x, y] : {std::pair{left - 2, 430}, {left + 98, 430}, {230, top + 3}, {230, 400 - 3}}) {
        // Points two or three pixels beyond each edge of the box (columns 200 to 295, rows 400 to
        // 459) must stay black.
        EXPECT_TRUE(near(pixel(x, y), {0, 0, 0}));
    }
}

// Quadrants of an upright 16 x 32 image: red top left, green top right, blue bottom left,
// yellow bottom right; stored at (8, 8) of a 64 x 64 magenta texture, either as is or
// turned a quarter clockwise (then 32 wide, 16 high).
Texture2D* quadrantTexture(bool rotated, const std::string& key) {
    const int w = 16, h = 32;
    auto upright = [&](int x, int y) -> std::array<uint8_t, 4> {
        bool topHalf = y < h / 2, leftHalf = x < w / 2;
        if (topHalf) return leftHalf ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 255, 0, 255};
        return leftHalf ? std::array<uint8_t, 4>{0, 0, 255, 255} : std::array<uint8_t, 4>{255, 255, 0, 255};
    };
    // The magenta around the frame shows up in the checks if sampling strays outside the rect.
    std::vector<uint8_t> pixels = solid(64, 64, {255, 0, 255, 255});
    const int storedW = rotated ? h : w, storedH = rotated ? w : h;
    for (int ys = 0; ys < storedH; ++ys) {
        for (int xs = 0; xs < storedW; ++xs) {
            // A quarter turn clockwise puts upright (x, y) at stored (h - 1 - y, x).
            std::array<uint8_t, 4> c = rotated ? upright(ys, h - 1 - xs) : upright(xs, ys);
            // For example, rotated stored (0, 0) takes upright (0, 31), the bottom-left blue
            // texel, so the stored image's top-left corner is blue.
            std::copy(c.begin(), c.end(), pixels.begin() + ((8 + ys) * 64 + 8 + xs) * 4);
        }
    }
    return textureFromPixels(pixels, 64, 64, true, key);
}

TEST_F(SpriteTest, RotatedAndFlippedFramesDrawTheImageTheRightWayRound) {
    Texture2D* plain = quadrantTexture(false, "plain quadrants");
    Texture2D* turned = quadrantTexture(true, "turned quadrants");
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    struct Case {
        bool rotated, flipX, flipY;
        std::array<Rgb, 4> expected;  // top left, top right, bottom left, bottom right
    };
    // The rotated rows expect the same colours as the upright rows, so drawing must undo the
    // quarter turn before it applies the flips.
    const Case cases[] = {
        {false, false, false, {red, green, blue, yellow}}, {false, true, false, {green, red, yellow, blue}},
        {false, false, true, {blue, yellow, red, green}},  {false, true, true, {yellow, blue, green, red}},
        {true, false, false, {red, green, blue, yellow}},  {true, true, false, {green, red, yellow, blue}},
        {true, false, true, {blue, yellow, red, green}},   {true, true, true, {yellow, blue, green, red}},
    };
    int i = 0;
    std::vector<Vec2> corners;
    for (const Case& c : cases) {
        SpriteFrame* frame = SpriteFrame::createWithTexture(c.rotated ? turned : plain, Rect(8, 8, 16, 32), c.rotated,
                                                            Vec2::ZERO, Size(16, 32));
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        // The 16 x 32 pixel rect becomes 8 x 16 points at content scale 2, whether or not it is
        // stored rotated.
        ASSERT_EQ(sprite->getContentSize(), Size(8, 16));
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        sprite->setAnchorPoint(Vec2(0, 0));
        // Drawn twice as large: 32 x 64 device pixels, quadrants of 16 x 32.
        sprite->setScale(2);
        // Each sprite is 16 x 32 design points. They are placed 40 apart in four columns and 60
        // apart in two rows, so none overlap.
        Vec2 origin(20.0f + 40 * (i % 4), 100.0f + 60 * (i / 4));
        sprite->setPosition(origin);
        corners.push_back(origin);
        scene->addChild(sprite);
        ++i;
    }
    drawFrame();
    for (size_t k = 0; k < corners.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "rotated " << c.rotated << " flipX " << c.flipX << " flipY " << c.flipY);
        const Vec2& o = corners[k];
        // The probes hit quadrant centres in design points: x 4 and 12 across the 16-point width,
        // y 24 for the top half and 8 for the bottom half.
        EXPECT_TRUE(near(at(o.x + 4, o.y + 24), c.expected[0]));
        EXPECT_TRUE(near(at(o.x + 12, o.y + 24), c.expected[1]));
        EXPECT_TRUE(near(at(o.x + 4, o.y + 8), c.expected[2]));
        EXPECT_TRUE(near(at(o.x + 12, o.y + 8), c.expected[3]));
    }
}

TEST_F(SpriteTest, SpriteOutsideTheWindowSubmitsNothingUntilItMovesBackIn) {
    Texture2D* texture = textureFromPixels(solid(8, 8, {0, 255, 0, 255}), 8, 8, true, "green");
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setPosition(-100, -100);
    scene->addChild(sprite);
    // Placed wholly off screen, the sprite is culled and no batch is drawn.
    drawFrame();
    EXPECT_FALSE(sprite->isInsideBounds());
    EXPECT_EQ(renderer()->getDrawnBatches(), 0);
    sprite->setPosition(50, 50);
    drawFrame();
    EXPECT_TRUE(sprite->isInsideBounds());
    EXPECT_EQ(renderer()->getDrawnBatches(), 1);
    // Once back inside the window it is drawn again, and design point (50, 50) lies on the green
    // sprite.
    EXPECT_TRUE(near(at(50, 50), {0, 255, 0}));
}

}  // namespace
}  // namespace ge::test
