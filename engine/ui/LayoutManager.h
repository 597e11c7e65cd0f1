#pragma once

#include "foundation/Ref.h"

namespace ge::ui {

class LayoutProtocol;

// Positions a container's widgets from their layout parameters. Made anew for each
// arrangement; it moves children and never resizes them or the container.
class LayoutManager : public Ref {
  public:
    ~LayoutManager() override = default;
    virtual void doLayout(LayoutProtocol* layout) = 0;

  protected:
    LayoutManager() = default;
};

}  // namespace ge::ui
