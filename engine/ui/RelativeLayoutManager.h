#pragma once

#include "foundation/Vector.h"
#include "ui/LayoutManager.h"

namespace ge::ui {

class RelativeLayoutParameter;
class Widget;

// Aligns widgets to the container and to named siblings. Runs as many passes as there are
// widgets, so a chain of alignments of that length resolves; a widget whose sibling is not
// placed yet waits for a later pass, and one that never resolves keeps its position.
class RelativeLayoutManager : public LayoutManager {
  public:
    static RelativeLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

  protected:
    RelativeLayoutManager() = default;

  private:
    void collectWidgets(LayoutProtocol* layout);
    Widget* findRelativeWidget(Widget* widget);
    bool placeByAlign(LayoutProtocol* layout);
    void applyAlignMargins();

    int passesLeft = 0;
    Vector<Widget*> widgets;
    Widget* widget = nullptr;
    float finalPositionX = 0;
    float finalPositionY = 0;
    RelativeLayoutParameter* relativeWidgetParameter = nullptr;
};

}  // namespace ge::ui
