#include "support/GLTestContext.h"

#include "platform/host/GLContext.h"
#include "platform/host/Window.h"

#include <gtest/gtest.h>

namespace ge::test {

namespace {

// Kept open until the process ends: closing would unload the driver, and the
// leak checker could then no longer tell the driver's own leaks from ours.
ge::host::GLContext* gContext = nullptr;
bool gTried = false;

}  // namespace

ge::host::GLContext* glContext() {
    if (!gTried) {
        gTried = true;
        ge::host::HostOptions options;
        options.mode = ge::host::HostOptions::Mode::Headless;
        if (ge::host::Window::open(options)) gContext = ge::host::GLContext::create().release();
    }
    if (!gContext) {
        ADD_FAILURE() << "no headless OpenGL ES context";
        return nullptr;
    }
    ge::host::GLContext::setCurrent(gContext);
    return gContext;
}

}  // namespace ge::test
