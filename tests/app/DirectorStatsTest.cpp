/*
 * Exercises the director's statistics display: three atlas labels for frame rate, draw calls and
 * vertices. StatsAccess lets a test set the timing fields and call showStats or calculateMPF
 * directly. The DirectorFixture tests drive one statistics step at a time and read back the label
 * texts, the label placement and the cached digit texture. DirectorStatsFrameTest instead runs
 * whole frames on the device screen and counts bright pixels to check where the labels land.
 */
#include "app/Director.h"
#include "content/LabelAtlas.h"
#include "foundation/AutoreleasePool.h"
#include "platform/GLView.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scenegraph/DirectorFixture.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge {
namespace {

// Reaches the director's statistics state through member pointers formed in a subclass.
struct StatsAccess : DisplayLinkDirector {
    // A pointer to a protected member formed through the derived class still has the declaring
    // class as its type. So each accessor here can apply it to any Director*, though the object is
    // never a StatsAccess.
    static LabelAtlas* fps(Director* d) { return d->*(&StatsAccess::_FPSLabel); }
    static LabelAtlas* batches(Director* d) { return d->*(&StatsAccess::_drawnBatchesLabel); }
    static LabelAtlas* vertices(Director* d) { return d->*(&StatsAccess::_drawnVerticesLabel); }
    static void setDelta(Director* d, float dt) { d->*(&StatsAccess::_deltaTime) = dt; }
    static void setAccumulated(Director* d, float dt) { d->*(&StatsAccess::_accumDt) = dt; }
    static void setSecondsPerFrame(Director* d, float spf) { d->*(&StatsAccess::_secondsPerFrame) = spf; }
    static void show(Director* d) { (d->*(&StatsAccess::showStats))(); }
    static void measure(Director* d) { (d->*(&StatsAccess::calculateMPF))(); }
};

using DirectorStatsTest = test::DirectorFixture;

// Returns the frame-rate, draw-call and vertex texts in that order; all three labels must exist,
// since each is dereferenced unchecked.
std::vector<std::string> texts(Director* d) {
    return {StatsAccess::fps(d)->getString(), StatsAccess::batches(d)->getString(),
            StatsAccess::vertices(d)->getString()};
}

TEST_F(DirectorStatsTest, LabelsShowSmoothedRateAndChangedCounters) {
    ASSERT_NE(StatsAccess::fps(director), nullptr);
    // Before anything is shown, the labels hold fixed-width zero placeholders.
    EXPECT_EQ(texts(director), (std::vector<std::string>{"00.0", "000", "00000"}));

    Renderer* renderer = director->getRenderer();
    // Steady 60 frames a second until the smoothing has forgotten every earlier frame.
    StatsAccess::setSecondsPerFrame(director, 0.005f);
    StatsAccess::setAccumulated(director, 0);
    renderer->setDrawnBatches(0);
    renderer->setDrawnVertices(0);
    // Each call blends a tenth of the new delta into the smoothed frame time. After 400 frames the
    // weight left on the start is 0.9^400, far below float precision, so the rate reads exactly
    // 60.0.
    for (int i = 0; i < 400; ++i) {
        StatsAccess::setDelta(director, 1.0f / 60);
        StatsAccess::show(director);
    }
    // Counts equal to the last shown ones leave the starting texts.
    EXPECT_EQ(texts(director), (std::vector<std::string>{"60.0 / 0.005", "000", "00000"}));

    // Each row sets the state before one showStats call and gives the three texts expected after
    // it.
    struct Frame {
        float accumulatedBefore, delta, secondsPerFrame;
        long batches, vertices;
        const char *fps, *calls, *verts;
    };
    // Smoothing advances on every row, even when the text waits. Row 2 moves 0.025 to 0.1 x 0.1 +
    // 0.9 x 0.025 = 0.0325 s unseen, so row 3 shows 1 / 0.03925 ≈ 25.5 and row 4 shows 1 /
    // 0.045325 ≈ 22.1. Counts sit right-aligned in six characters after the prefix, and a
    // seven-digit count widens the text. The zeros of row 4 differ from the 3 last shown, so they
    // are written.
    const Frame frames[] = {
        // Too little time gathered: the rate text waits.
        {0.0f, 1.0f / 60, 0.020f, 0, 0, "60.0 / 0.005", "000", "00000"},
        // 0.1 x 0.1 + 0.9 x 1/60 = 0.025 s.
        {0.09f, 0.1f, 0.020f, 12, 480, "40.0 / 0.020", "GL calls:    12", "GL verts:   480"},
        // Exactly 0.1 s gathered is not more than 0.1 s; same counts change nothing.
        {0.0f, 0.1f, 0.030f, 12, 480, "40.0 / 0.020", "GL calls:    12", "GL verts:   480"},
        {0.2f, 0.1f, 0.030f, 3, 1234567, "25.5 / 0.030", "GL calls:     3", "GL verts:1234567"},
        {0.2f, 0.1f, 0.030f, 0, 0, "22.1 / 0.030", "GL calls:     0", "GL verts:     0"},
    };
    int row = 0;
    for (const Frame& f : frames) {
        // The gathered time is set per row, so each row alone decides whether more than 0.1 s has
        // gathered.
        StatsAccess::setAccumulated(director, f.accumulatedBefore);
        StatsAccess::setDelta(director, f.delta);
        StatsAccess::setSecondsPerFrame(director, f.secondsPerFrame);
        renderer->setDrawnBatches(f.batches);
        renderer->setDrawnVertices(f.vertices);
        StatsAccess::show(director);
        EXPECT_EQ(texts(director), (std::vector<std::string>{f.fps, f.calls, f.verts})) << "frame " << row;
        ++row;
    }
}

TEST_F(DirectorStatsTest, RebuildForContentScaleKeepsTextsAndStacksLabels) {
    Renderer* renderer = director->getRenderer();
    renderer->setDrawnBatches(7);
    renderer->setDrawnVertices(28);
    StatsAccess::setAccumulated(director, 0.5f);
    StatsAccess::setDelta(director, 0.05f);
    StatsAccess::show(director);
    // These texts were written with 0.5 s gathered, so each label holds real values that a rebuild
    // has to carry over.
    const std::vector<std::string> before = texts(director);
    ASSERT_EQ(before[1], "GL calls:     7");

    const Vec2 origin = director->getVisibleOrigin();
    struct Case {
        float contentScale, labelScale, step;
    };
    // Each case sets a factor different from the one before, so every call rebuilds the labels.
    // Their scale is the reciprocal of the content scale, and the line step is a whole number of
    // points: 22/2 = 11, and 22/3 ≈ 7.33 is expected as 7.
    for (const Case& c : {Case{2.0f, 0.5f, 11.0f}, Case{1.0f, 1.0f, 22.0f}, Case{3.0f, 1.0f / 3, 7.0f}}) {
        director->setContentScaleFactor(c.contentScale);
        ASSERT_NE(StatsAccess::fps(director), nullptr);
        EXPECT_EQ(texts(director), before) << c.contentScale;
        EXPECT_FLOAT_EQ(StatsAccess::fps(director)->getScale(), c.labelScale);
        // The frame-rate label sits at the visible origin, and the other two stack upward from it
        // by one and two steps.
        EXPECT_EQ(StatsAccess::fps(director)->getPosition(), origin);
        EXPECT_EQ(StatsAccess::batches(director)->getPosition(), origin + Vec2(0, c.step));
        EXPECT_EQ(StatsAccess::vertices(director)->getPosition(), origin + Vec2(0, 2 * c.step));
    }
}

TEST_F(DirectorStatsTest, DigitImageIsCachedAtFourBitsWithoutChangingTheDefaultFormat) {
    for (auto format : {Texture2D::PixelFormat::RGBA8888, Texture2D::PixelFormat::RGB565}) {
        Texture2D::setDefaultAlphaPixelFormat(format);
        // Adding one makes each pass a real change of factor, which is what makes the digit
        // texture be built again under the newly set default format.
        director->setContentScaleFactor(director->getContentScaleFactor() + 1);
        EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), format);
        // The digit image is found in the texture cache under this key.
        Texture2D* texture = director->getTextureCache()->getTextureForKey("/ge_fps_images");
        ASSERT_NE(texture, nullptr);
        // Whatever default is set, the digit texture is four bits per channel, and the default
        // itself comes back unchanged from the rebuild.
        EXPECT_EQ(texture->getPixelFormat(), Texture2D::PixelFormat::RGBA4444);
        EXPECT_EQ(texture->getPixelsWide(), 999);
        EXPECT_EQ(texture->getPixelsHigh(), 54);
    }
    // The default alpha format is static state, so it is put back to RGBA8888 for the tests that
    // follow.
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA8888);
}

TEST_F(DirectorStatsTest, FrameTimeSmoothingStartsFromThePreviousMeasurementNotFromOneSecond) {
    // Many near-instant frames bring the smoothed frame time close to zero...
    for (int i = 0; i < 300; ++i) {
        director->drawScene();
        StatsAccess::measure(director);
    }
    // end() followed by mainLoop() leaves no director instance, so the pointer is replaced with a
    // newly made director below.
    director->end();
    director->mainLoop();

    // ...and a new director goes on from there; blending with its starting 1.0 s
    // would show at least 0.9 s.
    director = Director::getInstance();
    // The new director gets a 320 x 480 fixed-size view before it draws.
    test::FixedSizeView::attach(director, 320, 480);
    director->drawScene();
    StatsAccess::measure(director);
    // The 0.5 threshold separates the outcomes: carrying on from a near-zero value stays small,
    // while 0.1 x new + 0.9 x 1.0 is at least 0.9.
    EXPECT_LT(director->getSecondsPerFrame(), 0.5f);
}

TEST_F(DirectorStatsTest, FreshLabelsOfANewDirectorShowTheCurrentCounts) {
    director->getRenderer()->setDrawnBatches(5);
    director->getRenderer()->setDrawnVertices(20);
    StatsAccess::show(director);
    ASSERT_EQ(StatsAccess::batches(director)->getString(), "GL calls:     5");
    director->end();
    director->mainLoop();

    director = Director::getInstance();
    test::FixedSizeView::attach(director, 320, 480);
    // A new director starts from the placeholder texts again.
    EXPECT_EQ(StatsAccess::batches(director)->getString(), "000");
    // These counts equal those the previous director last showed. Seeing them written shows the
    // record of shown counts belongs to each director rather than outliving it.
    director->getRenderer()->setDrawnBatches(5);
    director->getRenderer()->setDrawnVertices(20);
    StatsAccess::show(director);
    EXPECT_EQ(StatsAccess::batches(director)->getString(), "GL calls:     5");
    EXPECT_EQ(StatsAccess::vertices(director)->getString(), "GL verts:    20");
}

// Whole director frames on the device screen, a virtual eighth of a second apart.
class DirectorStatsFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(screen.open(test::DeviceFrames::virtualClock()));
        director = screen.director();
    }

    void TearDown() override { screen.close(); }

    void tick() { screen.tick(); }

    // Bright pixels inside and outside the bottom-left corner box (device pixels).
    std::pair<int, int> brightInCornerAndElsewhere(int boxWidth, int boxHeight) const {
        // The presented frame holds four bytes per pixel in rows 640 pixels wide, top row first.
        // The height therefore comes from the byte count, and fromBottom flips the row index: in a
        // 640 x 1136 frame, row 0 has fromBottom 1135.
        const auto& frame = screen.presentedFrame();
        const int width = 640;
        const int height = static_cast<int>(frame.size() / 4 / width);
        int inside = 0;
        int outside = 0;
        for (int row = 0; row < height; ++row) {
            const int fromBottom = height - 1 - row;
            for (int x = 0; x < width; ++x) {
                const size_t i = (static_cast<size_t>(row) * width + x) * 4;
                // A pixel is bright when red, green and blue sum to at least 300; the fourth byte
                // is ignored.
                if (frame[i] + frame[i + 1] + frame[i + 2] < 300) continue;
                (x < boxWidth && fromBottom < boxHeight ? inside : outside)++;
            }
        }
        return {inside, outside};
    }

    test::DeviceFrames screen;
    Director* director = nullptr;
};

TEST_F(DirectorStatsFrameTest, StatisticsDrawInTheBottomLeftCornerOverTheScene) {
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 0, 0, 255)));
    director->runWithScene(scene);
    tick();
    ASSERT_FALSE(screen.presentedFrame().empty());
    // A box as large as the screen makes every bright pixel count as inside, so zero here means
    // nothing bright at all.
    EXPECT_EQ(brightInCornerAndElsewhere(640, 1136).first, 0) << "statistics are off by default";

    director->setDisplayStats(true);
    for (int i = 0; i < 3; ++i) tick();
    // Three lines of 32-point glyphs at most 15 cells wide, stacked 22 points apart,
    // on a screen of two device pixels per point.
    const auto counts = brightInCornerAndElsewhere(2 * 15 * 12, 2 * (44 + 32));
    EXPECT_GT(counts.first, 200);
    // Nothing bright outside the box means the labels draw nowhere else over the black scene.
    EXPECT_EQ(counts.second, 0);

    director->setDisplayStats(false);
    tick();
    // Turning statistics off removes them from the very next frame.
    EXPECT_EQ(brightInCornerAndElsewhere(640, 1136).first, 0);
}

}  // namespace
}  // namespace ge
