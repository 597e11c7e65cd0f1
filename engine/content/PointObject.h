#pragma once

#include "foundation/Ref.h"
#include "foundation/Vec2.h"

namespace ge {

class Node;

// One child of a parallax node with its scroll ratio and offset. The child is not
// retained: the parallax node's child list holds it.
class PointObject : public Ref {
  public:
    static PointObject* create(const Vec2& ratio, const Vec2& offset);
    ~PointObject() override;

    bool initWithPoint(const Vec2& ratio, const Vec2& offset);

    const Vec2& getRatio() const { return _ratio; }
    void setRatio(const Vec2& ratio) { _ratio = ratio; }
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset) { _offset = offset; }
    Node* getChild() const { return _child; }
    void setChild(Node* child) { _child = child; }

  private:
    PointObject() = default;

    Vec2 _ratio;
    Vec2 _offset;
    Node* _child = nullptr;
};

}  // namespace ge
