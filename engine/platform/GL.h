#pragma once

// OpenGL ES 2.0 as the engine calls it: the core API from the system headers;
// extension entry points (vertex array objects, buffer mapping, framebuffer
// discard) through the host layer, which looks them up in the driver.
#include "platform/host/GLExtensions.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
