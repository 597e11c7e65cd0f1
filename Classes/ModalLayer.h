#pragma once

#include "scenegraph/LayerColor.h"

#include <string>

// An invisible, window-sized layer that swallows every touch, put under popups
// and over a screen that is leaving. Its children (a popup's frame, labels and
// menus) still get touches first. Optionally it hides while a finger is down, or
// removes itself on a tap.
class ModalLayer : public ge::LayerColor {
  public:
    static ModalLayer* create();
    // A message popup on the parent: the nine-slice "popup.png" frame (300 x 350)
    // at the centre of a new layer, the title centred at its top and the message
    // below it in white (an empty title leaves the message centred in the frame).
    // A tap closes it. Null, with nothing added, when the frame or the layer
    // cannot be made.
    static ModalLayer* showMessagePopup(ge::Node* parent, const std::string& title, const std::string& message);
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
