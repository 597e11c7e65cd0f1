#pragma once

#include "platform/host/HostOptions.h"

namespace ge::host {

// What the program gives the host's application entry: its launch and end.
class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    // The window is open; set up the views and start the display link. False ends the program.
    virtual bool didFinishLaunching(const HostOptions& options) = 0;
    // The run loop has ended; the window is still open.
    virtual void willTerminate() {}
    // The window lost the user (minimised or lost the input focus): first the
    // application stops being active, then it goes to the background.
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    // The window is back (restored with the input focus): foreground, then active.
    virtual void willEnterForeground() {}
    virtual void didBecomeActive() {}
};

// The program's run: reads the run options, opens the window (or runs headless),
// launches the delegate and turns the main run loop until the window closes, the
// display is lost, an exception escapes a frame (logged; exit status 1) or,
// headless, until the run's virtual time is up; a headless run then saves its
// last presented frame as a PNG and says where. Taps of "--taps" are replayed
// through the window; any left undelivered at the end are reported. The
// delegate's willTerminate and the window's close follow, once, whatever ended
// the loop. Returns the exit status; nothing here ends the process itself.
int applicationMain(int argc, const char* const* argv, ApplicationDelegate& delegate);

}  // namespace ge::host
