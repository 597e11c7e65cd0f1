#include "foundation/Log.h"

#include <cstdio>

namespace ge {

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(format, args);
    va_end(args);
}

// Lines go to standard output only. They are not handed to the debug console:
// logging must work before any director exists and must never create one.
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
}

}  // namespace ge
