#pragma once

namespace ge {

class Label;

// Places the letters of a glyph-atlas label: line by line from the top of its box,
// wrapping lines wider than the label's maximum line width (between words, and
// between CJK characters), then shifting lines for the horizontal alignment.
class LabelTextFormatter {
  public:
    // Records every letter's position and sets the content size; false for an empty text.
    static bool placeLetters(Label* label);
    // Rebuilds the label's text with line feeds where lines exceed the maximum line width.
    static bool wrapLines(Label* label);
    // Shifts each line for right or centred alignment inside the content width.
    static bool alignLines(Label* label);
};

}  // namespace ge
