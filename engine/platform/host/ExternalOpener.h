#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace ge::host {

// Hands a web or mail address to the desktop's opener (xdg-open) without a shell
// and without waiting for it. With no desktop environment, with $BROWSER set, or
// on a browser's first start, the opener runs the browser in the foreground and
// ends only when the browser is closed, so its answer may come long after.
//
// Only http, https and mailto addresses are passed on. False at once for any
// other address and when the opener cannot be started (not installed); answered
// is not called then. Otherwise true, and pollExternalOpeners() later calls
// answered with whether the opener handed the address on: false when it ends
// with kOpenerFoundNoTool, however long it took to find that out, or with any
// other failure before kOpenerShowedPageAfter. Main thread only.
bool openExternalURL(const std::string& url, std::function<void(bool opened)> answered);

// xdg-open's exit status for "no tool could open the address": nothing was
// shown, whatever the time it took. Looking for a browser where none is
// installed can take it well over kOpenerShowedPageAfter on a busy machine.
// (Its generic opener also ends so when every browser it ran in the foreground
// exited with an error; such a page may have been on the screen, and the player
// is then told with its address all the same.)
constexpr int kOpenerFoundNoTool = 3;

// How long an opener that ends with another failure must have run to count as
// having shown the page. xdg-open also fails when the browser it ran in the
// foreground exits with an error after being open a while (closed by the
// player, or ending on a fault of its own): the page was on the screen all that
// time. A browser takes a second or two to come up; one that ran this long came
// up, so only the exit status is logged.
constexpr std::chrono::seconds kOpenerShowedPageAfter{5};

// The clock the openers' running time is read from; null for the steady clock.
// Tests hand in one that moves only when they move it. It is read on the main
// thread and on the threads that note when each opener ends.
void setExternalOpenerClock(std::function<std::chrono::steady_clock::time_point()> clock);

// Reaps the openers that have ended, without waiting for those still running,
// and calls their answers on this thread. How many are still running. An opener
// that has ended stays a zombie process only until the first call after a thread
// of its own has noted when it ended (at once).
size_t pollExternalOpeners();

// How many openers have been started and not yet answered.
size_t runningExternalOpeners();

}  // namespace ge::host
