/*
 * Places children at a fraction of the node's scroll. Each child gets an entry that pairs it with
 * a ratio and an offset, kept in a ref array beside the child list. addChildWithRatio creates the
 * entry and places the child at once. Removal drops the matching entry before the base node drops
 * the child. visit recomputes every child's position only when the absolute position changed since
 * the last placement.
 */
#include "content/ParallaxNode.h"

#include "content/PointObject.h"
#include "foundation/Log.h"
#include "foundation/RefArray.h"

#include <new>

namespace ge {

namespace {

// The result is offset + absolute × (ratio − 1). With ratio (0.5, 1), offset (0, 0) and absolute
// (-200, 0), the child goes to (100, 0), so on screen it sits at -100, half the scroll.
Vec2 placement(const PointObject* point, const Vec2& absolute) {
    const Vec2& ratio = point->getRatio();
    return point->getOffset() + (Vec2(absolute.x * ratio.x, absolute.y * ratio.y) - absolute);
}

}  // namespace

ParallaxNode::ParallaxNode() {
    // Starts with room for five entries.
    _parallaxArray = refArrayNew(5);
}

ParallaxNode::~ParallaxNode() {
    if (_parallaxArray) refArrayFree(_parallaxArray);
}

ParallaxNode* ParallaxNode::create() {
    auto* node = new (std::nothrow) ParallaxNode();
    if (!node) return nullptr;
    node->autorelease();
    return node;
}

int64_t ParallaxNode::getEntryCount() const {
    return _parallaxArray ? _parallaxArray->count : 0;
}

void ParallaxNode::addChild(Node* /*child*/, int /*localZOrder*/, int /*tag*/) {
    log("ParallaxNode: addChild: use addChildWithRatio");
}

void ParallaxNode::addChild(Node* /*child*/, int /*localZOrder*/, const std::string& /*name*/) {
    log("ParallaxNode: addChild: use addChildWithRatio");
}

void ParallaxNode::addChildWithRatio(Node* child, int z, const Vec2& ratio, const Vec2& offset) {
    // An entry for a child that is not added would keep a pointer the node does not own.
    if (!checkNewChild(child, "addChildWithRatio")) return;
    PointObject* point = PointObject::create(ratio, offset);
    if (!point) return;
    point->setChild(child);
    refArrayAppendObjectWithResize(_parallaxArray, point);

    child->setPosition(placement(point, absolutePosition()));
    // Added through the base overload under the child's own name, because this class refuses its
    // own addChild overloads.
    Node::addChild(child, z, child->getName());
}

void ParallaxNode::removeChild(Node* child, bool cleanup) {
    for (int64_t i = 0; i < _parallaxArray->count; ++i) {
        auto* point = static_cast<PointObject*>(_parallaxArray->items[i]);
        if (point->getChild() == child) {
            // Only the first matching entry is removed. The child is detached whether or not an
            // entry matched.
            refArrayRemoveObjectAtIndex(_parallaxArray, i, true);
            break;
        }
    }
    Node::removeChild(child, cleanup);
}

void ParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
    refArrayRemoveAllObjects(_parallaxArray);
    Node::removeAllChildrenWithCleanup(cleanup);
}

Vec2 ParallaxNode::absolutePosition() const {
    Vec2 position = _position;
    // Positions are only summed, so an ancestor's scale or rotation does not enter the result.
    for (const Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
        position += ancestor->getPosition();
    }
    return position;
}

void ParallaxNode::placeChildren(const Vec2& absolute) {
    for (int64_t i = 0; i < _parallaxArray->count; ++i) {
        auto* point = static_cast<PointObject*>(_parallaxArray->items[i]);
        const Vec2 place = placement(point, absolute);
        point->getChild()->setPosition(place.x, place.y);
    }
}

void ParallaxNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    const Vec2 absolute = absolutePosition();
    // While nothing moved, no child is touched. Placing runs before Node::visit so the children
    // draw at their new spots in this frame.
    if (!absolute.equals(_lastPosition)) {
        placeChildren(absolute);
        _lastPosition = absolute;
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

}  // namespace ge
