/*
 * Looks up OpenGL ES extension and ES 3 entry points through SDL and forwards calls to them.
 * entries() fills one file-level table the first time it is asked while a GL context is current.
 * Every "has" query goes through entries(), and each forwarding method checks its query before
 * calling through gEntries directly. reset() empties the table so the next query looks everything
 * up again. has() reads the driver's extension string itself and needs no table.
 */
#include "platform/host/GLExtensions.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

namespace ge::host {

namespace {

using BlitFn = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
using StorageMultisampleFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);

// Looked-up function pointers; a null pointer means the driver lacks that function. loaded records
// that the lookup has run.
struct Entries {
    bool loaded = false;
    bool es3 = false;
    PFNGLGENVERTEXARRAYSOESPROC genVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYOESPROC bindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays = nullptr;
    PFNGLMAPBUFFEROESPROC mapBuffer = nullptr;
    PFNGLUNMAPBUFFEROESPROC unmapBuffer = nullptr;
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer = nullptr;
    BlitFn blitFramebuffer = nullptr;
    StorageMultisampleFn storageMultisample = nullptr;
};

// The one table every method reads; forwarding methods use it directly once their "has" query has
// filled it.
Entries gEntries;

template <typename T>
T lookUp(const char* name) {
    return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

const Entries& entries() {
    if (gEntries.loaded) return gEntries;
    // Without a current context nothing is looked up and loaded stays false, so a later call with
    // a context tries again; until then every query reports false.
    if (!SDL_GL_GetCurrentContext()) return gEntries;
    Entries e;
    e.loaded = true;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    // "OpenGL ES 3.0 ..." scans major 3 and sets es3; a string that does not begin "OpenGL ES "
    // fails the scan, leaving es3 false.
    if (version && std::sscanf(version, "OpenGL ES %d", &major) == 1) e.es3 = major >= 3;
    if (GLExtensions::has("GL_OES_vertex_array_object")) {
        e.genVertexArrays = lookUp<PFNGLGENVERTEXARRAYSOESPROC>("glGenVertexArraysOES");
        e.bindVertexArray = lookUp<PFNGLBINDVERTEXARRAYOESPROC>("glBindVertexArrayOES");
        e.deleteVertexArrays = lookUp<PFNGLDELETEVERTEXARRAYSOESPROC>("glDeleteVertexArraysOES");
    }
    if (GLExtensions::has("GL_OES_mapbuffer")) {
        e.mapBuffer = lookUp<PFNGLMAPBUFFEROESPROC>("glMapBufferOES");
        e.unmapBuffer = lookUp<PFNGLUNMAPBUFFEROESPROC>("glUnmapBufferOES");
    }
    if (GLExtensions::has("GL_EXT_discard_framebuffer")) {
        e.discardFramebuffer = lookUp<PFNGLDISCARDFRAMEBUFFEREXTPROC>("glDiscardFramebufferEXT");
    }
    // These are core ES 3 functions with no extension name, so the version alone decides whether
    // to look them up.
    if (e.es3) {
        e.blitFramebuffer = lookUp<BlitFn>("glBlitFramebuffer");
        e.storageMultisample = lookUp<StorageMultisampleFn>("glRenderbufferStorageMultisample");
    }
    gEntries = e;
    return gEntries;
}

}  // namespace

bool GLExtensions::has(const char* name) {
    if (!name || !*name || !SDL_GL_GetCurrentContext()) return false;
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list) return false;
    size_t length = std::strlen(name);
    // strstr also matches inside longer names, so each hit must be a whole word: searching
    // "GL_OES_mapbuffer" in "GL_OES_mapbuffer_range" fails endsWord on '_', and the search resumes
    // one character later.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
        bool startsWord = p == list || p[-1] == ' ';
        bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool GLExtensions::isES3() {
    return entries().es3;
}

bool GLExtensions::hasVertexArrayObjects() {
    const Entries& e = entries();
    return e.genVertexArrays && e.bindVertexArray && e.deleteVertexArrays;
}

void GLExtensions::genVertexArrays(int count, unsigned* arrays) {
    // Does nothing unless all three vertex array functions were found.
    if (hasVertexArrayObjects()) gEntries.genVertexArrays(count, arrays);
}

void GLExtensions::bindVertexArray(unsigned array) {
    if (hasVertexArrayObjects()) gEntries.bindVertexArray(array);
}

void GLExtensions::deleteVertexArrays(int count, const unsigned* arrays) {
    if (hasVertexArrayObjects()) gEntries.deleteVertexArrays(count, arrays);
}

bool GLExtensions::hasMapBuffer() {
    const Entries& e = entries();
    return e.mapBuffer && e.unmapBuffer;
}

void* GLExtensions::mapBuffer(unsigned target, unsigned access) {
    // Null when the mapbuffer functions are missing.
    return hasMapBuffer() ? gEntries.mapBuffer(target, access) : nullptr;
}

bool GLExtensions::unmapBuffer(unsigned target) {
    // False both when the extension is missing and when the driver reports the unmap failed.
    return hasMapBuffer() && gEntries.unmapBuffer(target) == GL_TRUE;
}

bool GLExtensions::hasDiscardFramebuffer() {
    return entries().discardFramebuffer != nullptr;
}

void GLExtensions::discardFramebuffer(unsigned target, int count, const unsigned* attachments) {
    if (hasDiscardFramebuffer()) gEntries.discardFramebuffer(target, count, attachments);
}

bool GLExtensions::hasMultisample() {
    const Entries& e = entries();
    return e.storageMultisample && e.blitFramebuffer;
}

bool GLExtensions::renderbufferStorageMultisample(unsigned target, int samples, unsigned format, int width,
                                                  int height) {
    if (!hasMultisample()) return false;
    // Reports only that the call was made; GL errors are not checked.
    gEntries.storageMultisample(target, samples, format, width, height);
    return true;
}

bool GLExtensions::resolveMultisampleFramebuffer(int width, int height) {
    if (!hasMultisample()) return false;
    // The same rectangle at both ends with nearest filtering: a resolve never scales.
    gEntries.blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return true;
}

bool GLExtensions::blitColor(int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight) {
    // Needs only the blit function, not the multisample storage one. The destination runs from
    // corner to corner: dstX 10 with dstWidth 100 gives 10 to 110.
    if (!entries().blitFramebuffer) return false;
    gEntries.blitFramebuffer(0, 0, srcWidth, srcHeight, dstX, dstY, dstX + dstWidth, dstY + dstHeight,
                             GL_COLOR_BUFFER_BIT, GL_LINEAR);
    return true;
}

void GLExtensions::reset() {
    // loaded is false again, so the next query looks everything up for the current context.
    gEntries = Entries();
}

}  // namespace ge::host
