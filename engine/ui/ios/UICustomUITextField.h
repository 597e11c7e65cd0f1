#pragma once

#include "foundation/Color.h"
#include "foundation/Rect.h"
#include "platform/host/HostView.h"

#include <cstddef>
#include <functional>
#include <string>

class UICustomUITextField;

// A stretch of a text field's text, in UTF-16 code units.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
};

// What a text field asks and tells the object that edits through it.
class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    // Asked when the field is about to take the keyboard; false keeps it from editing.
    virtual bool textFieldShouldBeginEditing(UICustomUITextField* textField) { return true; }
    // Asked when the field is about to give the keyboard up; false keeps it editing.
    virtual bool textFieldShouldEndEditing(UICustomUITextField* textField) { return true; }
    // Return was pressed; the answer is ignored (the field inserts no line break).
    virtual bool textFieldShouldReturn(UICustomUITextField* textField) { return true; }
    // Asked before the characters in range are replaced by the replacement; false refuses it.
    virtual bool textFieldShouldChangeCharactersInRange(UICustomUITextField* textField, TextRange range,
                                                        const std::string& replacement) {
        return true;
    }
};

// A single-line text field over the GL view, drawn by the engine: its text in the
// system font and, while it edits, the text an input method is composing and a
// caret. It edits while it is the host window's keyboard responder; typed text
// goes at the end, Backspace takes the last character away and Return asks the
// delegate. Its text and caret keep clear of its edges by textRectForBounds.
class UICustomUITextField : public ge::host::HostView {
  public:
    UICustomUITextField() = default;
    ~UICustomUITextField() override;

    // The area the text is laid out in: the bounds inset on all four sides by
    // five points at the GL view's scale.
    ge::Rect textRectForBounds(const ge::Rect& bounds) const;
    ge::Rect editingRectForBounds(const ge::Rect& bounds) const;

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Lengths in UTF-16 code units: a character outside the basic plane counts two.
    size_t textLength() const;
    static size_t lengthOf(const std::string& utf8);
    const std::string& markedText() const { return markedText_; }

    void setTextColor(const ge::Color4B& color);
    const ge::Color4B& textColor() const { return textColor_; }
    // A system-font size in points.
    void setFontSize(float size);
    float fontSize() const { return fontSize_; }

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    // Called after every change of the text made by typing.
    void setEditingChangedAction(std::function<void()> action) { editingChanged_ = std::move(action); }

    // Takes the keyboard when the field is in a view and the delegate agrees.
    bool becomeFirstResponder();
    // Gives the keyboard up when the delegate agrees (and when it has it).
    bool resignFirstResponder();
    bool isFirstResponder() const { return firstResponder_; }

    // Keyboard input while the field edits.
    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& utf8) override;

    void draw(ge::host::ViewCanvas& canvas) override;

  private:
    void replace(TextRange range, const std::string& replacement);
    void renderText();

    std::string text_;
    std::string markedText_;
    ge::Color4B textColor_{255, 255, 255, 255};
    float fontSize_ = 12.0f;
    TextFieldDelegate* delegate_ = nullptr;
    std::function<void()> editingChanged_;
    bool firstResponder_ = false;

    // The text as last drawn into the picture, and the scale it was drawn at.
    ge::host::ViewImage image_;
    std::string imageText_;
    float imageScale_ = 0.0f;
    float imageFontSize_ = 0.0f;
    ge::Color4B imageColor_;
    bool imageValid_ = false;
};
