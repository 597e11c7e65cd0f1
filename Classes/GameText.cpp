/*
 * Builds the stage's text nodes in one of two ways, chosen when the code is built by whether the
 * engine's label header exists: as real labels, or as plain nodes that only keep their text. Both
 * kinds implement LabelProtocol, so getShownText and setShownText at the end work the same either
 * way, and callers never need to know which build they run in.
 */
#include "GameText.h"

#include "foundation/Log.h"
#include "scenegraph/LabelProtocol.h"
#include "scenegraph/Node.h"

#include <new>

#if __has_include("content/Label.h")
#include "content/Label.h"

using namespace ge;

Node* createFileFontText(const std::string& text, const std::string& fontFile, float size, bool centred) {
    return centred
               ? Label::createWithTTF(text, fontFile, size, Size::ZERO, TextHAlignment::CENTER, TextVAlignment::CENTER)
               : Label::createWithTTF(text, fontFile, size);
}

Node* createSystemFontText(const std::string& text, const std::string& font, float size, bool centred) {
    return centred ? Label::createWithSystemFont(text, font, size, Size::ZERO, TextHAlignment::CENTER,
                                                 TextVAlignment::CENTER)
                   : Label::createWithSystemFont(text, font, size);
}

void alignTextRight(Node* node) {
    // Only a real Label can be aligned; any other node, including null, is left alone.
    if (auto* label = dynamic_cast<Label*>(node)) {
        label->setAlignment(TextHAlignment::RIGHT, label->getVerticalAlignment());
    }
}

#else

using namespace ge;

namespace {

// Holds a text where no label can draw it.
class HeldText : public Node, public LabelProtocol {
  public:
    // Follows the engine's create pattern: a failed allocation or init returns null, and a
    // half-built node is deleted rather than leaked.
    static HeldText* create(const std::string& text) {
        auto* node = new (std::nothrow) HeldText();
        if (node && node->init()) {
            node->text = text;
            node->autorelease();
            return node;
        }
        delete node;
        return nullptr;
    }
    void setString(const std::string& value) override { text = value; }
    const std::string& getString() const override { return text; }

  private:
    std::string text;
};

Node* heldText(const std::string& text) {
    // The static flag makes the "not drawn" notice appear once per process, however many texts are
    // made.
    static bool told = false;
    if (!told) {
        told = true;
        log("text: this build has no label; texts are not drawn");
    }
    return HeldText::create(text);
}

}  // namespace

Node* createFileFontText(const std::string& text, const std::string&, float, bool) {
    return heldText(text);
}

Node* createSystemFontText(const std::string& text, const std::string&, float, bool) {
    return heldText(text);
}

// A held text has no layout, so there is nothing to align.
void alignTextRight(Node*) {}

#endif

std::string getShownText(Node* node) {
    auto* text = dynamic_cast<LabelProtocol*>(node);
    return text ? text->getString() : std::string();
}

void setShownText(Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<LabelProtocol*>(node)) {
        label->setString(text);
    }
}
