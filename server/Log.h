#pragma once

#include <string>

namespace velloria {

// Writes one line of the server's log to standard error: in one write, and one
// line at a time, so that lines from threads that fail at the same moment (when
// the database goes away) never mix. `line` has no line end; one is added.
void logLine(const std::string& line);

}  // namespace velloria
