/*
 * Logging helpers for the GL surface: one reads and logs a single pending GL error, leaving any
 * others queued; the other logs a failed creation and returns false.
 */
#include "platform/ios/GLErrorReport.h"

#include "foundation/Log.h"
#include "platform/GL.h"

void geReportGLError(const char* where, int line) {
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) ge::log("OpenGL error 0x%04X in %s %d", error, where, line);
}

bool geSurfaceAssertionFailed(const char* message, const char* file, int line) {
    ge::log("Assertion failed: %s (%s:%d)", message, file, line);
    return false;
}
