#pragma once

#include "scenegraph/LayerColor.h"

#include <string>

// An invisible, window-sized layer that swallows every touch, put under popups
// and over a screen that is leaving. Its children (a popup's frame, labels and
// menus) still get touches first. Optionally it hides while a finger is down, or
// removes itself on a tap.
class ModalLayer : public ge::LayerColor {
  public:
    // How far a popup's text stays from the left and right edges of its frame, in points.
    static constexpr float kTextMargin = 20;
    // The local z-order of an alert on its screen: above everything a screen puts
    // there, the game's pause popup and the goal's fireworks included.
    static constexpr int kAlertZOrder = 20000;

    static ModalLayer* create();
    // A message popup on the parent (the title's gift): the nine-slice "popup.png"
    // frame (300 x 350) at the centre of a new layer, the title centred at its top
    // and the message below it in white (an empty title leaves the message centred
    // in the frame), both kTextMargin inside the frame's sides. A tap anywhere
    // closes it. Null, with nothing added, when the frame or the layer cannot be made.
    static ModalLayer* showMessagePopup(ge::Node* parent, const std::string& title, const std::string& message);
    // An alert on the parent: the same frame, 300 points wide and as tall as its
    // title, message and one button labelled with the button text need (smaller
    // text when a long message would not fit in the window), at the window's
    // centre; the text kTextMargin inside the frame's sides. Only the button closes
    // it: a tap elsewhere, meant for the screen behind, must not take an alert away
    // unread. Null, with nothing added, when the frame or the layer cannot be made.
    static ModalLayer* showAlertPopup(ge::Node* parent, const std::string& title, const std::string& message,
                                      const std::string& button);
    ~ModalLayer() override;

    bool init() override;

    // While a touch is down the layer and everything on it is hidden. Takes
    // precedence over close-on-touch.
    void setHideOnTouch(bool hide) { hideOnTouch = hide; }
    // A touch removes the layer and everything on it from its parent.
    void setCloseOnTouch(bool close) { closeOnTouch = close; }

  protected:
    ModalLayer() = default;

    // Takes the layer and everything on it from its parent, keeping it alive until
    // the frame ends: the touch being dispatched may belong to one of its listeners.
    void close();

    bool hideOnTouch = false;
    bool closeOnTouch = false;
};
