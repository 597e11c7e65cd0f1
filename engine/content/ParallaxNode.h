#pragma once

#include "scenegraph/Node.h"

#include <string>

namespace ge {

struct RefArray;

// Moves each child by its own fraction of the node's absolute position (the sum of
// the positions of the node and all its ancestors), so that layers behind or in
// front of a scrolling scene scroll slower or faster than it. Children come in only
// through addChildWithRatio.
class ParallaxNode : public Node {
  public:
    static ParallaxNode* create();
    ~ParallaxNode() override;

    void addChildWithRatio(Node* child, int z, const Vec2& ratio, const Vec2& offset);

    using Node::addChild;
    // Refused with a log line: a child needs a ratio and an offset.
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

    int64_t getEntryCount() const;

  protected:
    ParallaxNode();

    Vec2 absolutePosition() const;

  private:
    // Every entry's child to its place for the absolute position.
    void placeChildren(const Vec2& absolute);

    Vec2 _lastPosition{-100, -100};
    RefArray* _parallaxArray = nullptr;
};

}  // namespace ge
