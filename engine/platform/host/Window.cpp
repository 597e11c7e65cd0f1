#include "platform/host/Window.h"

#include "foundation/Log.h"
#include "platform/host/AllocatorSettings.h"
#include "platform/host/ApplicationMain.h"
#include "platform/host/Clock.h"
#include "platform/host/Responder.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ge::host {

namespace {

Window* gWindow = nullptr;

// Set from Xlib's error handlers, read by the event pump. Xlib's own handlers end
// the process with exit(), in the middle of a frame and with static teardown
// freeing what main still holds; these log and let the run loop end instead.
volatile bool gDisplayLost = false;
volatile bool gDisplayFailed = false;
// The X connection of the window, when it has one.
Display* gDisplay = nullptr;

// Xlib notices a lost connection while SDL reads events. Once it has, every
// further Xlib request on that display dereferences a null request buffer, so
// control must not go back into SDL's event code: the handler jumps back to the
// pump, which then touches the display no more.
jmp_buf gPumpJump;
volatile bool gPumpJumpArmed = false;

int onXIOError(Display*) {
    gDisplayLost = true;
    return 0;
}

void onXIOErrorExit(Display*, void*) {
    gDisplayLost = true;
    if (gPumpJumpArmed) {
        gPumpJumpArmed = false;
        longjmp(gPumpJump, 1);
    }
}

// One SDL event. False when there is none, or when the display was lost while
// polling. Nothing in this frame has a destructor the jump could skip.
// The GL driver draws through the same connection and may be the first to see
// it fail; Xlib would only notice on a later read.
bool connectionLost() {
    if (gDisplay && !gDisplayLost && xcb_connection_has_error(XGetXCBConnection(gDisplay))) gDisplayLost = true;
    return gDisplayLost;
}

// Also asks the socket whether the server has hung up, which neither Xlib nor xcb
// knows before a request fails. Checked before drawing to the window: once a
// write to the dead server has failed, the GL driver's image upload goes on for
// tens of seconds of requests that xcb drops one by one.
bool serverHungUp() {
    if (!gDisplay || connectionLost()) return gDisplayLost;
    pollfd socket{xcb_get_file_descriptor(XGetXCBConnection(gDisplay)), POLLRDHUP, 0};
    if (::poll(&socket, 1, 0) == 1 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR))) gDisplayLost = true;
    return gDisplayLost;
}

bool pollEvent(SDL_Event* event) {
    if (connectionLost()) return false;
    if (setjmp(gPumpJump) != 0) return false;
    gPumpJumpArmed = true;
    const bool polled = SDL_PollEvent(event) != 0;
    gPumpJumpArmed = false;
    return polled;
}

int onXError(Display* display, XErrorEvent* event) {
    char text[160] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    ge::log("host window: X error %d (%s) on request %d.%d", event->error_code, text, event->request_code,
            event->minor_code);
    gDisplayFailed = true;
    return 0;
}

void watchX11Display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
    gDisplay = info.info.x11.display;
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
    XSetIOErrorExitHandler(info.info.x11.display, onXIOErrorExit, nullptr);
}

SDL_Window* sdl(void* handle) {
    return static_cast<SDL_Window*>(handle);
}

bool displayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool startVideo(bool headless) {
    // Mesa's ES contexts come through EGL; on X11 SDL would otherwise pick GLX.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    if (headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ge::log("host window: cannot start %s video: %s", headless ? "offscreen" : "display", SDL_GetError());
        return false;
    }
    return true;
}

// The X11 keysym of an SDL key: characters by their code point (Latin-1 as it
// is, the rest with the Unicode flag), the keys that type nothing by their own numbers.
uint32_t keysymFor(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE: return 0xff08;
        case SDLK_TAB: return 0xff09;
        case SDLK_RETURN: return 0xff0d;
        case SDLK_KP_ENTER: return 0xff8d;
        case SDLK_ESCAPE: return 0xff1b;
        case SDLK_DELETE: return 0xffff;
        case SDLK_HOME: return 0xff50;
        case SDLK_LEFT: return 0xff51;
        case SDLK_UP: return 0xff52;
        case SDLK_RIGHT: return 0xff53;
        case SDLK_DOWN: return 0xff54;
        case SDLK_PAGEUP: return 0xff55;
        case SDLK_PAGEDOWN: return 0xff56;
        case SDLK_END: return 0xff57;
        case SDLK_INSERT: return 0xff63;
        case SDLK_LSHIFT: return 0xffe1;
        case SDLK_RSHIFT: return 0xffe2;
        case SDLK_LCTRL: return 0xffe3;
        case SDLK_RCTRL: return 0xffe4;
        case SDLK_LALT: return 0xffe9;
        case SDLK_RALT: return 0xffea;
        default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0xffbe + static_cast<uint32_t>(key - SDLK_F1);
    if (key & SDLK_SCANCODE_MASK) return 0;
    if (key < 0x100) return static_cast<uint32_t>(key);
    return 0x01000000u | static_cast<uint32_t>(key);
}

HostKey hostKey(const SDL_KeyboardEvent& event) {
    HostKey key;
    key.keysym = keysymFor(event.keysym.sym);
    Uint16 mod = event.keysym.mod;
    if (mod & KMOD_SHIFT) key.modifiers |= HostKey::Shift;
    if (mod & KMOD_CTRL) key.modifiers |= HostKey::Control;
    if (mod & KMOD_ALT) key.modifiers |= HostKey::Alt;
    if (mod & KMOD_GUI) key.modifiers |= HostKey::Meta;
    SDL_Keycode sym = event.keysym.sym;
    if (sym >= 0x20 && sym < 0x7f) {
        // Shift gives the capital of a letter; other shifted characters come as text.
        key.unicode = static_cast<uint32_t>(sym);
        if ((key.modifiers & HostKey::Shift) && sym >= 'a' && sym <= 'z') {
            key.unicode = static_cast<uint32_t>(sym - 'a' + 'A');
            key.keysym = key.unicode;
        }
    } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
        key.unicode = '\r';
    } else if (sym == SDLK_TAB) {
        key.unicode = '\t';
    }
    return key;
}

void stopVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace

FitRect FitRect::fit(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
    FitRect r;
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return r;
    double scale =
        std::min(static_cast<double>(targetWidth) / sourceWidth, static_cast<double>(targetHeight) / sourceHeight);
    r.width = std::max(1, static_cast<int>(std::lround(sourceWidth * scale)));
    r.height = std::max(1, static_cast<int>(std::lround(sourceHeight * scale)));
    r.x = (targetWidth - r.width) / 2;
    r.y = (targetHeight - r.height) / 2;
    return r;
}

bool Window::open(const HostOptions& options) {
    if (gWindow) return true;
    settleAllocator();
    bool headless = options.mode == HostOptions::Mode::Headless ||
                    (options.mode == HostOptions::Mode::Automatic && !displayAvailable());
    auto* window = new Window();
    if (!window->create(options, headless)) {
        delete window;
        if (headless || options.mode == HostOptions::Mode::Window) return false;
        ge::log("host window: no usable display, running headless");
        window = new Window();
        if (!window->create(options, true)) {
            delete window;
            return false;
        }
    }
    gWindow = window;
    return true;
}

void Window::close() {
    delete gWindow;
    gWindow = nullptr;
}

Window* Window::instance() {
    return gWindow;
}

bool Window::create(const HostOptions& options, bool headless) {
    headless_ = headless;
    screen_.pixelWidth = options.screenWidth;
    screen_.pixelHeight = options.screenHeight;
    screen_.scale = options.contentScale > 0.0f ? options.contentScale : 1.0f;
    if (!startVideo(headless)) return false;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The device screen is a framebuffer of its own; the window's surface only shows it.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);

    int width = 16, height = 16;
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (headless) {
        flags |= SDL_WINDOW_HIDDEN;
    } else {
        // The device screen at the largest size that fits the monitor, never enlarged.
        SDL_Rect usable{0, 0, 1280, 800};
        SDL_GetDisplayUsableBounds(0, &usable);
        FitRect r = FitRect::fit(screen_.pixelWidth, screen_.pixelHeight, usable.w * 9 / 10, usable.h * 9 / 10);
        width = std::min(r.width, screen_.pixelWidth);
        height = std::min(r.height, screen_.pixelHeight);
        flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    }
    SDL_Window* window =
        SDL_CreateWindow("velloria", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        ge::log("host window: cannot create the %s window: %s", headless ? "offscreen" : "display", SDL_GetError());
        stopVideo();
        return false;
    }
    window_ = window;
    if (!headless) watchX11Display(window);
    readRefreshRate();
    if (headless) {
        Clock::useVirtualTime();
    } else {
        Clock::useRealTime();
    }
    return true;
}

void Window::readRefreshRate() {
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(sdl(window_));
    refreshRate_ = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    if (refreshRate_ <= 0) refreshRate_ = Clock::kRefreshRate;
}

Window::~Window() {
    // A lost display takes SDL's window and video state with it: any call that
    // reached Xlib now would crash. The process is ending; the OS reclaims them.
    if (window_ && gDisplayLost) {
        ge::log("host window: the display is gone; its window is not closed");
        return;
    }
    if (window_) {
        if (textInput_) SDL_StopTextInput();
        SDL_DestroyWindow(sdl(window_));
        stopVideo();
    }
}

bool Window::isDisplayLost() const {
    return !headless_ && serverHungUp();
}

void Window::setResponder(Responder* responder) {
    if (responder_ != responder && touchDown_) handleMouse(MouseAction::Cancel, 0, 0);
    responder_ = responder;
}

Responder* Window::keyboardTarget() const {
    return keyboardResponder_ ? keyboardResponder_ : responder_;
}

void Window::setTextInputActive(bool active) {
    if (active == textInput_ || gDisplayLost) return;
    textInput_ = active;
    if (active) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void Window::drawableSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(sdl(window_), &width, &height);
    if (width <= 0 || height <= 0) SDL_GetWindowSize(sdl(window_), &width, &height);
}

FitRect Window::screenPlacement() const {
    int width = 0, height = 0;
    drawableSize(width, height);
    return FitRect::fit(screen_.pixelWidth, screen_.pixelHeight, width, height);
}

bool Window::windowToPoints(int windowX, int windowY, bool clamp, float& x, float& y) const {
    int windowWidth = 0, windowHeight = 0, width = 0, height = 0;
    SDL_GetWindowSize(sdl(window_), &windowWidth, &windowHeight);
    drawableSize(width, height);
    if (windowWidth <= 0 || windowHeight <= 0) return false;
    // Window coordinates differ from drawable pixels on high-density displays.
    double px = static_cast<double>(windowX) * width / windowWidth;
    double py = static_cast<double>(windowY) * height / windowHeight;
    FitRect r = FitRect::fit(screen_.pixelWidth, screen_.pixelHeight, width, height);
    if (r.width <= 0 || r.height <= 0) return false;
    double sx = (px - r.x) * screen_.pixelWidth / r.width;
    double sy = (py - r.y) * screen_.pixelHeight / r.height;
    bool inside = sx >= 0 && sy >= 0 && sx < screen_.pixelWidth && sy < screen_.pixelHeight;
    if (!inside && !clamp) return false;
    sx = std::clamp(sx, 0.0, static_cast<double>(screen_.pixelWidth));
    sy = std::clamp(sy, 0.0, static_cast<double>(screen_.pixelHeight));
    x = static_cast<float>(sx / screen_.scale);
    y = static_cast<float>(sy / screen_.scale);
    return true;
}

void Window::handleMouse(MouseAction action, int windowX, int windowY) {
    float x = lastX_, y = lastY_;
    switch (action) {
        case MouseAction::Press:
            if (touchDown_ || !windowToPoints(windowX, windowY, false, x, y)) return;
            break;
        case MouseAction::Drag:
            if (!touchDown_ || !windowToPoints(windowX, windowY, true, x, y)) return;
            break;
        case MouseAction::Release:
            if (!touchDown_) return;
            windowToPoints(windowX, windowY, true, x, y);
            break;
        case MouseAction::Cancel:
            break;
    }
    touch(action, x, y);
}

bool Window::touch(MouseAction action, float x, float y) {
    switch (action) {
        case MouseAction::Press:
            if (touchDown_ || !responder_) return false;
            touchDown_ = true;
            ++touchId_;
            lastX_ = x;
            lastY_ = y;
            responder_->touchesBegan({{touchId_, x, y}});
            return true;
        case MouseAction::Drag:
            if (!touchDown_) return false;
            if (x == lastX_ && y == lastY_) return true;
            lastX_ = x;
            lastY_ = y;
            if (responder_) responder_->touchesMoved({{touchId_, x, y}});
            return true;
        case MouseAction::Release:
            if (!touchDown_) return false;
            touchDown_ = false;
            if (responder_) responder_->touchesEnded({{touchId_, x, y}});
            return true;
        case MouseAction::Cancel:
            if (!touchDown_) return false;
            touchDown_ = false;
            if (responder_) responder_->touchesCancelled({{touchId_, lastX_, lastY_}});
            return true;
    }
    return false;
}

void Window::handleWindowChange(WindowChange change) {
    switch (change) {
        case WindowChange::Minimized:
            minimized_ = true;
            break;
        case WindowChange::Restored:
            minimized_ = false;
            break;
        case WindowChange::FocusLost:
            focusLost_ = true;
            // A finger does not stay down while the window is away.
            touch(MouseAction::Cancel, 0, 0);
            break;
        case WindowChange::FocusGained:
            focusLost_ = false;
            break;
    }
    const bool active = !minimized_ && !focusLost_;
    if (active == active_) return;
    active_ = active;
    if (!delegate_) return;
    if (active) {
        delegate_->willEnterForeground();
        delegate_->didBecomeActive();
    } else {
        delegate_->willResignActive();
        delegate_->didEnterBackground();
    }
}

void Window::setScriptedTaps(std::vector<ScriptedTap> taps) {
    if (tapHeld_ && touchDown_ && touchId_ == tapTouchId_) touch(MouseAction::Cancel, 0, 0);
    tapHeld_ = false;
    taps_ = std::move(taps);
    nextTap_ = 0;
    tapFrameBase_ = framesPresented_;
}

void Window::framePresented(DrawableLayer* layer) {
    lastPresented_ = layer;
    ++framesPresented_;
}

void Window::feedScriptedTaps() {
    if (tapHeld_) {
        const ScriptedTap& held = taps_[nextTap_];
        // Down for exactly its hold's drawn frames (at least one).
        if (framesPresented_ < tapPressedAt_ + std::max<uint64_t>(held.hold, 1)) return;
        // Unless the finger was lifted for it meanwhile (focus lost, a new responder).
        if (touchDown_ && touchId_ == tapTouchId_) touch(MouseAction::Release, lastX_, lastY_);
        ge::log("scripted tap: released (%g, %g) before frame %llu", held.x, held.y,
                static_cast<unsigned long long>(framesPresented_ - tapFrameBase_));
        tapHeld_ = false;
        ++nextTap_;
    }
    while (nextTap_ < taps_.size() && !touchDown_ && responder_) {
        const ScriptedTap& tap = taps_[nextTap_];
        if (tap.frame > framesPresented_ - tapFrameBase_) return;
        float x = 0.0f, y = 0.0f;
        // Until the view knows where its content lies, the tap waits.
        if (!responder_->contentPointToView(tap.x, tap.y, x, y)) return;
        if (x >= 0.0f && y >= 0.0f && x <= screen_.pointWidth() && y <= screen_.pointHeight()) break;
        ge::log("scripted tap: (%g, %g) of frame %llu lies outside the screen; skipped", tap.x, tap.y,
                static_cast<unsigned long long>(tap.frame));
        ++nextTap_;
    }
    if (nextTap_ >= taps_.size() || touchDown_ || !responder_) return;
    const ScriptedTap& tap = taps_[nextTap_];
    float x = 0.0f, y = 0.0f;
    responder_->contentPointToView(tap.x, tap.y, x, y);
    if (!touch(MouseAction::Press, x, y)) return;
    ge::log("scripted tap: pressed (%g, %g) before frame %llu", tap.x, tap.y,
            static_cast<unsigned long long>(framesPresented_ - tapFrameBase_));
    tapHeld_ = true;
    tapPressedAt_ = framesPresented_;
    tapTouchId_ = touchId_;
}

bool Window::pumpEvents() {
    SDL_Event event;
    if (!headless_) serverHungUp();
    while (pollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                quitRequested_ = true;
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        quitRequested_ = true;
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        handleWindowChange(WindowChange::Minimized);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        handleWindowChange(WindowChange::Restored);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        handleWindowChange(WindowChange::FocusLost);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        handleWindowChange(WindowChange::FocusGained);
                        break;
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    case SDL_WINDOWEVENT_MOVED:
                        // Moved to another monitor: its refresh rate may differ.
                        readRefreshRate();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
                    handleMouse(MouseAction::Press, event.button.x, event.button.y);
                break;
            case SDL_MOUSEMOTION:
                if ((event.motion.state & SDL_BUTTON_LMASK) && event.motion.which != SDL_TOUCH_MOUSEID)
                    handleMouse(MouseAction::Drag, event.motion.x, event.motion.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
                    handleMouse(MouseAction::Release, event.button.x, event.button.y);
                break;
            case SDL_TEXTINPUT:
                if (textInput_ && keyboardTarget()) keyboardTarget()->insertText(event.text.text);
                break;
            case SDL_TEXTEDITING:
                if (textInput_ && keyboardTarget()) keyboardTarget()->setMarkedText(event.edit.text);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                Responder* target = keyboardTarget();
                if (!target) break;
                target->keyPressed(hostKey(event.key), event.type == SDL_KEYDOWN);
                // The responder may have gone while it handled the key.
                target = keyboardTarget();
                if (event.type != SDL_KEYDOWN || !textInput_ || !target) break;
                if (event.key.keysym.sym == SDLK_BACKSPACE) target->deleteBackward();
                if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                    target->insertText("\n");
                break;
            }
            default:
                break;
        }
    }
    feedScriptedTaps();
    if (gDisplayLost || gDisplayFailed) {
        if (!quitRequested_) {
            ge::log(gDisplayLost ? "host window: the connection to the display was lost; ending the run"
                                 : "host window: the display reported an error; ending the run");
        }
        quitRequested_ = true;
    }
    return !quitRequested_;
}

}  // namespace ge::host
