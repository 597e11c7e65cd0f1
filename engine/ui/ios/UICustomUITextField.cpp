/*
 * A single-line text field that the engine draws itself. It keeps its text as UTF-8 but takes
 * lengths and ranges in UTF-16 code units, and two helpers convert between them. It edits only
 * while it is the host window's keyboard responder. Typed input, Backspace and composing text are
 * ignored otherwise, and each change to the text goes through replace, which asks the delegate and
 * then runs the editing-changed action. draw renders the text and the composing text into a
 * picture through the device's text renderer. That picture is cached until the text, scale, font
 * size or colour changes, then placed in the inset area with a caret.
 */
#include "ui/ios/UICustomUITextField.h"

#include "foundation/DirectorServices.h"
#include "foundation/UTFConversion.h"
#include "platform/Device.h"
#include "platform/FontDefinition.h"
#include "platform/GLView.h"
#include "platform/host/Window.h"

#include <cmath>
#include <cstring>

namespace {

// Length of UTF-8 text in UTF-16 code units; a character outside the basic plane counts two.
size_t utf16Length(const std::string& utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Lead-byte classes: 0xxxxxxx is 1 byte, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
        // continuation byte steps one byte and counts one unit. "aé" plus an emoji is 1+2+4 = 7
        // bytes and 1+1+2 = 4 units.
        size_t bytes = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
        units += bytes == 4 ? 2 : 1;
        // A sequence cut short at the end can push i past the size, which simply ends the loop.
        i += bytes;
    }
    return units;
}

// The byte offset of a UTF-16 offset into UTF-8 text (clamped to the end; an offset
// inside a surrogate pair goes to the start of its character).
size_t byteOffset(const std::string& utf8, size_t units) {
    size_t seen = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t bytes = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
        size_t width = bytes == 4 ? 2 : 1;
        // Stops before a character that would cross the offset. For "a", emoji, "b": 2 units stops
        // at byte 1, the emoji's start; 3 units reaches byte 5.
        if (seen + width > units) break;
        seen += width;
        i += bytes;
    }
    return i < utf8.size() ? i : utf8.size();
}

// The GL view's points-to-pixels factor and horizontal design scale.
void glViewScales(float& contentScale, float& scaleX) {
    contentScale = 1.0f;
    scaleX = 1.0f;
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    if (!glview) return;
    contentScale = glview->getContentScaleFactor();
    scaleX = glview->getScaleX();
    // A non-positive factor becomes 1, so callers may divide by contentScale.
    if (contentScale <= 0.0f) contentScale = 1.0f;
}

}  // namespace

// Unlike resignFirstResponder, this hands the keyboard back without asking the delegate, and only
// while the window still names this field.
UICustomUITextField::~UICustomUITextField() {
    if (firstResponder_) {
        firstResponder_ = false;
        if (ge::host::Window* window = ge::host::Window::instance()) {
            if (window->keyboardResponder() == this) {
                window->setKeyboardResponder(nullptr);
                window->setTextInputActive(false);
            }
        }
    }
}

ge::Rect UICustomUITextField::textRectForBounds(const ge::Rect& bounds) const {
    float contentScale = 1.0f, scaleX = 1.0f;
    glViewScales(contentScale, scaleX);
    // For scaleX 2 and contentScale 2 the inset is 5 points, so 100x30 bounds give a 90x20 area at
    // (5, 5).
    float p = 5.0f * scaleX / contentScale;
    return ge::Rect(bounds.origin.x + p, bounds.origin.y + p, bounds.size.width - 2 * p, bounds.size.height - 2 * p);
}

ge::Rect UICustomUITextField::editingRectForBounds(const ge::Rect& bounds) const {
    // The same area while editing, so the text does not move when editing starts.
    return textRectForBounds(bounds);
}

void UICustomUITextField::setText(const std::string& text) {
    // Neither the delegate nor the editing-changed action hears of this; only typing goes through
    // replace.
    text_ = text;
}

size_t UICustomUITextField::textLength() const {
    return utf16Length(text_);
}

size_t UICustomUITextField::lengthOf(const std::string& utf8) {
    return utf16Length(utf8);
}

void UICustomUITextField::setTextColor(const ge::Color4B& color) {
    textColor_ = color;
}

void UICustomUITextField::setFontSize(float size) {
    fontSize_ = size;
}

bool UICustomUITextField::becomeFirstResponder() {
    // Already editing: success without asking the delegate again.
    if (firstResponder_) return true;
    // Only a field shown over the GL view can take the keyboard.
    ge::host::Window* window = ge::host::Window::instance();
    if (!superview() || !window) return false;
    // One field edits at a time: the one editing now must give the keyboard up first.
    if (auto* other = dynamic_cast<UICustomUITextField*>(window->keyboardResponder())) {
        if (other != this && !other->resignFirstResponder()) return false;
    }
    // Asked only after the other field has resigned, so a refusal here leaves no field editing.
    if (delegate_ && !delegate_->textFieldShouldBeginEditing(this)) return false;
    firstResponder_ = true;
    window->setKeyboardResponder(this);
    window->setTextInputActive(true);
    return true;
}

bool UICustomUITextField::resignFirstResponder() {
    // Not editing: success without asking the delegate.
    if (!firstResponder_) return true;
    if (delegate_ && !delegate_->textFieldShouldEndEditing(this)) return false;
    firstResponder_ = false;
    markedText_.clear();
    if (ge::host::Window* window = ge::host::Window::instance()) {
        // The window is cleared only while it still names this field, so a field that has taken
        // the keyboard since keeps it.
        if (window->keyboardResponder() == this) {
            window->setKeyboardResponder(nullptr);
            window->setTextInputActive(false);
        }
    }
    return true;
}

void UICustomUITextField::replace(TextRange range, const std::string& replacement) {
    // A refusal drops the change, and the action does not run.
    if (delegate_ && !delegate_->textFieldShouldChangeCharactersInRange(this, range, replacement)) return;
    size_t start = byteOffset(text_, range.location);
    size_t end = byteOffset(text_, range.location + range.length);
    // For "a" plus an emoji, range {1, 2} maps to bytes 1 to 5 and replaces the emoji.
    text_.replace(start, end - start, replacement);
    if (editingChanged_) {
        // The action may replace itself while it runs.
        auto action = editingChanged_;
        action();
    }
}

void UICustomUITextField::insertText(const std::string& utf8) {
    if (!firstResponder_) return;
    markedText_.clear();
    // Return is never inserted; without a delegate it does nothing.
    if (utf8 == "\n" || utf8 == "\r") {
        if (delegate_) delegate_->textFieldShouldReturn(this);
        return;
    }
    // Text that is not UTF-8 is refused rather than stored.
    if (utf8.empty()) return;
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
    if (!ge::isLegalUTF8String(&begin, begin + utf8.size())) return;
    // Always appends: the range starts at the current UTF-16 length and has length 0.
    replace({utf16Length(text_), 0}, utf8);
}

void UICustomUITextField::deleteBackward() {
    if (!firstResponder_ || text_.empty()) return;
    markedText_.clear();
    // The last character: one code unit, or two for a surrogate pair.
    size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xc0) == 0x80) --start;
    // For "a" plus an emoji, the walk back over 10xxxxxx bytes goes from byte 4 to byte 1; those 4
    // bytes are 2 units, so the range is {1, 2} out of 3.
    size_t units = utf16Length(text_.substr(start));
    size_t length = utf16Length(text_);
    replace({length - units, units}, "");
}

void UICustomUITextField::setMarkedText(const std::string& utf8) {
    if (!firstResponder_) return;
    // Composing text is only kept for drawing after the text; it is not part of text() and the
    // delegate is not asked.
    markedText_ = utf8;
}

void UICustomUITextField::renderText() {
    float contentScale = 1.0f, scaleX = 1.0f;
    glViewScales(contentScale, scaleX);
    std::string shown = text_ + markedText_;
    // Unchanged inputs reuse the last picture, so the text is rendered at most once per change.
    if (imageValid_ && shown == imageText_ && contentScale == imageScale_ && fontSize_ == imageFontSize_ &&
        textColor_ == imageColor_)
        return;
    // The cache is updated before rendering, so a failed render stays empty until some input
    // changes.
    imageValid_ = true;
    imageText_ = shown;
    imageScale_ = contentScale;
    imageFontSize_ = fontSize_;
    imageColor_ = textColor_;
    if (shown.empty()) {
        image_.clear();
        return;
    }
    ge::FontDefinition font;
    font._fontName = "";
    // The size in pixels: 12 points at a factor of 2 is 24; 12.3 points gives 24.6, rounded to 25.
    font._fontSize = static_cast<int>(std::lround(fontSize_ * contentScale));
    font._fontFillColor = ge::Color3B(textColor_.r, textColor_.g, textColor_.b);
    font._fontAlpha = textColor_.a;
    int width = 0, height = 0;
    bool premultiplied = true;
    ge::Data data = ge::Device::getTextureDataForText(shown.c_str(), font,
                                                      static_cast<int>(ge::Device::TextAlign::LEFT), width,
                                                      height, premultiplied);
    if (data.isNull() || width <= 0 || height <= 0) {
        image_.clear();
        return;
    }
    // Four bytes per pixel, width times height pixels, are copied out of the returned data.
    std::vector<uint8_t> pixels(data.getBytes(), data.getBytes() + static_cast<size_t>(width) * height * 4);
    image_.assign(std::move(pixels), width, height, premultiplied);
}

void UICustomUITextField::draw(ge::host::ViewCanvas& canvas) {
    renderText();
    ge::Rect bounds(0, 0, frame().size.width, frame().size.height);
    ge::Rect area = firstResponder_ ? editingRectForBounds(bounds) : textRectForBounds(bounds);
    // The picture is in pixels; dividing by the scale it was rendered at gives points, so 96
    // pixels at scale 2 is 48 points wide.
    float scale = imageScale_ > 0.0f ? imageScale_ : 1.0f;
    float textWidth = image_.empty() ? 0.0f : static_cast<float>(image_.width) / scale;
    // With no picture the height is the font size, so an empty field still gets a caret of some
    // height.
    float textHeight = image_.empty() ? fontSize_ : static_cast<float>(image_.height) / scale;
    const float caretWidth = 1.0f;
    // A text longer than the area shows its end, where the caret is.
    float x = area.origin.x;
    // With an area at x 5 and 90 wide, and text 120 wide, x = 95 - 1 - 120 = -26, so the start is
    // pushed out to the left. When not editing, the text always starts at the left edge.
    if (firstResponder_ && textWidth + caretWidth > area.size.width) x = area.getMaxX() - caretWidth - textWidth;
    // Vertically centred.
    float y = area.origin.y + (area.size.height - textHeight) / 2;
    if (!image_.empty()) canvas.drawImage(image_, ge::Rect(x, y, textWidth, textHeight));
    if (firstResponder_) {
        // The caret sits just after the text in the text colour, its 0 to 255 components mapped to
        // 0 to 1.
        canvas.fillRect(ge::Rect(x + textWidth, y, caretWidth, textHeight), textColor_.r / 255.0f,
                        textColor_.g / 255.0f, textColor_.b / 255.0f, textColor_.a / 255.0f);
    }
}
