#pragma once

#include "content/MenuItemSprite.h"
#include "foundation/Color.h"
#include "foundation/Size.h"
#include "scenegraph/Node.h"

#include <initializer_list>
#include <string>

namespace ge {
class Menu;
class Scene;
class Sprite;
}  // namespace ge

// The set-up the launch, unsupported-device, character select and gacha screens
// share: making the layer and its scene, the background picture with the wallet at
// its top, the row of buttons along the bottom with the coin shop's, and covering a
// screen against touches while it is left.
class ScreenSetup {
  public:
    // The sky colour the screens' layer is filled with.
    static const ge::Color4B kSky;

    // A layer just made with new (std::nothrow): initialised and autoreleased, or
    // deleted and null when it was not made or its init fails.
    template <class Layer>
    static Layer* initialised(Layer* layer) {
        if (layer && layer->init()) {
            layer->autorelease();
            return layer;
        }
        delete layer;
        return nullptr;
    }

    // A new scene holding the layer; the scene stays empty when there is no layer.
    // Null when the scene cannot be made.
    static ge::Scene* sceneWith(ge::Node* layer);

    // The background picture "stage_bg01.png" added to the screen with z 0 and the
    // tag, at the window's centre. Null, logged as "<who>: no background ...", when
    // the picture is missing.
    static ge::Sprite* addBackground(ge::Node* screen, int tag, const char* who);

    // The wallet at the top of the background: the coin icon, "X" and the coin count
    // (tag countTag), all children of bg. margin is how far the background reaches
    // above (and below) the window.
    static void addWallet(ge::Node* bg, float margin, int countTag);
    // Gives the wallet's count (child countTag of the screen's child bgTag) the coins
    // the player has; nothing when either node is missing.
    static void showCoins(ge::Node* screen, int bgTag, int countTag);

    // A button of one sheet frame whose pressed look is the same frame greyed; null
    // when the frame is missing.
    static ge::MenuItemSprite* frameButton(const std::string& frame, const ge::MenuCallback& callback);
    // The coin shop pushed over the running screen.
    static void pushCoinShop();
    // "button_gold.png": the button sound, then the coin shop.
    static ge::MenuItemSprite* coinShopButton();
    // The buttons there are (null ones left out), side by side 10 points apart, in a
    // menu added to bg with z and tag, centred on the window's width 50 points above
    // its bottom edge.
    static ge::Menu* addBottomMenu(ge::Node* bg, std::initializer_list<ge::MenuItemSprite*> items, float margin, int z,
                                   int tag = ge::Node::INVALID_TAG);

    // A ModalLayer over the screen (at the centre of the window of size win) so that
    // no touch reaches it any more.
    static void cover(ge::Node* screen, const ge::Size& win);
    // Covers the screen and fades, in 1.0 s, to the scene next makes.
    static void coverAndFadeTo(ge::Node* screen, const ge::Size& win, ge::Scene* (*next)());
};
