#pragma once

#include "platform/host/HostOptions.h"
#include "platform/host/TapScript.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ge::host {

class ApplicationDelegate;
class DrawableLayer;
class Responder;

// The device screen the engine draws for: its size in pixels and how many
// pixels make one point. It is the same whatever monitor shows it.
struct DeviceScreen {
    int pixelWidth = 640;
    int pixelHeight = 1136;
    float scale = 2.0f;

    float pointWidth() const { return static_cast<float>(pixelWidth) / scale; }
    float pointHeight() const { return static_cast<float>(pixelHeight) / scale; }
};

// Where a picture of one size lands when scaled to fit another with its aspect
// kept and centred, in the target's pixels.
struct FitRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    static FitRect fit(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
};

// The one host window of the process: an SDL window with an OpenGL ES 2.0
// capable surface, shown on a display or, headless, on SDL's offscreen driver.
// It turns the left mouse button and scripted taps into touches for its
// responder (one touch at a time), keyboard text into text input, keys into key
// presses, and being minimised, restored or losing and regaining the input focus
// into the application's background and foreground.
class Window {
  public:
    // Opens the window; in automatic mode a machine without a display runs
    // headless. False (logged) when no video back end can be started.
    static bool open(const HostOptions& options);
    static void close();
    static Window* instance();

    bool isHeadless() const { return headless_; }
    // The connection to the display is gone: nothing more is drawn to the window,
    // and the next event pump ends the run.
    bool isDisplayLost() const;
    // Whether presenting keeps frames (headless) or copies them to the window's
    // surface; tests switch it to try the window path on the offscreen driver.
    void setHeadless(bool headless) { headless_ = headless; }
    const DeviceScreen& screen() const { return screen_; }

    void setResponder(Responder* responder);
    Responder* responder() const { return responder_; }
    // Told when the window goes to the background and comes back (not owned).
    void setApplicationDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    // A view that has taken the keyboard (a text field, a web page): keys and
    // text go to it instead of the responder while it is set.
    void setKeyboardResponder(Responder* responder) { keyboardResponder_ = responder; }
    Responder* keyboardResponder() const { return keyboardResponder_; }
    void setTextInputActive(bool active);
    bool isTextInputActive() const { return textInput_; }

    // Reads pending window events and delivers them; false once the window
    // was asked to close.
    bool pumpEvents();
    bool quitRequested() const { return quitRequested_; }
    void requestQuit() { quitRequested_ = true; }

    // Refreshes per second of the display that shows the window (the display
    // link's rate); 60 when it is not known, as on the offscreen driver.
    int refreshRate() const { return refreshRate_; }

    // Size of the window's own drawable in pixels and where the device screen
    // shows in it.
    void drawableSize(int& width, int& height) const;
    FitRect screenPlacement() const;

    // Mouse input in window coordinates, as the event loop feeds it; public so
    // that tests can drive touches without a pointing device.
    enum class MouseAction { Press, Drag, Release, Cancel };
    void handleMouse(MouseAction action, int windowX, int windowY);

    // What the window manager does to the window, as the event loop feeds it;
    // public so that tests can drive it. The application is active while the
    // window is neither minimised nor without the input focus.
    enum class WindowChange { Minimized, Restored, FocusLost, FocusGained };
    void handleWindowChange(WindowChange change);
    bool isApplicationActive() const { return active_; }

    // Taps to replay (see TapScript.h), replacing any not yet delivered (a tap
    // held down is cancelled); their frames count the frames presented from now on.
    void setScriptedTaps(std::vector<ScriptedTap> taps);
    // Taps not yet released.
    size_t scriptedTapsLeft() const { return taps_.size() - nextTap_; }

    // A frame was presented from the drawable (called by the GL context).
    void framePresented(DrawableLayer* layer);
    uint64_t framesPresented() const { return framesPresented_; }
    // The drawable whose frame was presented last.
    void setLastPresentedLayer(DrawableLayer* layer) { lastPresented_ = layer; }
    DrawableLayer* lastPresentedLayer() const { return lastPresented_; }

    // The SDL window, for the GL context of this layer only.
    void* nativeHandle() const { return window_; }

  private:
    Window() = default;
    ~Window();
    bool create(const HostOptions& options, bool headless);
    Responder* keyboardTarget() const;
    bool windowToPoints(int windowX, int windowY, bool clamp, float& x, float& y) const;
    // The one touch in the device screen's points: the mouse and scripted taps share it.
    bool touch(MouseAction action, float x, float y);
    void feedScriptedTaps();
    void readRefreshRate();

    void* window_ = nullptr;
    bool headless_ = false;
    bool quitRequested_ = false;
    int refreshRate_ = 60;
    bool textInput_ = false;
    DeviceScreen screen_;
    Responder* responder_ = nullptr;
    Responder* keyboardResponder_ = nullptr;
    DrawableLayer* lastPresented_ = nullptr;
    bool touchDown_ = false;
    std::intptr_t touchId_ = 0;
    float lastX_ = 0.0f;
    float lastY_ = 0.0f;

    ApplicationDelegate* delegate_ = nullptr;
    bool minimized_ = false;
    bool focusLost_ = false;
    bool active_ = true;

    std::vector<ScriptedTap> taps_;
    size_t nextTap_ = 0;
    bool tapHeld_ = false;
    uint64_t tapPressedAt_ = 0;
    uint64_t tapFrameBase_ = 0;
    std::intptr_t tapTouchId_ = 0;
    uint64_t framesPresented_ = 0;
};

}  // namespace ge::host
