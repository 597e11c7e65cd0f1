#pragma once

// Prints a pending GL error of the platform GL surface as
// "OpenGL error 0x%04X in <where> <line>"; nothing when there is none.
void geReportGLError(const char* where, int line);

// A GL object that could not be created: logged as a failed assertion of the
// platform surface. Returns false so that callers can give up.
bool geSurfaceAssertionFailed(const char* message, const char* file, int line);
