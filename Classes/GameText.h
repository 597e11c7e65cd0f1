#pragma once

#include <string>

namespace ge {
class Node;
}

// Text nodes of the stage and its HUD: texts in a TrueType font file and texts in a
// system font, shown through the engine's label when the build has one. Without
// it the texts are kept (and read back) but not drawn.
ge::Node* createFileFontText(const std::string& text, const std::string& fontFile, float size, bool centred = false);
ge::Node* createSystemFontText(const std::string& text, const std::string& font, float size, bool centred = false);
// The text a text node holds; "" for any other node.
std::string getShownText(ge::Node* node);
// Changes the text of a text node; other nodes are left alone.
void setShownText(ge::Node* node, const std::string& text);
// Right-aligns a text node's lines, keeping its vertical alignment.
void alignTextRight(ge::Node* node);
