#pragma once

#include "app/Director.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class GEEAGLView;

namespace ge {
class GLViewImpl;
}

namespace ge::test {

// A pixel of the presented frame; (-1, -1, -1) for one outside the screen.
struct Rgb {
    int r, g, b;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline ::testing::AssertionResult near(const Rgb& actual, const Rgb& expected, int tolerance = 2) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// Whole director frames as the device shows them: the platform view over the
// 640 x 1136 device screen, design size 320 x 568, the director drawing on it, and
// the presented frame to read pixels from. A frame test opens it in SetUp and
// closes it in TearDown.
class DeviceFrames {
  public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 1136;

    struct Options {
        Director::Projection projection = Director::Projection::_2D;
        // Left as the director has it when 0.
        float contentScaleFactor = 0;
        // Set before the design size rather than after it.
        bool contentScaleFirst = false;
        // Frames a virtual eighth of a second apart (tick()) instead of the system clock.
        bool virtualTime = false;
    };

    // Frames a virtual eighth of a second apart, the rest as by default.
    static Options virtualClock() {
        Options options;
        options.virtualTime = true;
        return options;
    }

    // Ends any director left behind, opens the view and starts a new director on
    // it. A fatal test failure when the view cannot be made: call it inside
    // ASSERT_NO_FATAL_FAILURE.
    void open(const Options& options);
    void open() { open(Options()); }
    // Ends the director, runs beforeViewCloses (while the GL objects it made can
    // still be released), closes the view and empties the autorelease pool.
    void close(const std::function<void()>& beforeViewCloses = {});

    // Runs the scene if none runs yet, then draws one frame.
    void drawFrame(Scene* scene);
    // Moves the virtual clock an eighth of a second and runs one turn of the loop.
    void tick();

    // The presented frame, RGBA rows from the top.
    const std::vector<uint8_t>& presentedFrame() const;
    // The presented pixel at a device pixel, origin bottom left.
    Rgb pixel(int column, int row) const;
    // The presented pixel under a design point, origin bottom left.
    Rgb at(float x, float y) const { return pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); }

    // The presented frame as a picture file, for looking at a screen by eye: a PNG
    // (false when it cannot be written) or a binary PPM.
    bool savePng(const std::string& path) const;
    void savePpm(const std::string& path) const;

    GEEAGLView* view() const { return _view; }
    GLViewImpl* glview() const { return _glview; }
    Director* director() const { return _director; }

  private:
    GEEAGLView* _view = nullptr;
    GLViewImpl* _glview = nullptr;
    Director* _director = nullptr;
    bool _virtualTime = false;
};

}  // namespace ge::test
