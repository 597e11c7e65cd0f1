#pragma once

#include "PopupMessage.h"
#include "content/Label.h"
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
    // The width of the game's popup frames, in points.
    static constexpr float kFrameWidth = 300;

    static ModalLayer* create();
    // A message popup on the parent (the title's gift): the nine-slice "popup.png"
    // frame (300 x 350) at the centre of a new layer, the title centred at its top
    // and the message below it in white (an empty title leaves the message centred
    // in the frame), both kTextMargin inside the frame's sides. A tap anywhere
    // closes it. Null, with nothing added, when the frame or the layer cannot be made.
    static ModalLayer* showMessagePopup(ge::Node* parent, const std::string& title, const std::string& message);
    // An alert on the parent: the same frame, 300 points wide and as tall as its
    // title, message and one button labelled with the button text need (smaller
    // text, then a shorter place, when a long message would not fit in the window:
    // see addTextFrame), at the window's centre; the text kTextMargin inside the
    // frame's sides. Only the button closes it: a tap elsewhere, meant for the
    // screen behind, must not take an alert away unread. Null, with nothing added,
    // when the frame or the layer cannot be made.
    static ModalLayer* showAlertPopup(ge::Node* parent, const std::string& title, const PopupMessage& message,
                                      const std::string& button);
    // The parts popups are built from. White text of that size in the game
    // language's font, wrapped kTextMargin inside the sides of a popup frame;
    // null when the label cannot be made.
    static ge::Label* popupText(const std::string& text, float size, ge::TextHAlignment align);
    // A popup button's image: the nine-slice "button.png" of that size (a plain
    // node without the frame), darker when pressed, with the caption centred in
    // white at that size.
    static ge::Node* buttonImage(const std::string& caption, bool pressed, const ge::Size& size, float captionSize);

    // How a popup frame as tall as its text is laid out, in points: the title's
    // and the message's text sizes, the space above the title, between the title
    // and the message, and below the message (where the popup's buttons go), and
    // the least height the frame has whatever its text.
    struct TextFrameLayout {
        float titleSize;
        float messageSize;
        float top;
        float titleGap;
        float below;
        float leastHeight;
    };

    // Puts the nine-slice "popup.png" frame, kFrameWidth wide, at the centre of
    // the layer: the title (none when empty) centred at its top, the message below
    // it with that alignment, as the layout spaces them, and the frame as tall as
    // they need (its least height at the least). Where that frame would not fit in
    // the window the text shrinks, a point at a time down to 10 points, until it
    // does. Where even that is too tall, the message's place loses characters from
    // its middle, an ellipsis standing where they were, as few as let the frame fit:
    // its start and its end (the file's name) stay, and so do the words. Only words
    // that cannot fit even alone lose their end instead. The frame, for the popup's
    // buttons; null, with nothing added, when it cannot be made.
    ge::Node* addTextFrame(const std::string& title, const PopupMessage& message, ge::TextHAlignment align,
                           const TextFrameLayout& layout);

    ~ModalLayer() override;

    bool init() override;

    // While a touch is down the layer and everything on it is hidden. Takes
    // precedence over close-on-touch.
    void setHideOnTouch(bool hide) { hideOnTouch = hide; }
    // A touch removes the layer and everything on it from its parent.
    void setCloseOnTouch(bool close) { closeOnTouch = close; }

    // Takes the layer and everything on it from its parent, keeping it alive until
    // the frame ends: the touch being dispatched may belong to one of its listeners
    // (a popup's button that closes it).
    void close();

  protected:
    ModalLayer() = default;

    bool hideOnTouch = false;
    bool closeOnTouch = false;
};
