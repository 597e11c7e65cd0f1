#pragma once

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
// answered with whether the opener handed the address on (false when it reports
// that it could not, as without a browser). Main thread only.
bool openExternalURL(const std::string& url, std::function<void(bool opened)> answered);

// Reaps the openers that have ended, without waiting for those still running,
// and calls their answers on this thread. How many are still running. An opener
// that has ended stays a zombie process only until the next call.
size_t pollExternalOpeners();

// How many openers have been started and not yet answered.
size_t runningExternalOpeners();

}  // namespace ge::host
