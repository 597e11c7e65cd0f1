#pragma once

#include "ui/LayoutManager.h"

namespace ge::ui {

// Lines the widgets up left to right.
class LinearHorizontalLayoutManager : public LayoutManager {
  public:
    static LinearHorizontalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

  protected:
    LinearHorizontalLayoutManager() = default;
};

}  // namespace ge::ui
