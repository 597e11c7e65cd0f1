/*
 * Shows text either as one quad per glyph from a font atlas or as a single sprite holding text
 * rendered with a system font. The TrueType, bitmap-font and char-map setters get an atlas from
 * FontAtlasCache and pass it to setFontAtlas, which takes over that reference and makes the label
 * the batch node for page 0. Setters only set dirty flags. refresh, which runs from visit,
 * getContentSize and getLetter, first drops the atlas if a system font was requested, then runs
 * updateContent, which calls alignText or createTextSprite. visit draws either the text sprite,
 * with a lazily created shadow sprite, or a custom render command whose onDraw sets the shader
 * uniforms and draws the shadow pass before the pages. Purge and reset events carrying the label's
 * atlas pointer release the atlas and later reload it from the stored TTF config.
 */
#include "content/Label.h"

#include "content/Sprite.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerCustom.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "foundation/UTFConversion.h"
#include "platform/FileUtils.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

#include <algorithm>
#include <new>

namespace ge {

namespace {

// Both events carry an atlas pointer as user data, and a label reacts only when that pointer is
// its own atlas (purge) or the atlas it last gave back (reset).
const char* const kPurgeFontAtlasEvent = "__ge_PURGE_FONTATLAS";
const char* const kResetFontAtlasEvent = "__ge_RESET_FONTATLAS";

// Capacity of the label's own quad atlas for page 0.
constexpr ssize_t kLabelCapacity = 30;

// Maps each 0–255 channel to 0–1, e.g. 255 gives 1.0 and 128 gives about 0.502.
Color4F toFloats(const Color4B& color) {
    return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

float contentScaleFactor() {
    return DirectorServices::get()->getContentScaleFactor();
}

// Scales an opacity and clamps it to a byte: factor 0.5 with opacity 200 gives 100, and factor 2
// with 200 gives 400, clamped to 255.
uint8_t scaledOpacity(float factor, uint8_t opacity) {
    return static_cast<uint8_t>(std::clamp(factor * opacity, 0.0f, 255.0f));
}

MatrixStackType modelViewStack() {
    return MatrixStackType::MATRIX_STACK_MODELVIEW;
}

}  // namespace

// ---- Creation

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    // nothrow allocation, so an out-of-memory failure returns null instead of throwing.
    auto* label = new (std::nothrow) Label(hAlignment, vAlignment);
    if (!label) return nullptr;
    if (FileUtils::getInstance()->isFileExist(fontFilePath)) {
        // The size is truncated to an int, so 12.7 becomes 12, and the atlas is dynamic, so glyphs
        // are added as the text needs them.
        TTFConfig config(fontFilePath.c_str(), static_cast<int>(fontSize), GlyphCollection::DYNAMIC);
        if (label->setTTFConfig(config)) {
            label->setDimensions(dimensions.width, dimensions.height);
            label->setString(text);
            label->autorelease();
            return label;
        }
    } else {
        log("Label: createWithTTF: no font file \"%s\"", fontFilePath.c_str());
    }
    // The label was never autoreleased on this path, so this release gives back its only
    // reference.
    label->release();
    return nullptr;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    // Nothing here can fail: system-font text is rendered only at the first refresh, so a bad font
    // name shows up as an empty label rather than a null result.
    auto* label = new (std::nothrow) Label(hAlignment, vAlignment);
    if (!label) return nullptr;
    label->setSystemFontName(font);
    label->setSystemFontSize(fontSize);
    label->setDimensions(dimensions.width, dimensions.height);
    label->setString(text);
    label->autorelease();
    return label;
}

Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment)
    : _hAlignment(hAlignment), _vAlignment(vAlignment) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // reset() sets the system-font defaults and puts the label in the page list before any setter
    // runs.
    reset();

    // The listeners are registered with scene-graph priority on this node, so their lambdas
    // capture this and are tied to the node.
    if (eventDispatcher) {
        auto* purge = EventListenerCustom::create(kPurgeFontAtlasEvent, [this](EventCustom* e) { onAtlasPurged(e); });
        auto* resetAtlas =
            EventListenerCustom::create(kResetFontAtlasEvent, [this](EventCustom* e) { onAtlasReset(e); });
        if (purge) eventDispatcher->addEventListenerWithSceneGraphPriority(purge, this);
        if (resetAtlas) eventDispatcher->addEventListenerWithSceneGraphPriority(resetAtlas, this);
    }
}

Label::~Label() {
    // The kerning array is a raw array allocation, so it is freed with delete[].
    delete[] _horizontalKernings;
    releaseFontAtlas();
    if (_reusedLetter) _reusedLetter->release();
}

void Label::reset() {
    _fontConfig = TTFConfig();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12;

    // Each time the page list is rebuilt, the label itself stays as the batch node for page 0.
    _batchNodes.clear();
    _batchNodes.push_back(this);
    releaseFontAtlas();

    _currentLabelType = FontKind::SYSTEM_FONT;
    _currLabelEffect = LabelEffect::NORMAL;
    _shadowBlurRadius = 0;

    // This removes the letter, text and shadow sprites and the page batch nodes, so the pointers
    // to them below are cleared rather than released.
    SpriteBatchNode::removeAllChildrenWithCleanup(true);
    _textSprite = nullptr;
    _shadowNode = nullptr;
    // The reused letter was retained in setFontAtlas, so it needs its own release.
    if (_reusedLetter) {
        _reusedLetter->release();
        _reusedLetter = nullptr;
    }

    _textColor = Color4B::WHITE;
    _textColorF = Color4F::WHITE;
    // Node::setColor is used so the label's base colour goes back to white.
    Node::setColor(Color3B::WHITE);
    _shadowEnabled = false;
    _blendFuncDirty = false;
    // Whatever was shown came from the font just dropped.
    _contentDirty = true;
}

void Label::releaseFontAtlas() {
    _purgedAtlas = nullptr;
    if (!_fontAtlas) return;
    // An atlas the cache never made is owned by this label alone.
    if (!FontAtlasCache::releaseFontAtlas(_fontAtlas)) _fontAtlas->release();
    _fontAtlas = nullptr;
}

void Label::onAtlasPurged(EventCustom* event) {
    // A purge of another atlas, or any purge while the label is not TrueType, is ignored.
    if (!_fontAtlas || _currentLabelType != FontKind::TTF || event->getUserData() != _fontAtlas) return;
    // Letter sprites and extra page batch nodes draw from the atlas textures, so they go before
    // the atlas is released.
    SpriteBatchNode::removeAllChildrenWithCleanup(true);
    _batchNodes.clear();
    _batchNodes.push_back(this);
    FontAtlas* purged = _fontAtlas;
    releaseFontAtlas();
    // Kept only to recognise the reset event that follows; never used as an atlas again.
    _purgedAtlas = purged;
}

void Label::onAtlasReset(EventCustom* event) {
    if (!_purgedAtlas || _currentLabelType != FontKind::TTF || event->getUserData() != _purgedAtlas) return;
    _purgedAtlas = nullptr;
    // A copy is passed so the argument does not alias _fontConfig, which setTTFConfig overwrites
    // and which reset() clears on failure.
    TTFConfig config = _fontConfig;
    setTTFConfig(config);
}

// ---- Fonts

bool Label::setTTFConfig(const TTFConfig& ttfConfig) {
    // A successful lookup hands one atlas reference to this call, and setFontAtlas then takes it
    // over.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(ttfConfig);
    if (!atlas) {
        log("Label: setTTFConfig: cannot load font \"%s\" at size %d", ttfConfig.fontFilePath.c_str(),
            ttfConfig.fontSize);
        reset();
        return false;
    }
    // The local copy keeps the requested values fixed while _fontConfig is reassigned and edited
    // below.
    const TTFConfig config = ttfConfig;
    _systemFontDirty = false;
    // The kind is set to TrueType before setFontAtlas so that setFontAtlas leaves the effect and
    // shader choice to the branches below.
    _currentLabelType = FontKind::TTF;
    setFontAtlas(atlas, config.distanceFieldEnabled, true);
    // setFontAtlas returns nothing. It has failed, and has already given back the reference, when
    // the label does not end up holding this atlas.
    if (_fontAtlas != atlas) {
        reset();
        return false;
    }
    _fontConfig = config;
    // An outline size of 0 or less means plain or distance-field text. Any positive size switches
    // to the outline shader and turns distance fields off, because the two are not combined.
    if (_fontConfig.outlineSize <= 0) {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderProgram();
        // Example: font size 25 with content scale factor 2 gives _fontScale 25/50 × 2 = 1.0, and
        // with factor 1 it gives 0.5.
        if (config.distanceFieldEnabled) {
            // Distance-field glyphs are rendered at one size; the node scale brings them to the asked size.
            _fontScale = (static_cast<float>(config.fontSize) / 50.0f) * contentScaleFactor();
            Node::setScale(_fontScale);
        }
    } else {
        _fontConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _useA8Shader = false;
        _currLabelEffect = LabelEffect::OUTLINE;
        updateShaderProgram();
    }
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageOffset);
    if (!atlas) {
        log("Label: setBMFontFilePath: cannot load bitmap font \"%s\"", bmfontFilePath.c_str());
        reset();
        return false;
    }
    _bmFontPath = bmfontFilePath;
    _currentLabelType = FontKind::BMFONT;
    // Bitmap fonts draw with neither distance fields nor the A8 shader, so setFontAtlas picks the
    // plain texture-colour program.
    setFontAtlas(atlas, false, false);
    if (_fontAtlas != atlas) {
        reset();
        return false;
    }
    return true;
}

// All three char-map setters share this path. A null atlas logs the source named by what and falls
// back to the system font.
bool Label::useCharMapAtlas(FontAtlas* atlas, const char* what) {
    if (!atlas) {
        log("Label: setCharMap: cannot load char map %s", what);
        reset();
        return false;
    }
    _currentLabelType = FontKind::CHARMAP;
    setFontAtlas(atlas, false, false);
    if (_fontAtlas != atlas) {
        reset();
        return false;
    }
    return true;
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    return useCharMapAtlas(FontAtlasCache::getFontAtlasCharMap(charMapFile, itemWidth, itemHeight, startCharMap),
                           charMapFile.c_str());
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    // A null texture skips the cache lookup and goes straight to the failure path.
    FontAtlas* atlas =
        texture ? FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startCharMap) : nullptr;
    return useCharMapAtlas(atlas, "from a texture");
}

bool Label::setCharMap(const std::string& plistFile) {
    return useCharMapAtlas(FontAtlasCache::getFontAtlasCharMap(plistFile), plistFile.c_str());
}

void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader) {
    if (!atlas) {
        log("Label: setFontAtlas: no atlas");
        return;
    }
    // The label already owns one reference to this atlas, so the extra one from the lookup is
    // given back. No layout or shader state changes.
    if (atlas == _fontAtlas) {
        // The lookup that found the same atlas took one more reference.
        if (!FontAtlasCache::releaseFontAtlas(atlas)) atlas->release();
        return;
    }
    Texture2D* firstPage = atlas->getTexture(0);
    // Without page 0 there is no texture to batch, so the reference is given back and the current
    // atlas stays.
    if (!firstPage) {
        log("Label: setFontAtlas: the atlas has no first page");
        if (!FontAtlasCache::releaseFontAtlas(atlas)) atlas->release();
        return;
    }
    // The old atlas is released only after the new one has been checked, so a rejected atlas
    // leaves the label unchanged.
    releaseFontAtlas();
    _fontAtlas = atlas;

    // The quad atlas is created once with room for 30 quads. Later font changes only swap its
    // texture.
    if (_textureAtlas) {
        _textureAtlas->setTexture(firstPage);
    } else if (!SpriteBatchNode::initWithTexture(firstPage, kLabelCapacity)) {
        log("Label: setFontAtlas: cannot make the quad atlas");
        releaseFontAtlas();
        return;
    }

    // The reused letter is created and retained once for the label's lifetime. Its top-left anchor
    // matches LetterInfo positions, which give each letter's top-left corner.
    if (!_reusedLetter) {
        _reusedLetter = Sprite::create();
        if (_reusedLetter) {
            _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
            _reusedLetter->retain();
            _reusedLetter->setAnchorPoint(Vec2(0, 1));
        }
    }
    if (_reusedLetter) _reusedLetter->setBatchNode(this);

    _commonLineHeight = _fontAtlas->getCommonLineHeight();
    _contentDirty = true;
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    // For bitmap fonts and char maps the effect is forced back to normal. TrueType callers set the
    // effect themselves.
    if (_currentLabelType != FontKind::TTF) {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderProgram();
    }
}

void Label::setSystemFontName(const std::string& systemFont) {
    // An unchanged name sets no dirty flag, so an equal name does not trigger switchToSystemFont.
    if (systemFont == _systemFont) return;
    _systemFont = systemFont;
    _systemFontDirty = true;
}

void Label::setSystemFontSize(float fontSize) {
    if (fontSize == _systemFontSize) return;
    _systemFontSize = fontSize;
    _systemFontDirty = true;
}

void Label::setFontDefinition(const FontDefinition& textDefinition) {
    _fontDefinition = textDefinition;
    // The definition's shadow is cleared so the rendered texture carries none, and the label draws
    // it with its shadow sprite instead. Example: _shadowOpacity 0.5 gives alpha 127.
    if (_fontDefinition._shadowEnabled) {
        _fontDefinition._shadowEnabled = false;
        enableShadow(Color4B(0, 0, 0, scaledOpacity(textDefinition._shadowOpacity, 255)),
                     textDefinition._shadowOffset, static_cast<int>(textDefinition._shadowBlur));
    }
    // From here on, updateContent no longer rebuilds _fontDefinition from the label's own font,
    // size, colours and box.
    _compatibleMode = true;
}

void Label::updateShaderProgram() {
    const char* program = nullptr;
    bool usesEffectColor = false;
    // The program depends on both the effect and the atlas flags. Other effect values return
    // without touching the program or the uniform locations.
    switch (_currLabelEffect) {
        case LabelEffect::NORMAL:
            if (_useDistanceField) {
                program = GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL;
            } else if (_useA8Shader) {
                program = GLProgram::SHADER_NAME_LABEL_NORMAL;
            } else {
                program = GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR;
            }
            break;
        case LabelEffect::OUTLINE:
            program = GLProgram::SHADER_NAME_LABEL_OUTLINE;
            usesEffectColor = true;
            break;
        // Glow without distance fields keeps the current program, and only the uniform locations
        // below are refreshed.
        case LabelEffect::GLOW:
            if (_useDistanceField) {
                program = GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
                usesEffectColor = true;
            }
            break;
        default:
            return;
    }
    if (program) {
        if (GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(program)) setGLProgramState(state);
    }
    GLProgram* glProgram = getGLProgram();
    if (!glProgram) return;
    // The effect-colour location is refreshed only for outline and glow. onDraw uses it only for
    // those effects.
    if (usesEffectColor) _uniformEffectColor = glProgram->getUniformLocation("u_effectColor");
    _uniformTextColor = glProgram->getUniformLocation("u_textColor");
}

// ---- Text and box

void Label::setString(const std::string& text) {
    // Setting the same text does nothing, so repeated calls with unchanged text do not trigger a
    // new layout.
    if (text == _originalUTF8String) return;
    _originalUTF8String = text;
    _contentDirty = true;
    std::u16string utf16;
    // On invalid UTF-8 the new text is still stored and marked dirty, but the UTF-16 text keeps
    // the last valid conversion.
    if (UTF8ToUTF16(text, utf16)) {
        _currentUTF16String = utf16;
    } else {
        log("Label: setString: the text is not valid UTF-8; the previous text stays laid out");
    }
}

void Label::setDimensions(float width, float height) {
    if (width == _labelWidth && height == _labelHeight) return;
    _labelWidth = width;
    _labelHeight = height;
    _labelDimensions = Size(width, height);
    // The box width also caps the line width, so a width of 0 means lines are not wrapped.
    _maxLineWidth = width;
    _contentDirty = true;
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment == _hAlignment && vAlignment == _vAlignment) return;
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    _contentDirty = true;
}

void Label::refresh() {
    // The font switch runs first because it marks the content dirty for updateContent.
    if (_systemFontDirty) switchToSystemFont();
    if (_contentDirty) updateContent();
}

const Size& Label::getContentSize() const {
    // Layout is lazy, so this const getter casts away const to bring the size up to date first.
    const_cast<Label*>(this)->refresh();
    return _contentSize;
}

Rect Label::getBoundingBox() const {
    // Called only for its refresh, so Node's box uses the laid-out size.
    getContentSize();
    return Node::getBoundingBox();
}

std::string Label::getDescription() const {
    std::string utf8;
    UTF16ToUTF8(_currentUTF16String, utf8);
    return formatString("<Label | Tag = %d, Label = '%s'>", _tag, utf8.c_str());
}

// Outside children are dropped. The label adds its own sprites through Node::addChild directly.
void Label::addChild(Node*, int, int) {}

void Label::addChild(Node*, int, const std::string&) {}

void Label::sortAllChildren() {}

// ---- Scale

void Label::setScale(float scale) {
    // With distance fields the node scale also holds _fontScale. Example: setScale(2) with
    // _fontScale 0.5 stores 1.0.
    if (_useDistanceField) scale *= _fontScale;
    Node::setScale(scale);
}

void Label::setScale(float scaleX, float scaleY) {
    if (_useDistanceField) {
        scaleX *= _fontScale;
        scaleY *= _fontScale;
    }
    Node::setScale(scaleX, scaleY);
}

void Label::setScaleX(float scaleX) {
    if (_useDistanceField) scaleX *= _fontScale;
    Node::setScaleX(scaleX);
}

void Label::setScaleY(float scaleY) {
    if (_useDistanceField) scaleY *= _fontScale;
    Node::setScaleY(scaleY);
}

float Label::getScaleX() const {
    // Divides the font scale back out, so the stored 1.0 from the example above reads as 2.
    return _useDistanceField ? _scaleX / _fontScale : _scaleX;
}

float Label::getScaleY() const {
    return _useDistanceField ? _scaleY / _fontScale : _scaleY;
}

// ---- Letters

Sprite* Label::getLetter(int letterIndex) {
    // System-font labels have no per-letter quads. Layout runs first so the index refers to the
    // current text.
    if (_systemFontDirty || _currentLabelType == FontKind::SYSTEM_FONT) return nullptr;
    if (_contentDirty) updateContent();
    if (_textSprite || letterIndex < 0 || letterIndex >= _limitShowCount ||
        letterIndex >= static_cast<int>(_lettersInfo.size())) {
        return nullptr;
    }
    const LetterInfo& letter = _lettersInfo[static_cast<size_t>(letterIndex)];
    if (!letter.def.validDefinition) return nullptr;
    // Each letter sprite is a child tagged with its index, so asking again returns the same
    // sprite.
    if (auto* existing = dynamic_cast<Sprite*>(getChildByTag(letterIndex))) return existing;

    const int page = letter.def.textureID;
    Texture2D* texture = pageTexture(page);
    // The page index must have both a texture and a batch node.
    if (!texture || page >= static_cast<int>(_batchNodes.size())) return nullptr;
    const Rect rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height);
    Sprite* sprite = Sprite::createWithTexture(texture, rect, false);
    if (!sprite) return nullptr;
    SpriteBatchNode* batch = _batchNodes[static_cast<size_t>(page)];
    sprite->setBatchNode(batch);
    // Converts the top-left corner to the sprite's centre. Example: corner (10, 40) with an 8×12
    // glyph gives (14, 34).
    sprite->setPosition(letter.position.x + letter.def.width / 2, letter.position.y - letter.def.height / 2);
    sprite->setOpacity(realOpacity);
    // The sprite is registered at its letter's existing quad index instead of adding a new quad,
    // so its changes edit that quad.
    batch->addSpriteWithoutQuad(sprite, letter.atlasIndex, letterIndex);
    return sprite;
}

// ---- Colours and effects

void Label::setTextColor(const Color4B& color) {
    // The content is not marked dirty here. TrueType letters read _textColorF as a uniform, and
    // drawTextSprite notices the change for system-font text.
    _textColor = color;
    _textColorF = toFloats(color);
}

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB) {
    if (isOpacityModifyRGB == _isOpacityModifyRGB) return;
    _isOpacityModifyRGB = isOpacityModifyRGB;
    updateColor();
}

void Label::updateColor() {
    if (!_textureAtlas) return;
    Color4B color(displayedColor.r, displayedColor.g, displayedColor.b, displayedOpacity);
    // Premultiplies by opacity. Example: opacity 128 gives alpha about 0.502, so red 200 becomes
    // 100.
    if (_isOpacityModifyRGB) {
        const float alpha = displayedOpacity / 255.0f;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    for (SpriteBatchNode* batch : _batchNodes) {
        TextureAtlas* atlas = batch->getTextureAtlas();
        if (!atlas) continue;
        // Recolouring is limited to the quads actually stored, and never more than the atlas
        // capacity.
        const ssize_t total = std::min(atlas->getTotalQuads(), atlas->getCapacity());
        V3F_C4B_T2F_Quad* quads = atlas->getQuads();
        for (ssize_t i = 0; i < total; ++i) {
            quads[i].bl.colors = quads[i].br.colors = quads[i].tl.colors = quads[i].tr.colors = color;
        }
    }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
    // Example: real opacity 200 under a parent at 128 gives 200 × 128 / 255 ≈ 100.39, stored as
    // 100.
    displayedOpacity = static_cast<uint8_t>(realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_textSprite) _textSprite->updateDisplayedOpacity(displayedOpacity);
    if (_shadowNode) _shadowNode->updateDisplayedOpacity(displayedOpacity);
}

void Label::updateDisplayedColor(const Color3B& parentColor) {
    displayedColor.r = static_cast<uint8_t>(realColor.r * parentColor.r / 255.0);
    displayedColor.g = static_cast<uint8_t>(realColor.g * parentColor.g / 255.0);
    displayedColor.b = static_cast<uint8_t>(realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_textSprite) _textSprite->updateDisplayedColor(displayedColor);
    if (_shadowNode) _shadowNode->updateDisplayedColor(displayedColor);
}

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int /*blurRadius*/) {
    // Marking the shadow dirty makes the next visit recompute the shadow transform.
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowColor = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a / 255.0f;
    const float scale = contentScaleFactor();
    // The offset is scaled to pixels. Example: (2, -2) with content scale factor 2 becomes (4,
    // -4).
    _shadowOffset = Size(offset.width * scale, offset.height * scale);
    _shadowBlurRadius = 0;
    // An existing shadow sprite is updated in place. Otherwise drawTextSprite creates it with
    // these values.
    if (_textSprite && _shadowNode) {
        _shadowNode->setColor(_shadowColor);
        _shadowNode->setOpacity(scaledOpacity(_shadowOpacity, displayedOpacity));
        _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
    }
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    // The colour is stored even when the size is 0 or less, and in that case the effect and font
    // stay as they are.
    _effectColor = outlineColor;
    _effectColorF = toFloats(outlineColor);
    if (outlineSize <= 0) return;
    _outlineSize = outlineSize;
    // TrueType outlines need an atlas built with that outline size. A different size reloads the
    // atlas through setTTFConfig.
    if (_currentLabelType == FontKind::TTF && _fontConfig.outlineSize != outlineSize) {
        TTFConfig config = _fontConfig;
        config.outlineSize = outlineSize;
        setTTFConfig(config);
        updateShaderProgram();
    }
    // For system fonts, updateContent turns this effect and _outlineSize into a stroke in the font
    // definition.
    _currLabelEffect = LabelEffect::OUTLINE;
    _contentDirty = true;
}

void Label::enableGlow(const Color4B& glowColor) {
    if (_currentLabelType != FontKind::TTF) return;
    // Glow needs a distance-field atlas, so the font is reloaded with distance fields on and the
    // outline off.
    if (!_fontConfig.distanceFieldEnabled) {
        TTFConfig config = _fontConfig;
        config.distanceFieldEnabled = true;
        config.outlineSize = 0;
        setTTFConfig(config);
        _contentDirty = true;
    }
    _currLabelEffect = LabelEffect::GLOW;
    _effectColor = glowColor;
    _effectColorF = toFloats(glowColor);
    updateShaderProgram();
}

void Label::disableEffect() {
    // Only a TrueType outline is part of the atlas, so only that case reloads the font with
    // outline size 0.
    if (_currLabelEffect == LabelEffect::OUTLINE && _currentLabelType == FontKind::TTF) {
        TTFConfig config = _fontConfig;
        config.outlineSize = 0;
        _fontConfig.outlineSize = 0;
        setTTFConfig(config);
    }
    _currLabelEffect = LabelEffect::NORMAL;
    updateShaderProgram();
    _contentDirty = true;
    _shadowEnabled = false;
    // The shadow sprite is removed too, so the next shadow starts from scratch.
    if (_shadowNode) {
        SpriteBatchNode::removeChild(_shadowNode, true);
        _shadowNode = nullptr;
    }
}

void Label::setBlendFunc(const BlendFunc& blendFunc) {
    _blendFunc = blendFunc;
    // The dirty flag makes text and shadow sprites created later pick up this blend function.
    _blendFuncDirty = true;
    if (_textSprite) _textSprite->setBlendFunc(blendFunc);
    if (_shadowNode) _shadowNode->setBlendFunc(blendFunc);
}

void Label::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    if (_textSprite) _textSprite->setCameraMask(mask, applyChildren);
    if (_shadowNode) _shadowNode->setCameraMask(mask, applyChildren);
}

// ---- Content

void Label::updateContent() {
    std::u16string utf16;
    // The UTF-16 text is converted again from the UTF-8 text, keeping the last valid conversion
    // when this fails. Line counting and kerning then use that text.
    if (UTF8ToUTF16(_originalUTF8String, utf16)) _currentUTF16String = utf16;
    countLines();
    if (_fontAtlas) computeKernings(_currentUTF16String);

    // Any old system-font sprite goes, along with its shadow, because both show the previous
    // texture.
    if (_textSprite) {
        SpriteBatchNode::removeChild(_textSprite, true);
        _textSprite = nullptr;
        if (_shadowNode) {
            SpriteBatchNode::removeChild(_shadowNode, true);
            _shadowNode = nullptr;
        }
    }

    if (_fontAtlas) {
        alignText();
    } else {
        // In compatible mode the caller's definition is used as given.
        if (!_compatibleMode) {
            _fontDefinition._fontName = _systemFont;
            _fontDefinition._fontSize = static_cast<int>(_systemFontSize);
            _fontDefinition._alignment = static_cast<int>(_hAlignment);
            _fontDefinition._vertAlignment = static_cast<int>(_vAlignment);
            _fontDefinition._dimensions = Size(_labelWidth, _labelHeight);
            _fontDefinition._fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
            _fontDefinition._fontAlpha = _textColor.a;
            _fontDefinition._shadowEnabled = false;
            // The stroke comes only from an outline effect with a positive size.
            if (_currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0) {
                _fontDefinition._strokeEnabled = true;
                _fontDefinition._strokeSize = static_cast<float>(_outlineSize);
                _fontDefinition._strokeColor = Color3B(_effectColor.r, _effectColor.g, _effectColor.b);
                _fontDefinition._strokeAlpha = _effectColor.a;
            } else {
                _fontDefinition._strokeEnabled = false;
            }
        }
        createTextSprite();
    }
    _contentDirty = false;
}

void Label::createTextSprite() {
    // This path always marks the label as system font, whichever kind was set before.
    _currentLabelType = FontKind::SYSTEM_FONT;
    // Text that is not valid UTF-8 never reaches the text renderer: the last valid text stays shown.
    std::string text = _originalUTF8String;
    std::u16string checked;
    // If the text is not valid UTF-8, the last valid UTF-16 text is converted back. If that also
    // fails, empty text is rendered.
    if (!UTF8ToUTF16(text, checked) && !UTF16ToUTF8(_currentUTF16String, text)) text.clear();
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return;
    // An empty string may fail to render without counting as an error, so only non-empty text
    // logs.
    if (!texture->initWithString(text.c_str(), _fontDefinition)) {
        if (!text.empty()) {
            log("Label: cannot render text in system font \"%s\" size %d", _fontDefinition._fontName.c_str(),
                _fontDefinition._fontSize);
        }
        texture->release();
        // Nothing is shown, so nothing takes room.
        setContentSize(Size::ZERO);
        return;
    }
    _textSprite = Sprite::createWithTexture(texture);
    // The label's own reference to the texture is dropped once the sprite has been created from
    // it.
    texture->release();
    if (!_textSprite) {
        setContentSize(Size::ZERO);
        return;
    }
    _textSprite->setCameraMask(cameraMask);
    _textSprite->setAnchorPoint(Vec2::ZERO);
    // The label takes the rendered texture's size, so layout and culling use the text's real
    // extent.
    setContentSize(_textSprite->getContentSize());
    if (_blendFuncDirty) _textSprite->setBlendFunc(_blendFunc);
    Node::addChild(_textSprite, 0, Node::INVALID_TAG);
    _textSprite->updateDisplayedColor(displayedColor);
    _textSprite->updateDisplayedOpacity(displayedOpacity);
}

void Label::switchToSystemFont() {
    // The atlas and its extra page batch nodes are dropped before the system-font text is
    // rendered.
    if (_fontAtlas) {
        _batchNodes.clear();
        _batchNodes.push_back(this);
        releaseFontAtlas();
    }
    // Letters of the old font must not show if the system-font text cannot be rendered.
    if (_textureAtlas) _textureAtlas->removeAllQuads();
    _contentDirty = true;
    _systemFontDirty = false;
}

// ---- Drawing

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Empty text is neither laid out nor drawn.
    if (!_visible || _originalUTF8String.empty()) return;
    refresh();

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    // The shadow transform is the label's transform with its position moved by the offset. The
    // position is shifted, the transform rebuilt, then shifted back and marked dirty again so the
    // normal transform is recomputed.
    if (_shadowEnabled && _shadowBlurRadius <= 0 && (_shadowDirty || (flags & FLAGS_DIRTY_MASK))) {
        _position.x += _shadowOffset.width;
        _position.y += _shadowOffset.height;
        markTransformDirty();
        _shadowTransform = parentTransform * getNodeToParentTransform();
        _position.x -= _shadowOffset.width;
        _position.y -= _shadowOffset.height;
        markTransformDirty();
        _shadowDirty = false;
    }

    if (!isVisitableByVisitingCamera()) return;

    // Both drawing paths read modelViewTransform, so it is loaded as the current model-view matrix
    // and popped afterwards.
    _services->pushMatrix(modelViewStack());
    _services->loadMatrix(modelViewStack(), modelViewTransform);
    if (_textSprite) {
        drawTextSprite(renderer, flags);
    } else {
        draw(renderer, modelViewTransform, flags);
    }
    _services->popMatrix(modelViewStack());
}

void Label::drawTextSprite(Renderer* renderer, uint32_t parentFlags) {
    // A definition applied by the caller is kept as given, so only the label's own can go stale.
    if (!_compatibleMode && _fontDefinition._fontFillColor != Color3B(_textColor.r, _textColor.g, _textColor.b)) {
        // setTextColor does not mark the content dirty, so a changed fill colour is caught here
        // and the text is rendered again.
        updateContent();
        if (!_textSprite) return;
    }
    if (_shadowEnabled && !_shadowNode) {
        // The shadow shares the text texture, tinted and offset, and is created here on the first
        // draw after a shadow is enabled.
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
        if (_shadowNode) {
            if (_blendFuncDirty) _shadowNode->setBlendFunc(_blendFunc);
            _shadowNode->setCameraMask(cameraMask);
            _shadowNode->setAnchorPoint(Vec2::ZERO);
            _shadowNode->setColor(_shadowColor);
            _shadowNode->setOpacity(scaledOpacity(_shadowOpacity, displayedOpacity));
            _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
            Node::addChild(_shadowNode, 0, Node::INVALID_TAG);
        }
    }
    // The shadow is visited first so the text draws on top of it.
    if (_shadowNode) _shadowNode->visit(renderer, modelViewTransform, parentFlags);
    _textSprite->visit(renderer, modelViewTransform, parentFlags);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // A new text changes the box as much as a move does.
    if (flags & FLAGS_DIRTY_MASK) _insideBounds = renderer->checkVisibility(transform, _contentSize);
    if (!_insideBounds) return;
    // The command runs later, when the renderer flushes, so the transform is captured by value.
    _customCommand.init(_globalZOrder, transform, flags);
    const bool transformUpdated = (flags & FLAGS_TRANSFORM_DIRTY) != 0;
    _customCommand.func = [this, transform, transformUpdated] { onDraw(transform, transformUpdated); };
    renderer->addCommand(&_customCommand);
}

void Label::onDraw(const Mat4& transform, bool /*transformUpdated*/) {
    if (!_textureAtlas) return;
    // A single page with no quads has nothing to draw.
    if (_batchNodes.size() == 1 && _textureAtlas->getTotalQuads() == 0) return;
    GLProgram* program = getGLProgram();
    if (!program) return;

    program->use();
    applyBlendFunc(_blendFunc.src, _blendFunc.dst);
    // Only TrueType shaders use the text-colour uniform, and a location of -1 means the program
    // lacks it.
    if (_currentLabelType == FontKind::TTF && _uniformTextColor >= 0) {
        program->setUniform4fv(_uniformTextColor, &_textColorF.r, 1);
    }
    if ((_currLabelEffect == LabelEffect::OUTLINE || _currLabelEffect == LabelEffect::GLOW) &&
        _uniformEffectColor >= 0) {
        program->setUniform4fv(_uniformEffectColor, &_effectColorF.r, 1);
    }
    // The shadow pass uses the same quads with the shadow transform and is drawn before the pages
    // so the letters cover it.
    if (_shadowEnabled && _shadowBlurRadius <= 0) drawShadow();
    drawPages(transform);
}

void Label::drawPages(const Mat4& transform) {
    getGLProgram()->setUniformsForBuiltins(transform);
    // Letter sprites carry their non-negative index as tag, so this pushes their changes into
    // their quads before drawing.
    for (Node* child : _children) {
        if (child->getTag() >= 0) child->updateTransform();
    }
    for (SpriteBatchNode* batch : _batchNodes) {
        if (TextureAtlas* atlas = batch->getTextureAtlas()) atlas->drawQuads();
    }
}

void Label::drawShadow() {
    // Opacity and colour are swapped for the shadow pass and then restored, so the following text
    // pass keeps its own colour.
    const uint8_t savedOpacity = displayedOpacity;
    const Color3B savedColor = realColor;
    displayedOpacity = scaledOpacity(_shadowOpacity, displayedOpacity);
    Node::setColor(_shadowColor);
    drawPages(_shadowTransform);
    displayedOpacity = savedOpacity;
    Node::setColor(savedColor);
}

}  // namespace ge
