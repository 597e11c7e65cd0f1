/*
 * Fills a rectangle with colour. The node's colour becomes four corner colours and its content
 * size becomes the corners of a triangle strip. draw queues a command and transforms the corners
 * on the processor, so the shader takes no model-view matrix. When the command runs, an opaque
 * one-colour fill over a viewport the renderer reports as plain is skipped if the colours already
 * match, or done with a scissored glClear if they differ. Otherwise the strip is drawn from arrays
 * in memory.
 */
#include "scenegraph/LayerColor.h"

#include "foundation/DirectorServices.h"
#include "foundation/Vec4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace ge {

LayerColor::LayerColor() = default;

LayerColor::~LayerColor() = default;

// A failed allocation or init deletes the object and returns null; on success the object is marked
// autoreleased before it is returned.
LayerColor* LayerColor::create() {
    auto* layer = new (std::nothrow) LayerColor();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* layer = new (std::nothrow) LayerColor();
    if (layer && layer->initWithColor(color)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool LayerColor::init() {
    Size size = DirectorServices::get()->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color) {
    Size size = DirectorServices::get()->getWinSize();
    return initWithColor(color, size.width, size.height);
}

// Replaces the premultiplied default blend with non-premultiplied alpha. The corners are zeroed
// before the last setContentSize because that call writes only the coordinates that depend on
// size. updateColor is virtual, so a subclass's own version runs here. Always returns true.
bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    setContentSize(DirectorServices::get()->getWinSize());
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    displayedColor.r = realColor.r = color.r;
    displayedColor.g = realColor.g = color.g;
    displayedColor.b = realColor.b = color.b;
    displayedOpacity = realOpacity = color.a;
    for (Vec2& corner : squareVertices) corner = Vec2(0, 0);
    updateColor();
    setContentSize(Size(width, height));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    return true;
}

std::string LayerColor::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<LayerColor | Tag = %d>", _tag);
    return text;
}

// For a 100 by 50 size the corners become (0, 0), (100, 0), (0, 50), (100, 50); the zeros are the
// ones left by initWithColor.
void LayerColor::setContentSize(const Size& size) {
    squareVertices[1].x = size.width;
    squareVertices[2].y = size.height;
    squareVertices[3].x = size.width;
    squareVertices[3].y = size.height;
    Layer::setContentSize(size);
}

void LayerColor::updateColor() {
    // Every corner gets the same colour, each byte scaled to 0..1: an opacity of 128 gives an
    // alpha of about 0.502.
    for (Color4F& corner : squareColors) {
        corner.r = displayedColor.r / 255.0f;
        corner.g = displayedColor.g / 255.0f;
        corner.b = displayedColor.b / 255.0f;
        corner.a = displayedOpacity / 255.0f;
    }
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // onDraw runs later and reads noMVPVertices, so the loop below must fill them in this same
    // call; the lambda keeps its own copies of transform and flags.
    customCommand.init(_globalZOrder, transform, flags);
    customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
    renderer->addCommand(&customCommand);

    for (int i = 0; i < 4; ++i) {
        // Each corner goes through the model-view transform and is divided by w, which gives the
        // shader final positions.
        Vec4 position(squareVertices[i].x, squareVertices[i].y, _positionZ, 1);
        modelViewTransform.transformVector(&position);
        noMVPVertices[i] = Vec3(position.x / position.w, position.y / position.w, position.z / position.w);
    }
}

bool LayerColor::isOpaqueFill() const {
    for (const Color4F& corner : squareColors) {
        if (corner.a != 1.0f || corner.r != squareColors[0].r || corner.g != squareColors[0].g ||
            corner.b != squareColors[0].b) {
            return false;
        }
    }
    // With a source alpha of one, these give the source colour (and alpha one) whatever lies below.
    const bool overwrites = (_blendFunc.src == GL_SRC_ALPHA || _blendFunc.src == GL_ONE) &&
                            (_blendFunc.dst == GL_ONE_MINUS_SRC_ALPHA || _blendFunc.dst == GL_ZERO);
    return overwrites;
}

bool LayerColor::coversViewport(const int viewport[4]) const {
    // An empty viewport gives false, which also keeps the divisions below from dividing by zero.
    if (viewport[2] <= 0 || viewport[3] <= 0) return false;
    const Mat4& projection = DirectorServices::get()->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    Vec4 clip[4];
    for (int i = 0; i < 4; ++i) {
        clip[i] = Vec4(noMVPVertices[i].x, noMVPVertices[i].y, noMVPVertices[i].z, 1);
        projection.transformVector(&clip[i]);
        // Only a flat projection (w stays one) inside the depth range.
        if (clip[i].w != 1.0f || clip[i].z < -1.0f || clip[i].z > 1.0f) return false;
    }
    // An upright rectangle, corners in strip order: (0, 0), (w, 0), (0, h), (w, h).
    if (clip[0].x != clip[2].x || clip[1].x != clip[3].x || clip[0].y != clip[1].y || clip[2].y != clip[3].y) {
        return false;
    }
    // It covers the centre of every pixel of the viewport.
    const float halfX = 1.0f / static_cast<float>(viewport[2]);
    const float halfY = 1.0f / static_cast<float>(viewport[3]);
    const float left = std::min(clip[0].x, clip[1].x), right = std::max(clip[0].x, clip[1].x);
    const float bottom = std::min(clip[0].y, clip[2].y), top = std::max(clip[0].y, clip[2].y);
    return left < -1.0f + halfX && right > 1.0f - halfX && bottom < -1.0f + halfY && top > 1.0f - halfY;
}

bool LayerColor::fillPlainly(Renderer* renderer) {
    Color4B below;
    if (!renderer->plainColorAtCommand(&below)) return false;
    // Depth and stencil would be written, or could hold the fill back.
    if (glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST)) return false;
    // onDraw calls this only for an opaque fill, hence the alpha of 255; the colour is taken from
    // the displayed colour.
    const Color4B mine(static_cast<GLubyte>(displayedColor.r), static_cast<GLubyte>(displayedColor.g),
                       static_cast<GLubyte>(displayedColor.b), 255);
    if (mine == below) {
        // The same colour over the same colour changes no pixel.
        renderer->keepPlainColor(mine);
        return true;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // A clear honours the scissor and the colour write mask. An already enabled scissor, a partial
    // mask, or a quad that misses a pixel centre therefore falls back to drawing.
    if (glIsEnabled(GL_SCISSOR_TEST) || !(mask[0] && mask[1] && mask[2] && mask[3]) || !coversViewport(viewport)) {
        return false;
    }
    // Filling the whole viewport with one colour is what a clear does, without
    // shading or blending a pixel.
    GLfloat saved[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    // glClear ignores the viewport, so the scissor keeps it inside. The scissor was off on entry
    // and is switched off again, and the saved clear colour is put back.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(mine.r / 255.0f, mine.g / 255.0f, mine.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(saved[0], saved[1], saved[2], saved[3]);
    glDisable(GL_SCISSOR_TEST);
    renderer->keepPlainColor(mine);
    return true;
}

void LayerColor::onDraw(const Mat4& transform, uint32_t) {
    GLProgram* program = getGLProgram();
    // Without a program nothing is drawn, and the counts below stay unchanged.
    if (!program) return;
    Renderer* renderer = DirectorServices::get()->getRenderer();
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
    // An opaque colour needs no blending: the pixels come out the same.
    const bool opaque = isOpaqueFill();
    if (opaque && fillPlainly(renderer)) return;

    program->use();
    program->setUniformsForBuiltins(transform);

    enableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR);
    // With no array buffer bound, the attribute pointers read the arrays in memory: three position
    // floats and four colour floats per corner.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, noMVPVertices);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, squareColors);
    // At alpha one, a blend of one and zero gives the same pixels as the layer's own blend
    // function.
    if (opaque) {
        applyBlendFunc(GL_ONE, GL_ZERO);
    } else {
        applyBlendFunc(_blendFunc.src, _blendFunc.dst);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace ge
