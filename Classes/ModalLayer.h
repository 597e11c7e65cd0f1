#pragma once

#include "scenegraph/LayerColor.h"

// An invisible, window-sized layer that swallows every touch, put under popups
// and over a screen that is leaving. Its children (a popup's frame, labels and
// menus) still get touches first. Optionally it hides while a finger is down, or
// removes itself on a tap.
class ModalLayer : public ge::LayerColor {
  public:
    static ModalLayer* create();
    ~ModalLayer() override;

    bool init() override;

    // While a touch is down the layer and everything on it is hidden. Takes
    // precedence over close-on-touch.
    void setHideOnTouch(bool hide) { hideOnTouch = hide; }
    // A touch removes the layer and everything on it from its parent.
    void setCloseOnTouch(bool close) { closeOnTouch = close; }

  protected:
    ModalLayer() = default;

    bool hideOnTouch = false;
    bool closeOnTouch = false;
};
