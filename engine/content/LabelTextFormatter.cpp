/*
 * Three passes over a Label's fields, run by Label::alignText in this order: placeLetters,
 * wrapLines followed by placeLetters again, and alignLines. placeLetters records a position per
 * character in _lettersInfo and sets the content size. wrapLines reads those positions to rebuild
 * _currentUTF16String with line feeds, then recounts lines and recomputes kernings. alignLines
 * shifts recorded x positions line by line. All three share _limitShowCount, the number of records
 * the last placeLetters made, which bounds the later passes. Pen values are in pixels and become
 * points when divided by the content scale factor.
 */
#include "content/LabelTextFormatter.h"

#include "content/FontAtlas.h"
#include "content/Label.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/UTFConversion.h"

#include <algorithm>
#include <vector>

namespace ge {

namespace {

// Room reserved beyond the letter count for the line feeds wrapping adds.
constexpr size_t kWrapReserve = 25;

void appendTo(std::vector<char16_t>& target, const std::vector<char16_t>& text) {
    // Appends the whole of text to the end of target.
    target.insert(target.end(), text.begin(), text.end());
}

}  // namespace

bool LabelTextFormatter::placeLetters(Label* label) {
    // Reset first, so the count covers only this pass, even for an empty text.
    label->_limitShowCount = 0;
    const std::u16string& text = label->_currentUTF16String;
    const int length = static_cast<int>(text.size());
    if (length < 1) return false;

    FontAtlas* atlas = label->_fontAtlas;
    const float lineHeight = label->_commonLineHeight;
    // fullHeight is in pixels: line height times the line count from countLines.
    const float fullHeight = lineHeight * static_cast<float>(label->_currNumLines);
    const float scale = DirectorServices::get()->getContentScaleFactor();

    float visibleHeight = fullHeight;
    float y = fullHeight;
    if (label->_labelHeight > 0) {
        const float box = scale * label->_labelHeight;
        // Only whole lines that fit the box are visible: line height 20 in a 50-pixel box gives 2
        // lines, 40 pixels.
        if (fullHeight > box && lineHeight > 0) {
            visibleHeight = lineHeight * static_cast<float>(static_cast<int>(box / lineHeight));
        }
        switch (label->_vAlignment) {
            case TextVAlignment::TOP:
                y = box;
                break;
            case TextVAlignment::CENTER:
                // The visible block is centred: box 100 with 40 visible starts at y = 70.
                y = (box + visibleHeight) / 2;
                break;
            case TextVAlignment::BOTTOM:
                // Starts at the visible height, so the last visible line sits on the bottom of the
                // box.
                y = visibleHeight;
                break;
            default:
                y = fullHeight;
                break;
        }
    }

    float penX = 0;
    float longestLine = 0;
    // Carried from letter to letter: a lookup that fails changes only the valid flag.
    FontLetterDefinition def;
    // Advance and width of the last glyph placed. Only placed glyphs count: a line feed or
    // a character without glyph has no width to cover.
    int lastAdvance = 0;
    float lastWidth = 0;
    for (int i = 0; i < length; ++i) {
        const char16_t c = text[static_cast<size_t>(i)];
        int offsetX = -1;
        int offsetY = -1;
        int advance = -1;
        // When the lookup fails, the offsets and advance stay -1 and def keeps the previous
        // glyph's fields.
        if (atlas && atlas->getLetterDefinitionForChar(c, def)) {
            offsetX = static_cast<int>(def.offsetX);
            offsetY = static_cast<int>(def.offsetY);
            advance = def.xAdvance;
        }

        if (c == u'\n') {
            // The placeholder keeps record indices equal to text indices.
            label->recordPlaceholderInfo(i);
            penX = 0;
            y -= lineHeight;
            // The next line would not fit the box: its letters are dropped.
            if (y < lineHeight) break;
            continue;
        }

        const int kerning = label->kerningAt(i);
        // Kerning shifts the glyph and its advance. Dividing by scale turns pixels into points.
        const Vec2 position((penX + static_cast<float>(offsetX + kerning)) / scale,
                            (y - static_cast<float>(offsetY)) / scale);
        if (label->recordLetterInfo(position, def, i)) {
            // longestLine is the widest pen position reached on any line.
            const float width = penX + static_cast<float>(advance + kerning);
            longestLine = std::max(longestLine, width);
            penX = width;
            lastAdvance = advance;
            lastWidth = def.width;
        } else {
            log("WARNING: can't find letter definition in font file for letter: %c", static_cast<char>(c));
        }
    }

    float contentWidth = longestLine;
    // With advance 10, width 14 and scale 1, the width grows by 4 over longestLine.
    if (static_cast<float>(lastAdvance) < scale * lastWidth) {
        // The last glyph reaches past its advance: cover all of it.
        contentWidth = longestLine - static_cast<float>(lastAdvance) + scale * lastWidth;
    }
    // A set box height takes precedence over the height of the visible lines.
    const float contentHeight = label->_labelHeight > 0 ? scale * label->_labelHeight : visibleHeight;
    label->Node::setContentSize(Size(contentWidth / scale, contentHeight / scale));
    return true;
}

bool LabelTextFormatter::wrapLines(Label* label) {
    // Only the first count characters are read, and only what the loop appends survives in the
    // rebuilt text.
    const int count = label->_limitShowCount;
    const std::u16string& text = label->_currentUTF16String;
    const std::vector<Label::LetterInfo>& letters = label->_lettersInfo;
    const float maxWidth = label->_maxLineWidth;
    // Positions are multiplied by the label's x scale before being compared with the maximum
    // width.
    const float scaleX = label->getScaleX();

    std::vector<char16_t> result;
    std::vector<char16_t> word;
    result.reserve(static_cast<size_t>(count) + kWrapReserve);
    word.reserve(static_cast<size_t>(count) + kWrapReserve);

    // Scaled x of the first letter of the current word and of the current line; -1 while unset.
    float wordStart = -1;
    float lineStart = -1;
    bool wordStartSet = false;
    bool lineStartSet = false;
    auto clearStarts = [&] {
        wordStartSet = lineStartSet = false;
        wordStart = lineStart = -1;
    };
    // Ends the current word with a line feed (after trimming its trailing spaces), moves it into
    // the result and resets both starts, so the next letter begins a line.
    auto endWordWithLineFeed = [&] {
        trimTrailingUnicodeSpace(word);
        word.push_back(u'\n');
        appendTo(result, word);
        word.clear();
        clearStarts();
    };

    int skip = 0;
    int j = 0;
    while (skip + j < count) {
        // skip counts letters without glyph, and j counts the letters handled. Of the skipped
        // characters, only line feeds reach the rebuilt text; the others are dropped.
        while (skip + j < count && !letters[static_cast<size_t>(skip + j)].def.validDefinition) {
            if (text[static_cast<size_t>(skip + j)] == u'\n') endWordWithLineFeed();
            ++skip;
        }
        if (skip + j >= count) break;

        const size_t index = static_cast<size_t>(skip + j);
        const char16_t c = text[index];
        const Label::LetterInfo& letter = letters[index];
        if (!wordStartSet) wordStart = scaleX * letter.position.x;
        if (!lineStartSet) lineStart = wordStart;

        // A space closes the word: word and space move into the result, while the line start is
        // kept.
        if (isUnicodeSpace(c)) {
            word.push_back(c);
            appendTo(result, word);
            word.clear();
            wordStartSet = false;
            wordStart = -1;
            lineStartSet = true;
        } else if (!word.empty() && !isCJKUnicode(c) && isCJKUnicode(word.back())) {
            appendTo(result, word);
            word.clear();
            word.push_back(c);
            wordStartSet = false;
            wordStart = -1;
            lineStartSet = true;
        } else if (scaleX * (letter.position.x + letter.contentSize.width) - lineStart <= maxWidth) {
            word.push_back(c);
            wordStartSet = lineStartSet = true;
        } else if (!isCJKUnicode(c)) {
            // Word wrap: the whole word moves to the next line.
            word.push_back(c);
            // When the helper returns -1, the result is emptied instead of getting a line feed.
            if (indexOfLastNotChar16(result, u' ') == -1) {
                result.clear();
            } else {
                trimTrailingUnicodeSpace(result);
                if (!result.empty()) result.push_back(u'\n');
            }
            // wordStart is kept, so the next letter's line start becomes the moved word's start.
            lineStartSet = false;
            lineStart = -1;
            wordStartSet = true;
        } else {
            // Character wrap inside a CJK run.
            trimTrailingUnicodeSpace(word);
            if (word.empty()) {
                word.push_back(c);
            } else {
                --j;
            }
            endWordWithLineFeed();
        }
        ++j;
    }
    // The last unfinished word is added as it is.
    appendTo(result, word);

    // The text is replaced, and line count and kernings are recomputed for the second
    // placeLetters.
    label->_currentUTF16String.assign(result.begin(), result.end());
    label->countLines();
    label->computeKernings(label->_currentUTF16String);
    return true;
}

bool LabelTextFormatter::alignLines(Label* label) {
    const int count = label->_limitShowCount;
    const std::u16string& text = label->_currentUTF16String;
    std::vector<Label::LetterInfo>& letters = label->_lettersInfo;

    // A narrower content is widened to the label width, and lines are aligned within that width.
    if (label->_contentSize.width < label->_labelWidth) {
        label->Node::setContentSize(Size(label->_labelWidth, label->_contentSize.height));
    }
    const float width = label->_contentSize.width;

    int lineLength = 0;
    int lineNumber = 0;
    int alignedCharacters = 0;
    // When count equals the text length, the extra step reads '\0' and ends the last line.
    for (int ctr = 0; ctr <= count; ++ctr) {
        const char16_t c = static_cast<size_t>(ctr) < text.size() ? text[static_cast<size_t>(ctr)] : u'\0';
        if (c != u'\0' && c != u'\n') {
            ++lineLength;
            continue;
        }
        // An empty line from consecutive line feeds only advances the line number.
        if (lineLength == 0) {
            ++lineNumber;
            continue;
        }
        // The first letter's index is letters before this line plus one per line feed passed: in
        // "ab\ncd" the second line starts at 2 + 1 = 3.
        const int first = alignedCharacters + lineNumber;
        const int end = std::min(first + lineLength, static_cast<int>(letters.size()));
        // Aligned by the last letter that has a glyph, so a line ending in a character the
        // font lacks still lines up (and the following lines keep their bookkeeping).
        int last = end - 1;
        while (last >= first && !letters[static_cast<size_t>(last)].def.validDefinition) --last;
        if (last >= first) {
            const Label::LetterInfo& info = letters[static_cast<size_t>(last)];
            const float right = info.position.x + info.contentSize.width;
            float shift = 0;
            if (label->_hAlignment == TextHAlignment::RIGHT) {
                // Right: the line's right edge moves to the width. Centre: width 200 with a right
                // edge of 120 shifts by 40. Other alignments shift by 0.
                shift = width - right;
            } else if (label->_hAlignment == TextHAlignment::CENTER) {
                shift = width / 2 - right / 2;
            }
            // Every letter of the line shifts, including those without glyph.
            for (int k = first; k < end; ++k) letters[static_cast<size_t>(k)].position.x += shift;
        }
        ++lineNumber;
        alignedCharacters += lineLength;
        lineLength = 0;
    }
    return true;
}

}  // namespace ge
