/*
 * Keeps sprites that share one texture in a single texture atlas and draws all of them with one
 * batch command. Children must be sprites of the atlas texture; adding one appends it and its
 * sprite subtree to a flat descendant list whose positions mirror atlas slot indices, and a full
 * atlas grows by about a third. When z orders change, sortAllChildren walks the tree in draw order
 * and swaps quads so atlas order matches it. Each visit sorts first, then draw has the children
 * update their transforms before the atlas is submitted. Destruction and remove-all detach the
 * sprites so they stop writing into this atlas.
 */
#include "content/SpriteBatchNode.h"

#include "content/Sprite.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "scenegraph/Camera.h"

#include <algorithm>
#include <new>
#include <utility>

namespace ge {

namespace {

MatrixStackType modelViewStack() {
    return MatrixStackType::MATRIX_STACK_MODELVIEW;
}

}  // namespace

// A failed init releases the half-built node and returns null; on success the node is
// autoreleased, so a caller keeping it must retain it. A capacity of zero or less means
// DEFAULT_CAPACITY.
SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, ssize_t capacity) {
    auto* batch = new (std::nothrow) SpriteBatchNode();
    if (!batch) return nullptr;
    if (!batch->initWithTexture(texture, capacity)) {
        batch->release();
        return nullptr;
    }
    batch->autorelease();
    return batch;
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, ssize_t capacity) {
    auto* batch = new (std::nothrow) SpriteBatchNode();
    if (!batch) return nullptr;
    if (!batch->initWithFile(fileImage, capacity)) {
        batch->release();
        return nullptr;
    }
    batch->autorelease();
    return batch;
}

SpriteBatchNode::~SpriteBatchNode() {
    // A sprite kept alive elsewhere must not go on writing into the atlas freed here.
    for (Sprite* sprite : _descendants) sprite->setBatchNode(nullptr);
    if (_textureAtlas) _textureAtlas->release();
}

// An empty texture with capacity 0, which initWithTexture turns into DEFAULT_CAPACITY.
bool SpriteBatchNode::init() {
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return false;
    texture->autorelease();
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(const std::string& fileImage, ssize_t capacity) {
    TextureCache* cache = DirectorServices::get()->getTextureCache();
    // A missing texture cache is handled like an image that fails to load.
    Texture2D* texture = cache ? cache->addImage(fileImage) : nullptr;
    if (!texture) {
        log("SpriteBatchNode: initWithFile: cannot load \"%s\"", fileImage.c_str());
        return false;
    }
    return initWithTexture(texture, capacity);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, ssize_t capacity) {
    if (!texture) {
        log("SpriteBatchNode: initWithTexture: no texture");
        return false;
    }
    // Zero or negative capacity falls back to the default.
    if (capacity <= 0) capacity = DEFAULT_CAPACITY;
    _blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;

    auto* atlas = new (std::nothrow) TextureAtlas();
    if (!atlas || !atlas->initWithTexture(texture, capacity)) {
        log("SpriteBatchNode: initWithTexture: cannot make an atlas of %ld quads", static_cast<long>(capacity));
        if (atlas) atlas->release();
        return false;
    }
    // The old atlas is released only once the new one exists, so a failed re-init leaves the node
    // with its previous atlas.
    if (_textureAtlas) _textureAtlas->release();
    _textureAtlas = atlas;

    // Also sets the opacity-modifies-RGB flag, which the assignment above does not.
    updateBlendFunc();
    _children.reserve(static_cast<size_t>(capacity));
    _descendants.reserve(static_cast<size_t>(capacity));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));
    return true;
}

std::string SpriteBatchNode::getDescription() const {
    return formatString("<SpriteBatchNode | tag = %d>", _tag);
}

// ---- Texture and blending

Texture2D* SpriteBatchNode::getTexture() const {
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

// Without an atlas there is nowhere to keep the texture, so the call is ignored; blending then
// follows whether the new texture is premultiplied.
void SpriteBatchNode::setTexture(Texture2D* texture) {
    if (!_textureAtlas) return;
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
}

void SpriteBatchNode::updateBlendFunc() {
    Texture2D* texture = getTexture();
    // A null or non-premultiplied texture takes non-premultiplied blending with opacity left out
    // of RGB.
    if (texture && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

// ---- Children

Sprite* SpriteBatchNode::acceptedChild(Node* child) const {
    // A child is accepted only if it is a sprite whose texture is the very same object as the
    // atlas texture; equal images in separate textures are refused.
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        log("SpriteBatchNode: addChild: the child is not a sprite");
        return nullptr;
    }
    if (sprite->getTexture() != getTexture()) {
        log("SpriteBatchNode: addChild: the sprite is drawn from another texture");
        return nullptr;
    }
    return sprite;
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag) {
    Sprite* sprite = acceptedChild(child);
    if (!sprite) return;
    Node::addChild(child, localZOrder, tag);
    // The tree may refuse the child, so a quad is placed only once the child really has this node
    // as its parent.
    if (child->getParent() == this) appendDescendant(sprite);
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, const std::string& name) {
    Sprite* sprite = acceptedChild(child);
    if (!sprite) return;
    Node::addChild(child, localZOrder, name);
    if (child->getParent() == this) appendDescendant(sprite);
}

void SpriteBatchNode::reorderChild(Node* child, int localZOrder) {
    // An unchanged z order returns before Node::reorderChild is called.
    if (!child || child->getLocalZOrder() == localZOrder) return;
    Node::reorderChild(child, localZOrder);
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
    if (!child || child->getParent() != this) return;
    // Quads come out while the sprite still carries its batch node and atlas index, before the
    // tree lets go of it.
    if (auto* sprite = dynamic_cast<Sprite*>(child)) removeDescendant(sprite);
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    // Sprites are detached before the tree releases them, so none keeps a pointer to this node or
    // its atlas.
    for (Sprite* sprite : _descendants) sprite->setBatchNode(nullptr);
    Node::removeAllChildrenWithCleanup(cleanup);
    _descendants.clear();
    if (_textureAtlas) _textureAtlas->removeAllQuads();
}

bool SpriteBatchNode::increaseAtlasCapacity() {
    // For example, capacity 29 grows to 40, capacity 2 to 4, and capacity 0 to 1.
    const ssize_t quantity = (_textureAtlas->getCapacity() + 1) * 4 / 3;
    if (!_textureAtlas->resizeCapacity(quantity)) {
        log("SpriteBatchNode: cannot grow the atlas to %ld quads", static_cast<long>(quantity));
        return false;
    }
    return true;
}

void SpriteBatchNode::appendDescendant(Sprite* sprite) {
    // The new quad goes at the end; marking the order dirty makes the next sort move it to its
    // draw position.
    reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity() && !increaseAtlasCapacity()) {
        // Without room the sprite stays out of the atlas rather than writing past it.
        sprite->setBatchNode(nullptr);
        return;
    }
    _descendants.push_back(sprite);
    const auto index = static_cast<ssize_t>(_descendants.size()) - 1;
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    // The sprite's own sprite children follow it depth-first, each taking the next slot.
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) appendDescendant(childSprite);
    }
}

void SpriteBatchNode::removeDescendant(Sprite* sprite) {
    const ssize_t index = sprite->getAtlasIndex();
    auto found = std::find(_descendants.begin(), _descendants.end(), sprite);
    // Only a quad this node placed for the sprite is taken out.
    if (found != _descendants.end() && index >= 0 && index < _textureAtlas->getTotalQuads()) {
        _textureAtlas->removeQuadAtIndex(index);
    }
    sprite->setBatchNode(nullptr);
    if (found != _descendants.end()) {
        // Every later sprite moves down one slot, keeping each atlas index equal to the sprite's
        // position in the list.
        for (auto later = found + 1; later != _descendants.end(); ++later) {
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        }
        _descendants.erase(found);
    }
    // Children are removed after their parent; their indices have already been shifted down when
    // they came later in the list.
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) removeDescendant(childSprite);
    }
}

// ---- Ordering

void SpriteBatchNode::sortAllChildren() {
    // Runs only after a change to membership or order; otherwise atlas order is already current.
    if (!reorderChildDirty) return;
    std::sort(_children.data().begin(), _children.data().end(), compareNodesByZOrder);
    if (!_children.empty()) {
        for (Node* child : _children) child->sortAllChildren();
        // Slots are handed out from 0 in draw order across all children's subtrees.
        ssize_t index = 0;
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) assignAtlasIndices(sprite, &index);
        }
    }
    reorderChildDirty = false;
}

// A sprite's own slot comes right before its first child with z at least 0, so negative-z children
// are drawn beneath it. For children with z -1 and 2: the -1 child takes slot 0, the parent slot
// 1, the z-2 child slot 2. With only negative children the parent comes last.
void SpriteBatchNode::assignAtlasIndices(Sprite* sprite, ssize_t* index) {
    bool placed = false;
    auto place = [&] {
        const ssize_t old = sprite->getAtlasIndex();
        sprite->setAtlasIndex(*index);
        sprite->setOrderOfArrival(0);
        // The quad already at the target slot is swapped to the slot this sprite is leaving.
        if (old != *index) swapQuads(old, *index);
        ++*index;
        placed = true;
    };
    const auto& children = sprite->getChildren();
    if (children.empty()) {
        place();
        return;
    }
    if (children.at(0)->getLocalZOrder() >= 0) place();
    for (Node* child : children) {
        if (!placed && child->getLocalZOrder() >= 0) place();
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) assignAtlasIndices(childSprite, index);
    }
    if (!placed) place();
}

void SpriteBatchNode::swapQuads(ssize_t oldIndex, ssize_t newIndex) {
    const auto count = static_cast<ssize_t>(_descendants.size());
    // Both ends must be slots this node placed; anything else would swap memory it does not own.
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count ||
        oldIndex >= _textureAtlas->getTotalQuads() || newIndex >= _textureAtlas->getTotalQuads()) {
        log("SpriteBatchNode: cannot swap quads %ld and %ld of %ld", static_cast<long>(oldIndex),
            static_cast<long>(newIndex), static_cast<long>(count));
        return;
    }
    // The atlas memory and the list are swapped together; the sprite leaving newIndex is told its
    // new slot here, while the moving sprite has already set its own.
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

// ---- Drawing

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // An invisible batch skips its whole subtree; children are never visited one by one, since the
    // batch command draws all of their quads.
    if (!_visible || !isVisitableByVisitingCamera()) return;
    sortAllChildren();
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _services->pushMatrix(modelViewStack());
    _services->loadMatrix(modelViewStack(), modelViewTransform);
    draw(renderer, modelViewTransform, flags);
    _services->popMatrix(modelViewStack());
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // An empty atlas adds no command.
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) return;
    // Each direct child updates its transform before the command is built, so dirty quads are
    // rewritten before the atlas is drawn.
    for (Node* child : _children) child->updateTransform();
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    renderer->addCommand(&_batchCommand);
}

// ---- Quads placed by derived nodes

void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, ssize_t index) {
    if (!sprite || index < 0) {
        log("SpriteBatchNode: insertQuadFromSprite: no sprite or a negative index");
        return;
    }
    // Grows until the index lies within capacity and a free slot exists. From capacity 3 with
    // index 5 it grows to 5, then to 8. If growth fails nothing is placed.
    while (index >= _textureAtlas->getCapacity() || _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads()) {
        if (!increaseAtlasCapacity()) return;
    }
    // The sprite is neither made a child nor added to the descendant list here; only its quad
    // enters the atlas.
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    sprite->setDirty(true);
    sprite->updateTransform();
}

void SpriteBatchNode::addSpriteWithoutQuad(Sprite* sprite, int z, int tag) {
    if (!sprite) {
        log("SpriteBatchNode: addSpriteWithoutQuad: no sprite");
        return;
    }
    Node::addChild(sprite, z, tag);
    // A sprite the tree refused must not stay listed: the list does not own it.
    if (sprite->getParent() != this) return;
    // No quad is placed: the atlas index temporarily holds z, and the sprite is put before the
    // first other sprite whose index is at least z, keeping the list ordered by that value.
    sprite->setAtlasIndex(z);
    auto position = std::find_if(_descendants.begin(), _descendants.end(),
                                 [sprite, z](Sprite* other) { return other != sprite && other->getAtlasIndex() >= z; });
    _descendants.insert(position, sprite);
    // Clearing the flag stops the next visit from re-sorting and overwriting the indices set here.
    reorderChildDirty = false;
}

}  // namespace ge
