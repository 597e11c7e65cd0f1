#pragma once

#include "foundation/Size.h"
#include "foundation/Vector.h"

namespace ge {
class Node;
}

namespace ge::ui {

class LayoutManager;

// What a layout manager sees of the container it arranges.
class LayoutProtocol {
  public:
    virtual ~LayoutProtocol() = default;
    virtual LayoutManager* createLayoutManager() = 0;
    virtual Size getLayoutContentSize() const = 0;
    virtual const Vector<Node*>& getLayoutElements() const = 0;
    virtual void doLayout() = 0;
};

}  // namespace ge::ui
