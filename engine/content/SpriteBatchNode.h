#pragma once

#include "foundation/BlendFunc.h"
#include "renderer/BatchCommand.h"
#include "scenegraph/Node.h"
#include "scenegraph/TextureProtocol.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace ge {

class Sprite;
class Texture2D;
class TextureAtlas;

// Draws every sprite below it from one texture atlas with one batch command per
// frame. Its sprite descendants never draw themselves: each owns one quad slot of
// the atlas, kept in drawing order, and rewrites it when it is dirty.
class SpriteBatchNode : public Node, public TextureProtocol {
  public:
    // Capacity used when none is given.
    static constexpr ssize_t DEFAULT_CAPACITY = 29;

    static SpriteBatchNode* createWithTexture(Texture2D* texture, ssize_t capacity = DEFAULT_CAPACITY);
    // Null when the image cannot be loaded.
    static SpriteBatchNode* create(const std::string& fileImage, ssize_t capacity = DEFAULT_CAPACITY);

    ~SpriteBatchNode() override;

    bool init() override;
    // The texture must not be null; a capacity of 0 means the default.
    bool initWithTexture(Texture2D* texture, ssize_t capacity = DEFAULT_CAPACITY);
    bool initWithFile(const std::string& fileImage, ssize_t capacity = DEFAULT_CAPACITY);

    std::string getDescription() const override;

    // Children must be sprites drawn from this node's texture.
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    // Every sprite of the subtree in the atlas, in atlas order.
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    // Used by batched sprites when one of their own children is reordered.
    void setReorderDirty(bool dirty) { reorderChildDirty = dirty; }

    // Adds the sprite and its subtree to the atlas, after everything already there.
    void appendDescendant(Sprite* sprite);
    // Takes the sprite's and its subtree's quads out of the atlas.
    void removeDescendant(Sprite* sprite);

    // For derived nodes that place quads themselves: the sprite's quad goes into the
    // atlas at the index, without the sprite joining the scene graph.
    void insertQuadFromSprite(Sprite* sprite, ssize_t index);
    // For derived nodes: the sprite joins the children with atlas index z, without a quad.
    void addSpriteWithoutQuad(Sprite* sprite, int z, int tag);

  protected:
    SpriteBatchNode() = default;

    void updateBlendFunc();
    // Grows the atlas by a third; false when it cannot.
    bool increaseAtlasCapacity();
    // Gives the subtree of the sprite its atlas indices in drawing order.
    void assignAtlasIndices(Sprite* sprite, ssize_t* index);
    void swapQuads(ssize_t oldIndex, ssize_t newIndex);

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants;

  private:
    // The child as a sprite when the batch can take it: a sprite drawn from the batch's
    // texture; otherwise null, logged.
    Sprite* acceptedChild(Node* child) const;
};

}  // namespace ge
