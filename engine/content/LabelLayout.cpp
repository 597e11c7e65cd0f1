// Layout of glyph-atlas labels: pages, letter records and letter quads.

#include "content/Font.h"
#include "content/Label.h"
#include "content/LabelTextFormatter.h"
#include "content/Sprite.h"
#include "foundation/Log.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

#include <algorithm>
#include <vector>

namespace ge {

// Rebuilds all letter geometry. It clears each page batch, has the font atlas prepare definitions
// for the text, adds batches for new pages, then places letters. If the text is too wide it wraps
// and places again, then aligns, refreshes tagged letter sprites and writes the quads. No font
// atlas or an empty text gives a zero content size.
void Label::alignText() {
    if (!_fontAtlas || _currentUTF16String.empty()) {
        Node::setContentSize(Size::ZERO);
        return;
    }

    for (SpriteBatchNode* batch : _batchNodes) {
        // writeLetterQuads appends at getTotalQuads, so the old quads must be gone first.
        if (TextureAtlas* atlas = batch->getTextureAtlas()) atlas->removeAllQuads();
    }
    _fontAtlas->prepareLetterDefinitions(_currentUTF16String);

    const size_t pages = _fontAtlas->getTextureCount();
    // Batches are indexed by page number, and only pages past the existing batches are added. The
    // break on a failure keeps that indexing. writeLetterQuads' range check then skips letters on
    // later pages.
    for (size_t page = _batchNodes.size(); page < pages; ++page) {
        Texture2D* texture = pageTexture(static_cast<int>(page));
        SpriteBatchNode* batch = texture ? SpriteBatchNode::createWithTexture(texture) : nullptr;
        if (!batch) {
            log("Label: layout: no batch for glyph page %zu; its letters are left out", page);
            break;
        }
        batch->setAnchorPoint(Vec2(0, 1));
        batch->setPosition(Vec2::ZERO);
        Node::addChild(batch, 0, Node::INVALID_TAG);
        _batchNodes.push_back(batch);
    }

    LabelTextFormatter::placeLetters(this);
    // Wrapping rewrites the text with line feeds, so the letters must be placed again against the
    // new text.
    if (_maxLineWidth > 0 && _contentSize.width > _maxLineWidth) {
        LabelTextFormatter::wrapLines(this);
        LabelTextFormatter::placeLetters(this);
    }
    if (_labelWidth > 0 || (_currNumLines > 1 && _hAlignment != TextHAlignment::LEFT)) {
        LabelTextFormatter::alignLines(this);
    }

    // Sprites handed out by getLetter carry their letter index as tag.
    const int length = static_cast<int>(_currentUTF16String.size());
    // Works on a copy, because removeChild changes _children during the loop.
    std::vector<Node*> children(_children.begin(), _children.end());
    for (Node* child : children) {
        const int tag = child->getTag();
        // A tag at or past the new text length names a letter that no longer exists.
        if (tag >= length) {
            SpriteBatchNode::removeChild(child, true);
        } else if (tag >= 0 && static_cast<size_t>(tag) < _lettersInfo.size()) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                const LetterInfo& letter = _lettersInfo[static_cast<size_t>(tag)];
                const Rect rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height);
                // The texture is set from the letter's own page, since a new text can put that
                // index on another page.
                sprite->setTexture(pageTexture(letter.def.textureID));
                sprite->setTextureRect(rect, false, rect.size);
            }
        }
    }

    writeLetterQuads();
    updateColor();
}

// Counts one line plus one per line feed, ignoring a line feed in last place: "a\nb" gives 2,
// "a\n" gives 1.
void Label::countLines() {
    if (_currentUTF16String.empty()) {
        _currNumLines = 0;
        return;
    }
    int lines = 1;
    for (size_t i = 0; i + 1 < _currentUTF16String.size(); ++i) {
        if (_currentUTF16String[i] == u'\n') ++lines;
    }
    _currNumLines = lines;
}

bool Label::computeKernings(const std::u16string& text) {
    // The old table is freed before any early return. On failure the pointer stays null and the
    // count zero, so kerningAt yields 0.
    delete[] _horizontalKernings;
    _horizontalKernings = nullptr;
    _horizontalKerningCount = 0;
    if (!_fontAtlas || !_fontAtlas->getFont()) return false;
    int letters = 0;
    _horizontalKernings = _fontAtlas->getFont()->getHorizontalKerningForTextUTF16(text, letters);
    if (!_horizontalKernings) return false;
    _horizontalKerningCount = letters;
    return true;
}

int Label::kerningAt(int index) const {
    if (!_horizontalKernings || index < 0 || index >= _horizontalKerningCount) return 0;
    return _horizontalKernings[index];
}

bool Label::recordLetterInfo(const Vec2& point, const FontLetterDefinition& letterDef, int spriteIndex) {
    // Grows the records to cover the index. _limitShowCount counts records made in this pass, not
    // the highest index.
    if (static_cast<size_t>(spriteIndex) >= _lettersInfo.size()) _lettersInfo.resize(spriteIndex + 1);
    LetterInfo& info = _lettersInfo[static_cast<size_t>(spriteIndex)];
    info.def = letterDef;
    info.position = point;
    info.contentSize = Size(letterDef.width, letterDef.height);
    ++_limitShowCount;
    // The result tells placeLetters whether to advance the pen past this glyph.
    return letterDef.validDefinition;
}

bool Label::recordPlaceholderInfo(int spriteIndex) {
    if (static_cast<size_t>(spriteIndex) >= _lettersInfo.size()) _lettersInfo.resize(spriteIndex + 1);
    // Marked invalid so writeLetterQuads skips it and wrapLines treats it as having no glyph. It
    // still counts toward _limitShowCount.
    _lettersInfo[static_cast<size_t>(spriteIndex)].def.validDefinition = false;
    ++_limitShowCount;
    return false;
}

void Label::writeLetterQuads() {
    // Without the reusable sprite, no letter quads are written.
    if (!_reusedLetter) return;
    const int count = std::min(_limitShowCount, static_cast<int>(_lettersInfo.size()));
    for (int i = 0; i < count; ++i) {
        LetterInfo& letter = _lettersInfo[static_cast<size_t>(i)];
        if (!letter.def.validDefinition) continue;
        const int page = letter.def.textureID;
        // Letters whose page has no batch are left out.
        if (page < 0 || page >= static_cast<int>(_batchNodes.size())) continue;
        SpriteBatchNode* batch = _batchNodes[static_cast<size_t>(page)];
        TextureAtlas* atlas = batch->getTextureAtlas();
        if (!atlas) continue;

        _reusedRect = Rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height);
        // Texture coordinates are computed against the page the quad goes to.
        _reusedLetter->setBatchNode(batch);
        _reusedLetter->setTextureRect(_reusedRect, false, _reusedRect.size);
        _reusedLetter->setPosition(letter.position);
        // Appended at the end of the page's atlas. The index is kept in atlasIndex.
        const auto index = atlas->getTotalQuads();
        letter.atlasIndex = static_cast<int>(index);
        batch->insertQuadFromSprite(_reusedLetter, index);
    }
    // After the loop the reusable sprite belongs to the label again.
    _reusedLetter->setBatchNode(this);
}

Texture2D* Label::pageTexture(int page) const {
    // A negative page gives null. Other pages go to the font atlas as they are.
    if (!_fontAtlas || page < 0) return nullptr;
    return _fontAtlas->getTexture(page);
}

}  // namespace ge
