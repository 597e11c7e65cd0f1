/*
 * Turns each live particle of the base system into one textured square in a client-side quad
 * array, with an index array that splits every square into two triangles. Initialisation allocates
 * both arrays from the particle count, fills the indices once and creates a vertex buffer and an
 * index buffer, plus a vertex array object when the configuration supports shared ones. During an
 * update each live particle is written into the next quad slot, so live quads are packed at the
 * front, and postStep then uploads the array. draw submits the first particleIdx quads in one quad
 * command. Changing the texture rewrites the texture coordinates, and growing the particle count
 * rebuilds every array and buffer.
 */
#include "content/ParticleSystemQuad.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "renderer/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/VertexTypes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace ge {

namespace {

// Pi over 180: particle rotation is kept in degrees, but std::cos and std::sin take radians.
constexpr float kDegreesToRadians = 0.017453292f;

// Describes one V3F_C4B_T2F vertex to attributes 0 to 2 of the bound array buffer. Only x and y of
// the position are read, the four colour bytes are normalised to 0..1, and the texture coordinates
// are two floats. The stride is one whole vertex, so each attribute steps through the interleaved
// array, and the offsets are byte offsets into that buffer.
void setVertexPointers() {
    const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V3F_C4B_T2F, vertices)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(V3F_C4B_T2F, colors)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(V3F_C4B_T2F, texCoords)));
}

// Grows an array to n value-initialised elements, keeping the first old ones.
template <class T>
bool grow(T*& array, size_t oldCount, size_t newCount) {
    // Value-initialised, so slots beyond the copied ones start zeroed. On allocation failure the
    // old array is left as it was and false is returned.
    T* grown = new (std::nothrow) T[newCount]();
    if (!grown) return false;
    if (array) std::copy(array, array + oldCount, grown);
    delete[] array;
    array = grown;
    return true;
}

}  // namespace

// A failed initialisation drops the only reference with release. A success is handed back
// autoreleased, so a caller must retain it to keep it.
ParticleSystemQuad* ParticleSystemQuad::create(const std::string& filename) {
    auto* system = new (std::nothrow) ParticleSystemQuad();
    if (!system) return nullptr;
    if (!system->initWithFile(filename)) {
        ge::log("ParticleSystemQuad: cannot create a system from \"%s\"", filename.c_str());
        system->release();
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystemQuad::~ParticleSystemQuad() {
    // The client arrays and the GL objects are freed separately. delete[] of a null pointer does
    // nothing, so a system whose allocation failed is torn down the same way.
    delete[] quads;
    delete[] indices;
    releaseBuffers();
}

void ParticleSystemQuad::releaseBuffers() {
    // Both buffer names are deleted together because they are created together. Zeroing them makes
    // a second call do nothing, which is why every setup path can start with releaseBuffers.
    if (buffersVBO[0] || buffersVBO[1]) glDeleteBuffers(2, buffersVBO);
    buffersVBO[0] = buffersVBO[1] = 0;
    if (vaoName) {
        host::GLExtensions::deleteVertexArrays(1, &vaoName);
        // Unbinds after deletion so no later draw refers to the deleted name.
        bindVAO(0);
        vaoName = 0;
    }
}

std::string ParticleSystemQuad::getDescription() const {
    return formatString("<ParticleSystemQuad | Tag = %d, Total Particles = %d>", _tag, totalParticles);
}

bool ParticleSystemQuad::initWithTotalParticles(int numberOfParticles) {
    // allocMemory sizes the arrays from totalParticles, so it runs only after the base initialiser
    // has succeeded.
    if (!ParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    if (!allocMemory()) {
        ge::log("ParticleSystemQuad: cannot allocate quads for %d particles", numberOfParticles);
        return false;
    }
    // The indices are filled before the buffers are created, because the setup uploads them once
    // as static data.
    initIndices();
    // A shareable vertex array object records the attribute layout once. Without one, only the two
    // buffers are made.
    if (Configuration::getInstance()->supportsShareableVAO()) {
        setupVBOandVAO();
    } else {
        setupVBO();
    }
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

bool ParticleSystemQuad::allocMemory() {
    // Any previous arrays are freed first, so a repeated initialisation does not leak. Each
    // particle takes one quad of four vertices and six indices for its two triangles.
    delete[] quads;
    delete[] indices;
    const auto count = static_cast<size_t>(totalParticles);
    quads = new (std::nothrow) V3F_C4B_T2F_Quad[count]();
    indices = new (std::nothrow) GLushort[count * 6]();
    // On any failure both arrays are freed and nulled together, so the pair is always either both
    // valid or both null.
    if (!quads || !indices) {
        delete[] quads;
        delete[] indices;
        quads = nullptr;
        indices = nullptr;
        return false;
    }
    return true;
}

void ParticleSystemQuad::initIndices() {
    // The count is bounded so that 4i + 3 fits in 16 bits.
    for (int i = 0; i < totalParticles; ++i) {
        // Particle i owns vertices 4i..4i+3 and indices 6i..6i+5, drawing triangles (4i, 4i+1,
        // 4i+2) and (4i+3, 4i+2, 4i+1). For i = 1, indices 6 to 11 become 4, 5, 6, 7, 6, 5.
        const auto i6 = static_cast<size_t>(i) * 6;
        const auto i4 = static_cast<GLushort>(i * 4);
        indices[i6 + 0] = static_cast<GLushort>(i4 + 0);
        indices[i6 + 1] = static_cast<GLushort>(i4 + 1);
        indices[i6 + 2] = static_cast<GLushort>(i4 + 2);
        indices[i6 + 5] = static_cast<GLushort>(i4 + 1);
        indices[i6 + 4] = static_cast<GLushort>(i4 + 2);
        indices[i6 + 3] = static_cast<GLushort>(i4 + 3);
    }
}

void ParticleSystemQuad::setupVBOandVAO() {
    // The old buffers and the old vertex array object are dropped first, so rebuilding after
    // growth replaces them instead of leaking them.
    releaseBuffers();
    bindVAO(0);
    host::GLExtensions::genVertexArrays(1, &vaoName);
    bindVAO(vaoName);
    glGenBuffers(2, buffersVBO);
    // The quad buffer is marked dynamic because postStep rewrites it after each update. The index
    // buffer never changes and is static.
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad) * totalParticles), quads,
                 GL_DYNAMIC_DRAW);
    // Called while the vertex array object is bound, so the attribute layout is recorded in it.
    setVertexPointers();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * totalParticles), indices,
                 GL_STATIC_DRAW);
    // The vertex array object is unbound before the element buffer. Unbinding the element buffer
    // while the object is still bound would clear its recorded index buffer.
    bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleSystemQuad::setupVBO() {
    releaseBuffers();
    // Without a vertex array object no attribute layout is stored here. Both bindings are cleared
    // afterwards so later GL code starts from none.
    glGenBuffers(2, buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad) * totalParticles), quads,
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * totalParticles), indices,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void ParticleSystemQuad::setTexture(Texture2D* newTexture) {
    // A null texture gives a zero-sized rectangle.
    const Size size = newTexture ? newTexture->getContentSize() : Size::ZERO;
    setTextureWithRect(newTexture, Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* newTexture, const Rect& rect) {
    // The base setter runs only when the GL texture actually changes, compared by GL name. Setting
    // the same texture again only recomputes the coordinates.
    if (!texture || !newTexture || newTexture->getName() != texture->getName()) {
        ParticleSystem::setTexture(newTexture);
    }
    initTexCoordsWithRect(rect);
}

void ParticleSystemQuad::updateTexCoords() {
    // Without a texture there is no pixel size to divide by, so the coordinates are left as they
    // are.
    if (!texture) return;
    const Size size = texture->getContentSize();
    initTexCoordsWithRect(Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::initTexCoordsWithRect(const Rect& pointRect) {
    // The rectangle is in points, and the content scale factor turns it into texels. Without a
    // texture, the rectangle's unscaled size stands in for the texture size.
    const float scale = DirectorServices::get()->getContentScaleFactor();
    const float x = pointRect.origin.x * scale;
    const float y = pointRect.origin.y * scale;
    const float w = pointRect.size.width * scale;
    const float h = pointRect.size.height * scale;

    float wide = pointRect.size.width;
    float high = pointRect.size.height;
    if (texture) {
        wide = static_cast<float>(texture->getPixelsWide());
        high = static_cast<float>(texture->getPixelsHigh());
    }
    // An empty rectangle has no texels to sample; nothing is drawn from it.
    if (wide <= 0 || high <= 0 || !quads) return;

    // Half-texel insets keep neighbouring texels of an atlas from bleeding in.
    const float left = (x * 2 + 1) / (wide * 2);
    // Example: a 32-texel-wide rectangle at x = 0 in a 64-texel texture gives left = 1/128 and
    // right = 63/128, the centres of texels 0 and 31.
    const float right = left + (w * 2 - 2) / (wide * 2);
    const float top = (y * 2 + 1) / (high * 2);
    const float bottom = top + (h * 2 - 2) / (high * 2);

    // Texture rows run downwards: the image's top row has the smaller coordinate.
    for (int i = 0; i < totalParticles; ++i) {
        // Every quad up to totalParticles gets the same coordinates, since all particles show the
        // whole rectangle.
        V3F_C4B_T2F_Quad& quad = quads[i];
        quad.tl.texCoords = Tex2F{left, top};
        quad.tr.texCoords = Tex2F{right, top};
        quad.bl.texCoords = Tex2F{left, bottom};
        quad.br.texCoords = Tex2F{right, bottom};
    }
}

void ParticleSystemQuad::updateQuadWithParticle(Particle* p, const Vec2& position) {
    // particleIdx is the slot of the particle being updated, so live particles fill the array from
    // the front.
    V3F_C4B_T2F_Quad& quad = quads[particleIdx];

    Color4B colour;
    // With opacityModifyRGB the colour is premultiplied by alpha. Example: r = 1 and a = 0.5 give
    // 127 for both red and alpha, because 127.5 is truncated.
    if (opacityModifyRGB) {
        colour = Color4B(static_cast<GLubyte>(static_cast<int>(p->color.r * p->color.a * 255)),
                         static_cast<GLubyte>(static_cast<int>(p->color.g * p->color.a * 255)),
                         static_cast<GLubyte>(static_cast<int>(p->color.b * p->color.a * 255)),
                         static_cast<GLubyte>(static_cast<int>(p->color.a * 255)));
    } else {
        colour = Color4B(static_cast<GLubyte>(static_cast<int>(p->color.r * 255)),
                         static_cast<GLubyte>(static_cast<int>(p->color.g * 255)),
                         static_cast<GLubyte>(static_cast<int>(p->color.b * 255)),
                         static_cast<GLubyte>(static_cast<int>(p->color.a * 255)));
    }
    quad.bl.colors = colour;
    quad.br.colors = colour;
    quad.tl.colors = colour;
    quad.tr.colors = colour;

    // The square is size wide and centred on the given position.
    const float half = p->size / 2;
    const float x = position.x;
    const float y = position.y;
    if (p->rotation != 0) {
        // With c = cos θ and n = −sin θ, each corner (px, py) becomes (px·c − py·n, px·n + py·c),
        // a clockwise turn. Example: at 90°, c = 0 and n = −1, so the bottom-left corner (−half,
        // −half) lands at (−half, +half).
        const float theta = p->rotation * kDegreesToRadians;
        const float c = std::cos(theta);
        const float n = std::sin(-theta);
        const float a = -half;
        const float b = half;
        quad.bl.vertices = Vec3(x + a * c - a * n, y + a * n + a * c, 0);
        quad.br.vertices = Vec3(x + b * c - a * n, y + b * n + a * c, 0);
        quad.tr.vertices = Vec3(x + b * c - b * n, y + b * n + b * c, 0);
        quad.tl.vertices = Vec3(x + a * c - b * n, y + a * n + b * c, 0);
    } else {
        quad.bl.vertices = Vec3(x - half, y - half, 0);
        quad.br.vertices = Vec3(x + half, y - half, 0);
        quad.tl.vertices = Vec3(x - half, y + half, 0);
        quad.tr.vertices = Vec3(x + half, y + half, 0);
    }
}

void ParticleSystemQuad::postStep() {
    // There is nothing to upload before the buffers exist. The whole array of totalParticles quads
    // is sent, not only the live ones.
    if (!buffersVBO[0]) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO[0]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad) * totalParticles), quads);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Without a texture there is nothing to sample: nothing is drawn.
    if (particleIdx < 1 || !texture || !renderer) return;
    // The quad command takes the client quad array and the live count directly, together with the
    // system's blend function and program state.
    quadCommand.init(_globalZOrder, texture->getName(), getGLProgramState(), blendFunc, quads, particleIdx, transform,
                     flags);
    renderer->addCommand(&quadCommand);
}

void ParticleSystemQuad::setTotalParticles(int count) {
    // A refused count leaves the system unchanged. The limit keeps every vertex index 4i + 3
    // inside the 16-bit index type.
    if (count < 0 || count > MAX_TOTAL_PARTICLES) {
        ge::log("ParticleSystemQuad: refusing %d particles (at most %d)", count, MAX_TOTAL_PARTICLES);
        return;
    }
    // Growth reallocates the particle records, quads and indices. A smaller or equal count only
    // changes totalParticles and keeps the memory.
    if (count > allocatedParticles) {
        const auto oldCount = static_cast<size_t>(allocatedParticles);
        const auto newCount = static_cast<size_t>(count);
        if (!grow(particles, oldCount, newCount) || !grow(quads, oldCount, newCount) ||
            !grow(indices, oldCount * 6, newCount * 6)) {
            ge::log("ParticleSystemQuad: cannot grow to %d particles", count);
            return;
        }
        // After growth every record, quad and index is reset, not only the new ones, so the system
        // starts empty. The indices are then rebuilt and the buffers recreated at the new size.
        std::fill(particles, particles + newCount, Particle());
        std::fill(quads, quads + newCount, V3F_C4B_T2F_Quad());
        std::fill(indices, indices + newCount * 6, GLushort(0));
        allocatedParticles = count;
        totalParticles = count;
        initIndices();
        if (Configuration::getInstance()->supportsShareableVAO()) {
            setupVBOandVAO();
        } else {
            setupVBO();
        }
        // The reset quads lost their texture coordinates, so these are restored from the current
        // texture.
        updateTexCoords();
    } else {
        totalParticles = count;
    }
    // Sets the rate that keeps the pool full at steady state. Example: 100 particles with a life
    // of 2 seconds give 50 births per second.
    emissionRate = static_cast<float>(totalParticles) / life;
    // Restarts the system, so the particles alive under the old count die in the next update.
    resetSystem();
}

void ParticleSystemQuad::setBatchNode(ParticleBatchNode* batch) {
    // Setting the batch node already in use does nothing.
    if (batch == batchNode) return;
    ParticleSystem::setBatchNode(batch);
}

}  // namespace ge
