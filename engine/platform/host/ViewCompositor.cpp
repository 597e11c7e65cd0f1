/*
 * Draws the shown subviews of a host view over the bound framebuffer with one small shader program
 * that colours a textured quad. compose() builds the program on first use (prepare()), saves the
 * GL state it touches in a SavedState, sets its own, then for each shown view sets a scissor box
 * at the view's frame and hands the view a Canvas. The Canvas turns each rectangle into a triangle
 * strip in clip space. Images become textures cached by ViewImage address and generation; after
 * each pass the textures that nothing drew are deleted, and the saved state is put back.
 */
#include "platform/host/ViewCompositor.h"

#include "foundation/Log.h"
#include "platform/host/GLExtensions.h"
#include "platform/host/HostView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>

namespace ge::host {

namespace {

const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
    v_texCoord = a_texCoord;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char* const kFragmentShader = R"(
precision mediump float;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform vec4 u_color;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * u_color;
}
)";

constexpr GLenum kVertexArrayBinding = 0x85B5;  // GL_VERTEX_ARRAY_BINDING_OES

// Returns the compiled shader, or 0 after logging up to 511 characters of the info log and
// deleting the shader; prepare() treats 0 as failure.
GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[512] = {};
        glGetShaderInfoLog(shader, sizeof(info), nullptr, info);
        ge::log("view compositor: shader does not compile: %s", info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The GL state the compositor touches, taken before and put back after.
struct SavedState {
    // GLint slots because glGetIntegerv fills them; restore() casts them back to the GL types.
    GLint program = 0, arrayBuffer = 0, elementBuffer = 0, activeTexture = 0, texture = 0, vertexArray = 0;
    GLint viewport[4] = {};
    GLint scissorBox[4] = {};
    GLboolean blend = 0, scissor = 0, depth = 0, cull = 0, stencil = 0;
    GLint blendSrcRGB = 0, blendDstRGB = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    GLint blendEqRGB = 0, blendEqAlpha = 0;
    GLboolean colorMask[4] = {};

    struct Attribute {
        GLint enabled = 0, size = 0, type = 0, normalized = 0, stride = 0, buffer = 0;
        void* pointer = nullptr;
    };
    Attribute attributes[2];
    GLint attributeIndex[2] = {};

    // Reads the two attribute slots the compositor will overwrite, so the caller's attribute
    // arrays can be put back exactly.
    void save(GLint positionIndex, GLint texCoordIndex) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        // The vertex array is unbound before the attributes and element buffer are read, so they
        // are read from the default array, which is where compose() writes its own and where
        // restore() puts them back before rebinding this one.
        if (GLExtensions::hasVertexArrayObjects()) {
            glGetIntegerv(kVertexArrayBinding, &vertexArray);
            // The compositor's attribute set-up goes into the default vertex array.
            GLExtensions::bindVertexArray(0);
        }
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        // Unit 0 is made active before its texture binding is read: compose() samples from unit 0,
        // so that unit's binding is the one overwritten.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        blend = glIsEnabled(GL_BLEND);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        depth = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        stencil = glIsEnabled(GL_STENCIL_TEST);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRGB);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRGB);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEqRGB);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEqAlpha);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        attributeIndex[0] = positionIndex;
        attributeIndex[1] = texCoordIndex;
        for (int i = 0; i < 2; ++i) {
            Attribute& a = attributes[i];
            GLuint index = static_cast<GLuint>(attributeIndex[i]);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
            glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
        }
    }

    static void setEnabled(GLenum cap, GLboolean on) {
        if (on) {
            glEnable(cap);
        } else {
            glDisable(cap);
        }
    }

    // The order matters: attributes and buffers go back while the default vertex array is still
    // bound, and only then is the saved array rebound; the texture is rebound while unit 0 is
    // still active, before the saved active unit is restored.
    void restore() {
        for (int i = 0; i < 2; ++i) {
            const Attribute& a = attributes[i];
            GLuint index = static_cast<GLuint>(attributeIndex[i]);
            glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(a.buffer));
            glVertexAttribPointer(index, a.size, static_cast<GLenum>(a.type), static_cast<GLboolean>(a.normalized),
                                  a.stride, a.pointer);
            if (a.enabled) {
                glEnableVertexAttribArray(index);
            } else {
                glDisableVertexAttribArray(index);
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementBuffer));
        if (GLExtensions::hasVertexArrayObjects()) GLExtensions::bindVertexArray(static_cast<unsigned>(vertexArray));
        glUseProgram(static_cast<GLuint>(program));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
        setEnabled(GL_BLEND, blend);
        setEnabled(GL_SCISSOR_TEST, scissor);
        setEnabled(GL_DEPTH_TEST, depth);
        setEnabled(GL_CULL_FACE, cull);
        setEnabled(GL_STENCIL_TEST, stencil);
        glBlendFuncSeparate(static_cast<GLenum>(blendSrcRGB), static_cast<GLenum>(blendDstRGB),
                            static_cast<GLenum>(blendSrcAlpha), static_cast<GLenum>(blendDstAlpha));
        glBlendEquationSeparate(static_cast<GLenum>(blendEqRGB), static_cast<GLenum>(blendEqAlpha));
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    }
};

}  // namespace

// Draws one view: its rectangles are placed at the view's frame, in pixels, with
// GL's origin at the bottom left, and cut off at the frame by the scissor box.
class ViewCompositor::Canvas : public ViewCanvas {
  public:
    Canvas(ViewCompositor& owner, const Rect& frame, float scale, int width, int height)
        : owner_(owner), frame_(frame), scale_(scale), width_(width), height_(height) {}

    // Empty images draw nothing, and neither does an image whose texture could not be made.
    void drawImage(const ViewImage& image, const Rect& rect) override {
        if (image.empty()) return;
        GLuint texture = owner_.textureFor(image);
        if (!texture) return;
        glBindTexture(GL_TEXTURE_2D, texture);
        // Premultiplied pixels already carry their alpha in the colour, so the source is added at
        // full weight; straight-alpha pixels are weighted by their alpha here.
        if (image.premultiplied) {
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        // A white tint leaves the texture's colour as it is, because the fragment shader
        // multiplies the two.
        glUniform4f(owner_.colorUniform_, 1, 1, 1, 1);
        quad(rect);
    }

    void fillRect(const Rect& rect, float red, float green, float blue, float alpha) override {
        // The 1 x 1 white texture samples as 1, so the fragment comes out as exactly the fill
        // colour.
        glBindTexture(GL_TEXTURE_2D, owner_.whiteTexture_);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUniform4f(owner_.colorUniform_, red, green, blue, alpha);
        quad(rect);
    }

  private:
    // Worked example: frame origin (10, 20), rect at (0, 0) sized 100 x 50, scale 2 gives left 20,
    // top 40, right 220, bottom 140 pixels; in a 640 x 1136 framebuffer nx(20) = -0.9375 and
    // ny(40) = 1 - 80/1136, about 0.93. The y axis is flipped because pixels count down from the
    // top while clip space counts up.
    void quad(const Rect& rect) {
        // Top left and bottom right in pixels from the framebuffer's top left.
        float left = (frame_.origin.x + rect.origin.x) * scale_;
        float top = (frame_.origin.y + rect.origin.y) * scale_;
        float right = left + rect.size.width * scale_;
        float bottom = top + rect.size.height * scale_;
        auto nx = [this](float x) { return x / static_cast<float>(width_) * 2.0f - 1.0f; };
        auto ny = [this](float y) { return 1.0f - y / static_cast<float>(height_) * 2.0f; };
        // Position then texture coordinate; texture rows run from the top.
        const float vertices[] = {
            nx(left),  ny(top),    0, 0,  //
            nx(left),  ny(bottom), 0, 1,  //
            nx(right), ny(top),    1, 0,  //
            nx(right), ny(bottom), 1, 1,  //
        };
        // The compositor's one buffer is refilled for each quad; its layout, two position floats
        // then two texture floats per vertex, is the one compose() gives the attribute pointers.
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    ViewCompositor& owner_;
    Rect frame_;
    float scale_;
    int width_;
    int height_;
};

// Runs GL deletes, so the context that prepare() ran in has to be current here.
ViewCompositor::~ViewCompositor() {
    for (auto& [image, uploaded] : textures_) glDeleteTextures(1, &uploaded.texture);
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (program_) glDeleteProgram(program_);
}

// Builds the program, vertex buffer and white texture once. failed_ is raised before trying and
// lowered only on success, so a failed build is not retried on every frame.
bool ViewCompositor::prepare() {
    if (program_) return true;
    if (failed_) return false;
    failed_ = true;
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        ge::log("view compositor: the program does not link");
        glDeleteProgram(program);
        return false;
    }
    program_ = program;
    positionAttribute_ = glGetAttribLocation(program, "a_position");
    texCoordAttribute_ = glGetAttribLocation(program, "a_texCoord");
    textureUniform_ = glGetUniformLocation(program, "u_texture");
    colorUniform_ = glGetUniformLocation(program, "u_color");
    glGenBuffers(1, &buffer_);
    // prepare() runs before compose() saves the GL state, so it puts back the texture binding it
    // changes itself.
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    const unsigned char white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    failed_ = false;
    return true;
}

// Looks the image up by address; operator[] adds an entry with no texture on first sight. The
// pixels are uploaded again only when the image's generation differs from the uploaded one, so an
// image that has not changed costs no upload. The entry is marked used so compose() keeps it.
unsigned ViewCompositor::textureFor(const ViewImage& image) {
    Uploaded& entry = textures_[&image];
    entry.used = true;
    if (entry.texture && entry.generation == image.generation) return entry.texture;
    if (!entry.texture) glGenTextures(1, &entry.texture);
    glBindTexture(GL_TEXTURE_2D, entry.texture);
    // Rows of RGBA bytes are always a multiple of 4 bytes long, so an alignment of 4 reads them
    // without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    entry.generation = image.generation;
    return entry.texture;
}

void ViewCompositor::compose(const SubviewList& views, float scale, int width, int height) {
    bool anyShown = std::any_of(views.views().begin(), views.views().end(),
                                [](const HostView* view) { return !view->isHidden(); });
    // When nothing is shown but textures remain, the pass still runs so the sweep below can delete
    // them; only with no textures left does a pass with nothing shown cost nothing.
    if ((!anyShown && textures_.empty()) || width <= 0 || height <= 0) return;
    if (!prepare()) return;
    SavedState saved;
    saved.save(positionAttribute_, texCoordAttribute_);

    glUseProgram(program_);
    // The sampler reads unit 0, the unit SavedState made active and Canvas binds its textures on.
    glUniform1i(textureUniform_, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(positionAttribute_));
    glEnableVertexAttribArray(static_cast<GLuint>(texCoordAttribute_));
    // Stride of four floats with the texture coordinate 2 floats in, matching the vertices array
    // in Canvas::quad.
    glVertexAttribPointer(static_cast<GLuint>(positionAttribute_), 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(static_cast<GLuint>(texCoordAttribute_), 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));

    // Cleared before drawing so that textureFor() marks exactly the images drawn in this pass.
    for (auto& [image, uploaded] : textures_) uploaded.used = false;
    // A copy: drawing must not see the list change under it.
    std::vector<HostView*> list = views.views();
    for (HostView* view : list) {
        if (view->isHidden()) continue;
        const Rect& f = view->frame();
        // Edges are rounded outward so the scissor box covers every partly covered pixel. Example:
        // a frame at y 20 with height 50 at scale 2 gives top 40 and bottom 140, and in a
        // 1136-pixel framebuffer the box starts at y = 1136 - 140 = 996, because GL counts rows
        // from the bottom.
        int left = static_cast<int>(std::floor(f.origin.x * scale));
        int right = static_cast<int>(std::ceil((f.origin.x + f.size.width) * scale));
        int top = static_cast<int>(std::floor(f.origin.y * scale));
        int bottom = static_cast<int>(std::ceil((f.origin.y + f.size.height) * scale));
        // A frame that covers no pixel is skipped before its view is asked to draw.
        if (right <= left || bottom <= top) continue;
        glScissor(left, height - bottom, right - left, bottom - top);
        Canvas canvas(*this, f, scale, width, height);
        view->draw(canvas);
    }
    // Pictures that nothing drew this time belong to views that are gone or hidden.
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.used) {
            ++it;
        } else {
            glDeleteTextures(1, &it->second.texture);
            it = textures_.erase(it);
        }
    }
    saved.restore();
}

}  // namespace ge::host
