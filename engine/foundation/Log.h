#pragma once

#include <cstdarg>

namespace ge {

// Longest message text written by one log call; longer messages are cut.
constexpr int kMaxLogLength = 16380;

// Formats a message printf-style, appends a line feed and writes it to standard
// output at once. Safe from any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logv(const char* format, va_list args);

// Where each logged line goes as well, after standard output: the debug console
// installs itself here. Null for none. Called from whichever thread logs, so the
// sink must be safe from any thread.
using LogSink = void (*)(const char* line);
void setLogSink(LogSink sink);

}  // namespace ge
