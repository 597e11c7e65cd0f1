#pragma once

namespace ge::host {
class GLContext;
}

namespace ge::test {

// The headless host window and one OpenGL ES context on Mesa, created on first
// use and kept for the whole test program (made current again on every call).
// Fails the calling test when no context can be had.
ge::host::GLContext* glContext();

}  // namespace ge::test
