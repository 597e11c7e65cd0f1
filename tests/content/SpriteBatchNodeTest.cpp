/*
 * Exercises SpriteBatchNode against a 64 x 16 texture of four coloured squares. Each test builds
 * sprites with square(n) and adds them to a batch node. It then checks the atlas (capacity, quad
 * count, slot contents), the atlas order of descendants, or the pixels and draw counts after
 * drawFrame. The tests expect sorting by z order when a frame is drawn, not when children are
 * added, so several check the order both before and after drawFrame. atlasOrder and slotHolds read
 * the atlas back, and atlasOrder also checks that each descendant's atlas index equals its
 * position.
 */
#include "content/Sprite.h"
#include "content/SpriteBatchNode.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "content/SpriteFrameFixture.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ge::test {
namespace {

// A 64 x 16 texture of four 16 x 16 squares: red, green, blue, white.
Texture2D* squaresTexture() {
    // The colour is picked per 16-pixel column block by x / 16: x 0..15 red, 16..31 green, 32..47
    // blue, 48..63 white.
    const std::array<std::array<uint8_t, 4>, 4> colours = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16; ++y) {
        // Each pixel appends four RGBA bytes, row after row, for 64 * 16 * 4 = 4096 bytes in all;
        // every row is identical.
        for (int x = 0; x < 64; ++x) pixels.insert(pixels.end(), colours[x / 16].begin(), colours[x / 16].end());
    }
    // The true flag is what the blend test below pairs with BlendFunc::ALPHA_PREMULTIPLIED; its
    // straight texture passes false.
    return textureFromPixels(pixels, 64, 16, true, "squares");
}

class SpriteBatchNodeTest : public SpriteFrameFixture {
  protected:
    void SetUp() override {
        SpriteFrameFixture::SetUp();
        texture = squaresTexture();
        ASSERT_NE(texture, nullptr);
    }

    // Square n of the texture (8 x 8 points at content scale 2).
    Sprite* square(int n) { return Sprite::createWithTexture(texture, Rect(8.0f * n, 0, 8, 8)); }

    // The batch node's descendants by their tags, in atlas order, each checked against its atlas index.
    static std::vector<int> atlasOrder(SpriteBatchNode* batch) {
        std::vector<int> tags;
        const auto& descendants = batch->getDescendants();
        for (size_t i = 0; i < descendants.size(); ++i) {
            // A descendant whose atlas index differs from its position fails the test, so every
            // call also checks that the descendants list and the atlas agree.
            EXPECT_EQ(descendants[i]->getAtlasIndex(), static_cast<ssize_t>(i));
            tags.push_back(descendants[i]->getTag());
        }
        return tags;
    }

    // Whether slot i of the atlas holds the sprite's current quad.
    static bool slotHolds(SpriteBatchNode* batch, ssize_t i, Sprite* sprite) {
        const V3F_C4B_T2F_Quad& a = batch->getTextureAtlas()->getQuads()[i];
        const V3F_C4B_T2F_Quad& b = sprite->getQuad();
        // Only the opposite corners bl and tr and their u coordinate are compared; the squares
        // differ in u, so that tells them apart.
        return a.bl.vertices == b.bl.vertices && a.tr.vertices == b.tr.vertices &&
               a.bl.texCoords.u == b.bl.texCoords.u && a.tr.texCoords.u == b.tr.texCoords.u;
    }

    // Assigned in SetUp, after the base fixture has been set up.
    Texture2D* texture = nullptr;
};

TEST_F(SpriteBatchNodeTest, AtlasStartsAt29QuadsAndGrowsByAThird) {
    // A requested capacity of 0 still gives an atlas of 29 quads.
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    // 29 sprites fill the atlas exactly, with no growth.
    for (int i = 0; i < 29; ++i) batch->addChild(square(i % 4));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    batch->addChild(square(0));
    // The expected capacities fit (capacity + 1) * 4 / 3 in integers: (29 + 1) * 4 / 3 = 40 on the
    // 30th quad, and (40 + 1) * 4 / 3 = 54 when the 41st arrives below.
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 30);
    for (int i = 0; i < 11; ++i) batch->addChild(square(1));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 54);
}

TEST_F(SpriteBatchNodeTest, ChildrenAreDrawnInZOrderWithChildrenBelowZeroBeforeTheirParent) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Sprite* a = square(0);
    Sprite* b = square(1);
    Sprite* c = square(2);
    batch->addChild(a, 5, 5);
    batch->addChild(b, -1, -1);
    batch->addChild(c, 3, 3);
    Sprite* below = square(3);
    Sprite* above = square(3);
    c->addChild(below, -2, 32);
    c->addChild(above, 4, 34);
    // Before any draw the atlas follows insertion order: the batch's own children first, then c's
    // children appended after them.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{5, -1, 3, 32, 34}));
    scene->addChild(batch);
    drawFrame();
    // Batch children go by z (b -1, c 3, a 5); within c, below (z -2) precedes c and above (z 4)
    // follows it.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{-1, 32, 3, 34, 5}));
    // The quads moved with their sprites.
    for (ssize_t i = 0; i < 5; ++i) EXPECT_TRUE(slotHolds(batch, i, batch->getDescendants()[i])) << i;

    // Reordering a grandchild sorts again on the next visit.
    above->setLocalZOrder(-3);
    drawFrame();
    // above now has z -3, lower than below's -2, so it comes first in c's negative group.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{-1, 34, 32, 3, 5}));
}

TEST_F(SpriteBatchNodeTest, DeeperSubtreesAreSortedToo) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Sprite* a = square(0);
    Sprite* b = square(1);
    batch->addChild(a, 0, 1);
    a->addChild(b, 0, 2);
    scene->addChild(batch);
    drawFrame();
    // Added to a grandchild after the batch node sorted: the later child is drawn first.
    b->addChild(square(2), 3, 3);
    b->addChild(square(3), -1, 4);
    drawFrame();
    // a (tag 1) comes first, then b's subtree: tag 4 (z -1) before b (tag 2), and tag 3 (z 3)
    // after it.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{1, 4, 2, 3}));
    // A child the tree refuses (it has a parent) gets no slot.
    testing::internal::CaptureStdout();
    // a->getChildByTag(2) is b itself; the captured output only keeps the refusal's log line out
    // of the test log.
    b->addChild(a->getChildByTag(2));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);
}

TEST_F(SpriteBatchNodeTest, RemovingASpriteShiftsTheLaterOnesDown) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 4; ++i) {
        sprites.push_back(square(i));
        batch->addChild(sprites.back(), 0, i);
    }
    Sprite* child = square(0);
    sprites[1]->addChild(child, 1, 10);
    // Before any draw, the child 10 of sprites[1] sits at the end of the atlas, not next to its
    // parent.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{0, 1, 2, 3, 10}));
    batch->removeChild(sprites[1], true);
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{0, 2, 3}));
    // Removing sprites[1] takes its child's quad too: 5 - 2 = 3 quads, with sprites 2 and 3 moved
    // down to indices 1 and 2.
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);
    EXPECT_EQ(sprites[1]->getBatchNode(), nullptr);
    // Both the removed sprite and its child are detached from the batch node.
    EXPECT_EQ(sprites[1]->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    EXPECT_EQ(child->getBatchNode(), nullptr);
    for (ssize_t i = 0; i < 3; ++i) EXPECT_TRUE(slotHolds(batch, i, batch->getDescendants()[i])) << i;

    // Removing all children empties both the descendants list and the atlas, and detaches the
    // remaining sprites.
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(sprites[0]->getBatchNode(), nullptr);
}

TEST_F(SpriteBatchNodeTest, SpritesThatOutliveTheirBatchNodeDrawAloneAgain) {
    drawFrame();  // the director keeps the scene from here on
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    batch->retain();
    Sprite* kept = square(2);
    kept->retain();
    Sprite* child = square(1);
    child->retain();
    kept->addChild(child);
    batch->addChild(kept);
    // Draining the pool leaves the explicit retains as the only references, so the
    // batch->release() below drops the batch node's last one.
    pool.clear();
    batch->release();
    EXPECT_EQ(kept->getBatchNode(), nullptr);
    EXPECT_EQ(child->getBatchNode(), nullptr);
    EXPECT_EQ(kept->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    // Changes no longer reach the freed atlas, and the sprite draws by itself.
    kept->setColor(Color3B(0, 0, 200));
    kept->setPosition(100, 100);
    scene->addChild(kept);
    drawFrame();
    // square(2) is blue (0, 0, 255); tinting it with (0, 0, 200) gives (0, 0, 200).
    EXPECT_TRUE(near(at(100, 100), {0, 0, 200}));
    // Balances the retains taken above.
    kept->release();
    child->release();
}

TEST_F(SpriteBatchNodeTest, BlendFollowsTheTextureAndOnlyItsOwnSpritesAreTaken) {
    SpriteBatchNode* premultiplied = SpriteBatchNode::createWithTexture(texture);
    EXPECT_EQ(premultiplied->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    // Sixteen bytes of 255 make a 2 x 2 white RGBA image; false makes it the straight-alpha case.
    Texture2D* straight = textureFromPixels(std::vector<uint8_t>(16, 255), 2, 2, false, "straight 2x2");
    SpriteBatchNode* plain = SpriteBatchNode::createWithTexture(straight);
    EXPECT_EQ(plain->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // -1 is the tag of a node created without one.
    EXPECT_EQ(plain->getDescription(), "<SpriteBatchNode | tag = -1>");

    testing::internal::CaptureStdout();
    // Both adds are refused, each with a log line: a plain Node is not a sprite, and the second
    // sprite uses a texture other than the batch's.
    premultiplied->addChild(Node::create());
    premultiplied->addChild(Sprite::createWithTexture(straight));
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("not a sprite"), std::string::npos) << output;
    EXPECT_NE(output.find("another texture"), std::string::npos) << output;
    EXPECT_TRUE(premultiplied->getChildren().empty());
    // A batch node whose image file can't be loaded is not created.
    EXPECT_EQ(SpriteBatchNode::create("no_such_image.png"), nullptr);
}

TEST_F(SpriteBatchNodeTest, ManySpritesDrawInOneCallAndFollowTheirChanges) {
    SpriteBatchNode* empty = SpriteBatchNode::createWithTexture(texture);
    scene->addChild(empty);
    drawFrame();
    // An empty batch node issues no draw batch.
    EXPECT_EQ(renderer()->getDrawnBatches(), 0);

    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 40; ++i) {
        Sprite* sprite = square(i % 4);
        // Two rows of 20 sprites, 12 points apart in x and 40 in y; each square is 8 points wide,
        // leaving a 4-point gap between neighbours.
        sprite->setPosition(10.0f + 12 * (i % 20), 100.0f + 40 * (i / 20));
        batch->addChild(sprite);
        sprites.push_back(sprite);
    }
    scene->addChild(batch);
    drawFrame();
    EXPECT_EQ(renderer()->getDrawnBatches(), 1);
    // Six vertices per quad: 40 * 6 = 240.
    EXPECT_EQ(renderer()->getDrawnVertices(), 40 * 6);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        // Each sprite is sampled at its centre; i % 4 picks the colour just as square(i % 4)
        // picked its texture rect.
        EXPECT_TRUE(near(at(10.0f + 12 * (i % 20), 100.0f + 40 * (i / 20)), colours[i % 4]));
    }

    // Moved, hidden, tinted and parented sprites rewrite their quads on the next frame.
    sprites[0]->setPosition(200, 300);
    sprites[1]->setVisible(false);
    sprites[2]->setColor(Color3B(0, 0, 128));
    Sprite* child = square(3);
    child->setPosition(4, 30);
    sprites[3]->addChild(child);
    // Moving the batch node shifts every sprite 10 points up, so the checks below add 10 to y,
    // e.g. sprites[0] is sampled at (200, 310).
    batch->setPosition(0, 10);
    drawFrame();
    EXPECT_EQ(renderer()->getDrawnBatches(), 1);
    EXPECT_TRUE(near(at(200, 310), colours[0]));
    // (10, 110) is where sprites[0] was, and (22, 110) is the hidden sprites[1]; both show the
    // black background.
    EXPECT_TRUE(near(at(10, 110), {0, 0, 0}));
    EXPECT_TRUE(near(at(22, 110), {0, 0, 0}));
    // The blue square tinted with (0, 0, 128).
    EXPECT_TRUE(near(at(34, 110), {0, 0, 128}));
    // The child's centre is (4, 30) from its parent's bottom-left corner (parent at 46, 110: corner 42, 106).
    EXPECT_TRUE(near(at(46, 136), colours[3]));
}

// 16-bit indices reach 16,384 quads; the sprites after those are still drawn where they are.
TEST_F(SpriteBatchNodeTest, SeventeenThousandSpritesAreAllDrawnInTheirPlaces) {
    // kFirstRuns is the 16,384-quad limit named in the comment above the test.
    constexpr int kCount = 17000, kFirstRuns = 16384;
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, kCount);
    // The first 16,384: red, on one spot; the rest: a grid of green, blue and white.
    for (int i = 0; i < kFirstRuns; ++i) {
        Sprite* sprite = square(0);
        sprite->setPosition(20, 20);
        batch->addChild(sprite);
    }
    // Rows of 28 sprites, 10 points apart in x and 12 in y; the 17000 - 16384 = 616 sprites fill
    // 22 rows.
    auto place = [](int k) { return Vec2(40.0f + 10 * (k % 28), 100.0f + 12 * (k / 28)); };
    for (int k = 0; k < kCount - kFirstRuns; ++k) {
        // k % 3 cycles squares 1 to 3 (green, blue, white), matching colours[k % 3] below.
        Sprite* sprite = square(1 + k % 3);
        sprite->setPosition(place(k));
        batch->addChild(sprite);
    }
    scene->addChild(batch);
    drawFrame();
    // All 17,000 quads reach the renderer: 17000 * 6 = 102,000 vertices.
    EXPECT_EQ(renderer()->getDrawnVertices(), kCount * 6);
    const Rgb colours[] = {{0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    EXPECT_TRUE(near(at(20, 20), {255, 0, 0}));
    int wrong = 0;
    // A sprite spans 4 points either side of its centre, and the next starts 6 points to its
    // right, so p.x + 5 falls in the 2-point gap.
    for (int k = 0; k < kCount - kFirstRuns; ++k) {
        const Vec2 p = place(k);
        if (!near(at(p.x, p.y), colours[k % 3])) ++wrong;
        // Between the grid's squares nothing is drawn.
        if (!near(at(p.x + 5, p.y), {0, 0, 0})) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SpriteBatchNodeTest, SheetSpritesShareTheSheetsBatch) {
    loadGameSheets();
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("button.png");
    // The batch node takes the sheet's texture, so sprites made from that sheet's frames can be
    // added to it.
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(frame->getTexture());
    Sprite* unbatched = Sprite::createWithSpriteFrameName("button.png");
    unbatched->setPosition(60, 60);
    scene->addChild(unbatched);
    for (int i = 0; i < 3; ++i) {
        Sprite* sprite = Sprite::createWithSpriteFrameName(i == 1 ? "arrow.png" : "button.png");
        sprite->setPosition(60, 160.0f + 100 * i);
        batch->addChild(sprite);
    }
    scene->addChild(batch);
    drawFrame();
    // One draw for the unbatched sprite and one for the whole batch.
    EXPECT_EQ(renderer()->getDrawnBatches(), 2);
    // Batched and unbatched sprites of one frame give the same pixels.
    for (auto [dx, dy] : {std::pair{-10.0f, -5.0f}, {0.0f, 0.0f}, {12.0f, 8.0f}}) {
        // Offsets around the first batched sprite (60, 160) and the unbatched one (60, 60), both
        // button.png, must match within 1.
        EXPECT_TRUE(near(at(60 + dx, 160 + dy), at(60 + dx, 60 + dy), 1));
    }
    // (60, 360) is the third batched sprite, again button.png; the one at y 260 used arrow.png.
    EXPECT_TRUE(near(at(60, 60), at(60, 360), 1));
}

TEST_F(SpriteBatchNodeTest, DerivedNodesPlaceQuadsThemselves) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 2);
    Sprite* tile = square(1);
    tile->setPosition(30, 30);
    // insertQuadFromSprite writes quads into the atlas without making the sprites children.
    batch->insertQuadFromSprite(tile, 0);
    Sprite* second = square(2);
    second->setPosition(50, 30);
    batch->insertQuadFromSprite(second, 1);
    Sprite* third = square(0);
    third->setPosition(70, 30);
    batch->insertQuadFromSprite(third, 2);
    // Three quads overflow capacity 2; 4 matches the (2 + 1) * 4 / 3 growth seen in the first
    // test.
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 4);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);
    EXPECT_TRUE(batch->getChildren().empty());
    EXPECT_TRUE(batch->getDescendants().empty());

    // A sprite for an existing slot joins the children without a new quad; from then on
    // its own changes are written into that slot.
    Sprite* handle = square(1);
    handle->setPosition(50, 30);
    // The sprite gets the batch node first; addSpriteWithoutQuad then records atlas index 1 and
    // tag 77 without adding a quad.
    handle->setBatchNode(batch);
    batch->addSpriteWithoutQuad(handle, 1, 77);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);
    EXPECT_EQ(batch->getChildByTag(77), handle);
    EXPECT_EQ(handle->getAtlasIndex(), 1);
    EXPECT_EQ(batch->getDescendants().size(), 1u);

    scene->addChild(batch);
    drawFrame();
    EXPECT_TRUE(near(at(30, 30), {0, 255, 0}));
    // Slot 1 first held second's blue quad; green at (50, 30) shows that handle's square(1) quad
    // was written over it.
    EXPECT_TRUE(near(at(50, 30), {0, 255, 0}));
    EXPECT_TRUE(near(at(70, 30), {255, 0, 0}));
}

}  // namespace
}  // namespace ge::test
