/* Counts the GL draw calls of a benchmark process, the same way on both sides.
 *
 * The engine calls glDrawArrays and glDrawElements directly: linked before the
 * GL library, this library's definitions take those calls, count them and pass
 * them on. SDL2 looks its GL functions up through EGL: the SDL peer points
 * SDL_VIDEO_EGL_DRIVER at this library, which depends on libEGL (so every other
 * EGL function is found there) and answers eglGetProcAddress itself, handing
 * out the counting draw functions. */
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>

static unsigned long gDrawCalls;

typedef void (*DrawArraysFn)(GLenum, GLint, GLsizei);
typedef void (*DrawElementsFn)(GLenum, GLsizei, GLenum, const void*);
typedef __eglMustCastToProperFunctionPointerType (*GetProcAddressFn)(const char*);

static void* library(const char* name) {
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

static DrawArraysFn realDrawArrays(void) {
    static DrawArraysFn fn;
    if (!fn) fn = (DrawArraysFn)dlsym(library("libGLESv2.so.2"), "glDrawArrays");
    return fn;
}

static DrawElementsFn realDrawElements(void) {
    static DrawElementsFn fn;
    if (!fn) fn = (DrawElementsFn)dlsym(library("libGLESv2.so.2"), "glDrawElements");
    return fn;
}

unsigned long benchDrawCalls(void) {
    return gDrawCalls;
}

GL_APICALL void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++gDrawCalls;
    realDrawArrays()(mode, first, count);
}

GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++gDrawCalls;
    realDrawElements()(mode, count, type, indices);
}

EGLAPI __eglMustCastToProperFunctionPointerType EGLAPIENTRY eglGetProcAddress(const char* name) {
    static GetProcAddressFn real;
    if (!real) real = (GetProcAddressFn)dlsym(library("libEGL.so.1"), "eglGetProcAddress");
    if (name && __builtin_strcmp(name, "glDrawArrays") == 0) return (__eglMustCastToProperFunctionPointerType)glDrawArrays;
    if (name && __builtin_strcmp(name, "glDrawElements") == 0)
        return (__eglMustCastToProperFunctionPointerType)glDrawElements;
    return real ? real(name) : 0;
}
