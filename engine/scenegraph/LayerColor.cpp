#include "scenegraph/LayerColor.h"

#include "foundation/DirectorServices.h"
#include "foundation/Vec4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <cstdio>
#include <new>

namespace ge {

LayerColor::LayerColor() = default;

LayerColor::~LayerColor() = default;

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

void LayerColor::setContentSize(const Size& size) {
    squareVertices[1].x = size.width;
    squareVertices[2].y = size.height;
    squareVertices[3].x = size.width;
    squareVertices[3].y = size.height;
    Layer::setContentSize(size);
}

void LayerColor::updateColor() {
    for (Color4F& corner : squareColors) {
        corner.r = displayedColor.r / 255.0f;
        corner.g = displayedColor.g / 255.0f;
        corner.b = displayedColor.b / 255.0f;
        corner.a = displayedOpacity / 255.0f;
    }
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    customCommand.init(_globalZOrder, transform, flags);
    customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
    renderer->addCommand(&customCommand);

    for (int i = 0; i < 4; ++i) {
        Vec4 position(squareVertices[i].x, squareVertices[i].y, _positionZ, 1);
        modelViewTransform.transformVector(&position);
        noMVPVertices[i] = Vec3(position.x / position.w, position.y / position.w, position.z / position.w);
    }
}

void LayerColor::onDraw(const Mat4& transform, uint32_t) {
    GLProgram* program = getGLProgram();
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(transform);

    enableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, noMVPVertices);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, squareColors);
    applyBlendFunc(_blendFunc.src, _blendFunc.dst);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    Renderer* renderer = DirectorServices::get()->getRenderer();
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
}

}  // namespace ge
