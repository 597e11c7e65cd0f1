#pragma once

#include "content/FontAtlas.h"
#include "content/FontAtlasCache.h"
#include "content/SpriteBatchNode.h"
#include "foundation/Color.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"
#include "platform/FontDefinition.h"
#include "platform/GL.h"
#include "renderer/CustomCommand.h"
#include "scenegraph/LabelProtocol.h"

#include <string>
#include <vector>

namespace ge {

class EventCustom;
class Sprite;
class Texture2D;

enum class TextHAlignment { LEFT = 0, CENTER = 1, RIGHT = 2 };
enum class TextVAlignment { TOP = 0, CENTER = 1, BOTTOM = 2 };

enum class LabelEffect { NORMAL = 0, OUTLINE = 1, GLOW = 3 };

// The text node. Glyph-atlas fonts (TrueType, bitmap font, char map) draw one quad per
// letter from the atlas pages: the label is the batch node of page 0 and further pages
// get child batch nodes. System-font text is rendered whole into a texture shown by a
// sprite child. Setters only mark the label dirty; layout happens on the next visit,
// getContentSize or getLetter.
class Label : public SpriteBatchNode, public LabelProtocol {
  public:
    enum class FontKind { TTF = 0, BMFONT = 1, CHARMAP = 2, SYSTEM_FONT = 3 };

    // One per character of the laid-out text.
    struct LetterInfo {
        FontLetterDefinition def;
        Vec2 position;  // top-left corner, points
        Size contentSize;
        int atlasIndex = 0;
    };

    // Null when the font file is missing or cannot be loaded.
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);

    ~Label() override;

    // Font setters: on failure the label falls back to the system font "Helvetica" 12.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset = Vec2::ZERO);
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(const std::string& plistFile);
    virtual void setSystemFontName(const std::string& systemFont);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    virtual void requestSystemFontRefresh() { _systemFontDirty = true; }

    void setString(const std::string& text) override;
    const std::string& getString() const override { return _originalUTF8String; }

    // Tints TrueType letters and fills system-font text.
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    // The blur radius is accepted but always drawn as 0.
    virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    // TrueType labels only.
    virtual void enableGlow(const Color4B& glowColor);
    virtual void disableEffect();

    // Runs when the content is dirty: lays out the letters or renders the system-font texture.
    virtual void updateContent();
    // The letter as a sprite of its own whose changes go into the letter's quad; null for
    // system-font labels, out-of-range indices and characters without glyph.
    virtual Sprite* getLetter(int letterIndex);
    // Applied unchanged from now on (compatible mode).
    virtual void setFontDefinition(const FontDefinition& textDefinition);
    // Takes over one reference on the atlas.
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    // The layout of glyph-atlas text.
    virtual void alignText();
    virtual void updateShaderProgram();

    // Points; 0 means unbounded.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _labelDimensions; }
    float getWidth() const { return _labelWidth; }
    float getHeight() const { return _labelHeight; }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    FontKind getFontKind() const { return _currentLabelType; }
    LabelEffect getLabelEffectType() const { return _currLabelEffect; }
    const Color4B& getEffectColor() const { return _effectColor; }
    FontAtlas* getFontAtlas() const { return _fontAtlas; }
    // Lines of the laid-out text; -1 before the first layout.
    int getStringNumLines() const { return _currNumLines; }
    int getStringLength() const { return static_cast<int>(_currentUTF16String.size()); }
    // The laid-out text: the caller's text with the line feeds of wrapping.
    const std::u16string& getUTF16String() const { return _currentUTF16String; }
    const std::vector<LetterInfo>& getLettersInfo() const { return _lettersInfo; }
    int getLimitedLetterCount() const { return _limitShowCount; }
    float getCommonLineHeight() const { return _commonLineHeight; }
    const std::vector<SpriteBatchNode*>& getBatchNodes() const { return _batchNodes; }
    bool isShadowEnabled() const { return _shadowEnabled; }
    // The sprite showing system-font text, or null.
    Sprite* getTextSprite() const { return _textSprite; }
    Sprite* getShadowSprite() const { return _shadowNode; }

    std::string getDescription() const override;

    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    float getScale() const override { return getScaleX(); }

    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;

    // Children are internal: the page batch nodes, letter, text and shadow sprites.
    using SpriteBatchNode::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void sortAllChildren() override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void setBlendFunc(const BlendFunc& blendFunc) override;

  protected:
    friend class LabelTextFormatter;

    Label(TextHAlignment hAlignment, TextVAlignment vAlignment);

    void updateColor() override;

    // Back to the system font "Helvetica" 12 without atlas.
    void reset();
    // Gives the label's reference on its atlas back and forgets the atlas.
    void releaseFontAtlas();
    bool useCharMapAtlas(FontAtlas* atlas, const char* what);
    void onAtlasPurged(EventCustom* event);
    void onAtlasReset(EventCustom* event);

    void switchToSystemFont();
    void createTextSprite();
    void drawTextSprite(Renderer* renderer, uint32_t parentFlags);
    void onDraw(const Mat4& transform, bool transformUpdated);
    void drawShadow();
    // Draws every page's quads with the program's current uniforms.
    void drawPages(const Mat4& transform);
    // Brings dirty system-font or content state up to date.
    void refresh();

    // Layout helpers (LabelLayout.cpp).
    void countLines();
    bool computeKernings(const std::u16string& text);
    // Kerning in pixels for the UTF-16 unit, 0 without kerning data.
    int kerningAt(int index) const;
    bool recordLetterInfo(const Vec2& point, const FontLetterDefinition& letterDef, int spriteIndex);
    bool recordPlaceholderInfo(int spriteIndex);
    void writeLetterQuads();
    // The atlas's texture for a page, or null.
    Texture2D* pageTexture(int page) const;

    // Text.
    std::string _originalUTF8String;
    std::u16string _currentUTF16String;
    int _currNumLines = -1;
    int _limitShowCount = 0;
    std::vector<LetterInfo> _lettersInfo;
    int* _horizontalKernings = nullptr;
    int _horizontalKerningCount = 0;

    // Font.
    FontKind _currentLabelType = FontKind::SYSTEM_FONT;
    FontAtlas* _fontAtlas = nullptr;
    // The atlas given back on a purge event, compared against the reset event only.
    const FontAtlas* _purgedAtlas = nullptr;
    TTFConfig _fontConfig;
    std::string _bmFontPath;
    std::string _systemFont;
    float _systemFontSize = 12;
    FontDefinition _fontDefinition;
    bool _compatibleMode = false;
    float _commonLineHeight = 0;
    bool _useDistanceField = false;
    bool _useA8Shader = false;
    float _fontScale = 1.0f;

    // Box.
    float _labelWidth = 0;
    float _labelHeight = 0;
    Size _labelDimensions;
    float _maxLineWidth = 0;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;

    // Batches: element 0 is the label itself.
    std::vector<SpriteBatchNode*> _batchNodes;
    Sprite* _reusedLetter = nullptr;
    Rect _reusedRect;

    // Effects.
    LabelEffect _currLabelEffect = LabelEffect::NORMAL;
    Color4B _effectColor = Color4B::WHITE;
    Color4F _effectColorF = Color4F::WHITE;
    GLint _uniformEffectColor = -1;
    GLint _uniformTextColor = -1;
    int _outlineSize = 0;
    Color4B _textColor = Color4B::WHITE;
    Color4F _textColorF = Color4F::WHITE;
    bool _shadowEnabled = false;
    bool _shadowDirty = false;
    Size _shadowOffset;
    int _shadowBlurRadius = 0;
    Mat4 _shadowTransform;
    Color3B _shadowColor = Color3B::BLACK;
    float _shadowOpacity = 0;
    Sprite* _shadowNode = nullptr;

    // System font.
    Sprite* _textSprite = nullptr;

    bool _isOpacityModifyRGB = false;
    bool _contentDirty = false;
    bool _systemFontDirty = false;
    bool _blendFuncDirty = false;
    bool _insideBounds = true;

    CustomCommand _customCommand;
};

}  // namespace ge
