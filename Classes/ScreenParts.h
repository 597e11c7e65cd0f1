#pragma once

#include "content/MenuItemSprite.h"
#include "content/Sprite.h"

#include <string>

namespace ge {
class Label;
class Scene;
}  // namespace ge

// Pieces the stage select and the coin shop build alike.
namespace screen {

// "button.mp3" when sound effects are on.
void playButtonSound();
// A sound effect when sound effects are on.
void playSe(const char* file);

// The sheet frame as a sprite; an empty sprite, logged, when the frame is missing,
// so that a screen never falls apart over one picture.
ge::Sprite* frameSprite(const std::string& frameName);
// A sprite of the frame tinted (100, 100, 100): the look of a pressed button.
ge::Sprite* tintedFrameSprite(const std::string& frameName);
// A button of the frame with its tinted pressed look.
ge::MenuItemSprite* frameButton(const std::string& frameName, const ge::MenuCallback& callback);

// The format's first "%d" replaced by the number; texts from the database are never
// handed to printf.
std::string formatNumber(const std::string& format, int number);

// The wallet display at the top of a screen: coin icon, "X" (tag signTag) and the
// count (tag countTag), children of parent. offset lowers it by that much from the
// parent's top. Returns the count label or null when no label could be made.
ge::Label* addCoinDisplay(ge::Node* parent, float offset, int signTag, int countTag);

}  // namespace screen
