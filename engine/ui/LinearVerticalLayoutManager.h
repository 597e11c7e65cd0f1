#pragma once

#include "ui/LayoutManager.h"

namespace ge::ui {

// Stacks the widgets top to bottom.
class LinearVerticalLayoutManager : public LayoutManager {
  public:
    static LinearVerticalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

  protected:
    LinearVerticalLayoutManager() = default;
};

}  // namespace ge::ui
