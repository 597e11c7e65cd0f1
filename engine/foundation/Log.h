#pragma once

#include <cstdarg>

namespace ge {

// Longest message text written by one log call; longer messages are cut.
constexpr int kMaxLogLength = 16380;

// Formats a message printf-style, appends a line feed and writes it to standard
// output at once. Safe from any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logv(const char* format, va_list args);

}  // namespace ge
