#pragma once

#include "foundation/Ref.h"
#include "platform/GL.h"
#include "renderer/VertexTypes.h"

#include <sys/types.h>

#include <string>

namespace ge {

class Texture2D;

// Quads that share one texture, kept in client memory and mirrored in a GL vertex
// buffer with a fixed index buffer; any run of them is drawn with one call per
// 16,384 quads (what 16-bit indices reach).
class TextureAtlas : public Ref {
  public:
    static TextureAtlas* createWithTexture(Texture2D* texture, ssize_t capacity);

    TextureAtlas() = default;
    ~TextureAtlas() override;

    bool initWithTexture(Texture2D* texture, ssize_t capacity);

    void updateQuad(const V3F_C4B_T2F_Quad* quad, ssize_t index);
    void insertQuad(const V3F_C4B_T2F_Quad* quad, ssize_t index);
    void removeQuadAtIndex(ssize_t index);
    void removeAllQuads() { _totalQuads = 0; }
    void increaseTotalQuadsWith(ssize_t amount) { _totalQuads += amount; }
    bool resizeCapacity(ssize_t newCapacity);

    void drawQuads();
    void drawNumberOfQuads(ssize_t numberOfQuads, ssize_t start = 0);

    ssize_t getTotalQuads() const { return _totalQuads; }
    ssize_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    // For writing: marks the quads as changed.
    V3F_C4B_T2F_Quad* getQuads() {
        _dirty = true;
        return _quads;
    }
    bool isDirty() const { return _dirty; }

    virtual std::string getDescription() const;

  private:
    void setupIndices();
    void setupVBOandVAO();
    void setupVBO();
    void releaseArrays();

    GLushort* _indices = nullptr;
    GLuint _VAOname = 0;
    GLuint _buffersVBO[2] = {0, 0};
    bool _dirty = false;
    ssize_t _totalQuads = 0;
    ssize_t _capacity = 0;
    Texture2D* _texture = nullptr;
    V3F_C4B_T2F_Quad* _quads = nullptr;
};

}  // namespace ge
