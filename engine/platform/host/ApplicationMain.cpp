/*
 * Drives the host program from the command line to shutdown. It parses the options, opens the
 * window and hands it the delegate, launches the delegate, then turns the main run loop, for a
 * bounded number of refreshes when headless. The exit status comes from the loop's failure flag
 * and, when headless, from whether a screenshot could be saved. The delegate is detached from the
 * window before each close.
 */
#include "platform/host/ApplicationMain.h"

#include "foundation/Log.h"
#include "platform/host/Clock.h"
#include "platform/host/DrawableLayer.h"
#include "platform/host/RunLoop.h"
#include "platform/host/Window.h"

#include <cmath>
#include <exception>
#include <cstdio>
#include <filesystem>
#include <string>

namespace ge::host {

int applicationMain(int argc, const char* const* argv, ApplicationDelegate& delegate) {
    HostOptions options;
    std::string error;
    // A bad command line returns 2 after printing the error and the usage text, which keeps it
    // apart from the status 1 of a failed launch or run.
    if (!options.parse(argc, argv, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), HostOptions::usage());
        return 2;
    }
    if (!Window::open(options)) return 1;
    Window* window = Window::instance();
    window->setApplicationDelegate(&delegate);
    // Frames of the taps count from the first frame the run draws.
    window->setScriptedTaps(options.taps);
    bool launched = false;
    // An exception thrown while launching counts as a failed launch; it is logged and not
    // rethrown.
    try {
        launched = delegate.didFinishLaunching(options);
    } catch (const std::exception& error) {
        ge::log("host: unrecoverable error while launching: %s", error.what());
    }
    // A failed launch skips willTerminate, since the delegate never finished launching.
    if (!launched) {
        ge::log("host: the application did not finish launching");
        window->setApplicationDelegate(nullptr);
        Window::close();
        return 1;
    }
    uint64_t refreshes = 0;
    if (window->isHeadless()) {
        // A headless run lasts a fixed number of refreshes: the virtual seconds times the refresh
        // rate, rounded. A run too short to round to one refresh still gets one. Windowed runs
        // pass 0.
        refreshes = static_cast<uint64_t>(std::llround(options.headlessSeconds * Clock::kRefreshRate));
        if (refreshes == 0) refreshes = 1;
    }
    RunLoop::main().run(refreshes);
    if (window->scriptedTapsLeft() > 0) {
        ge::log("host: %zu of %zu scripted taps were not delivered before the run ended", window->scriptedTapsLeft(),
                options.taps.size());
    }

    int status = RunLoop::main().failed() ? 1 : 0;
    if (window->isHeadless() && !options.screenshotPath.empty()) {
        DrawableLayer* layer = window->lastPresentedLayer();
        std::error_code ignored;
        // Errors from absolute are discarded into ignored.
        std::filesystem::path path = std::filesystem::absolute(options.screenshotPath, ignored);
        if (layer && layer->savePresentedFrame(path.string())) {
            ge::log("headless run: saved the last frame to %s", path.c_str());
        } else {
            ge::log("headless run: no frame saved (nothing was presented)");
            status = 1;
        }
    }
    // willTerminate runs while the window is still open, before the delegate is detached and the
    // window closed.
    delegate.willTerminate();
    window->setApplicationDelegate(nullptr);
    Window::close();
    return status;
}

}  // namespace ge::host
