#pragma once

namespace ge::host {

// OpenGL ES extension entry points of the current driver, looked up once a
// context exists. Each operation does nothing (and reports false) when the driver
// lacks it; callers check the matching "has" query or the configuration first.
// GL enums and names are passed as plain unsigned values.
class GLExtensions {
  public:
    // True when the current context's extension list holds exactly this name.
    static bool has(const char* name);
    // True when the current context speaks OpenGL ES 3.0 or later.
    static bool isES3();

    static bool hasVertexArrayObjects();
    static void genVertexArrays(int count, unsigned* arrays);
    static void bindVertexArray(unsigned array);
    static void deleteVertexArrays(int count, const unsigned* arrays);

    static bool hasMapBuffer();
    static void* mapBuffer(unsigned target, unsigned access);
    static bool unmapBuffer(unsigned target);

    static bool hasDiscardFramebuffer();
    static void discardFramebuffer(unsigned target, int count, const unsigned* attachments);

    // Multisampled renderbuffers and their resolve (OpenGL ES 3 on this host).
    static bool hasMultisample();
    static bool renderbufferStorageMultisample(unsigned target, int samples, unsigned format, int width, int height);
    // Copies the bound read framebuffer into the bound draw framebuffer, colour only.
    static bool resolveMultisampleFramebuffer(int width, int height);
    // Copies a rectangle from the bound read framebuffer into the bound draw
    // framebuffer, scaled with linear filtering.
    static bool blitColor(int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight);

    // Forgets what was looked up, for a new context.
    static void reset();
};

}  // namespace ge::host
