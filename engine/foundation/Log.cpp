#include "foundation/Log.h"

#include <atomic>
#include <cstdio>

namespace ge {

namespace {
std::atomic<LogSink> logSink{nullptr};
}

void setLogSink(LogSink sink) {
    logSink.store(sink);
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(format, args);
    va_end(args);
}

// A copy goes to the sink, if any (the debug console the director installs). Logging
// never asks for the director: it must work before one exists, after a purge and
// from other threads, and must never create one.
void logv(const char* format, va_list args) {
    char buffer[kMaxLogLength + 4];
    int written = vsnprintf(buffer, kMaxLogLength + 1, format, args);
    if (written < 0) {
        written = 0;
        buffer[0] = '\0';
    }
    if (written > kMaxLogLength) written = kMaxLogLength;
    buffer[written] = '\n';
    buffer[written + 1] = '\0';
    fputs(buffer, stdout);
    fflush(stdout);
    if (LogSink sink = logSink.load()) sink(buffer);
}

}  // namespace ge
