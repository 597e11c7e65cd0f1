/*
 * Declares the container widget Layout, which is both a Widget and a LayoutProtocol. The protocol
 * side gives a layout manager the container's own content size and its full child list, and the
 * widget side overrides adding and removing children, enter and exit, visit and focus lookup.
 * Drawing passes through visit, and the clipping mode selects a stencil or a scissor helper set
 * that works with queued custom commands. The stencil path keeps the previous GL stencil and depth
 * state in members so it can restore that state afterwards. The solid or gradient colour
 * background and the image background are held in separate objects.
 */
#pragma once

#include "foundation/Color.h"
#include "foundation/Rect.h"
#include "platform/GL.h"
#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"
#include "ui/LayoutProtocol.h"
#include "ui/Widget.h"

#include <functional>
#include <string>

namespace ge {
class DrawNode;
class LayerColor;
class LayerGradient;
}  // namespace ge

namespace ge::ui {

class Scale9Sprite;

// The container widget: arranges its widget children with the manager of its layout type,
// can clip its drawing to its rectangle (stencil or scissor), shows an optional background
// image and colour, and carries focus navigation across its children.
class Layout : public Widget, public LayoutProtocol {
  public:
    // The enumerators carry explicit values, so casting between these enums and int gives fixed
    // numbers.
    enum class Type { ABSOLUTE = 0, VERTICAL = 1, HORIZONTAL = 2, RELATIVE = 3 };
    enum class ClippingMode { STENCIL = 0, SCISSOR = 1 };
    enum class BackgroundColorType { NONE = 0, SOLID = 1, GRADIENT = 2 };
    enum class TextureResType { LOCAL = 0, PLIST = 1 };

    static Layout* create();
    // The creation function the object factory keeps under "Layout".
    static Ref* createInstance();
    ~Layout() override;

    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return _clippingEnabled; }
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    virtual void forceDoLayout();
    void doLayout() override;
    LayoutManager* createLayoutManager() override;
    // Managers size children against the widget's own content size, not a separate layout area.
    Size getLayoutContentSize() const override { return getContentSize(); }
    // Every child Node is handed to the manager, including children that are not widgets.
    const Vector<Node*>& getLayoutElements() const override { return getChildren(); }

    std::string getDescription() const override;
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;

    void setClippingMode(ClippingMode mode);
    ClippingMode getClippingMode() const { return _clippingType; }
    void setBackgroundImage(const std::string& fileName, TextureResType type = TextureResType::LOCAL);
    void setBackgroundImageScale9Enabled(bool enabled);
    bool isBackgroundImageScale9Enabled() const { return _backgroundScale9Enabled; }
    void setBackgroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackgroundImageCapInsets() const { return _backgroundImageCapInsets; }
    void setBackgroundColorType(BackgroundColorType type);
    BackgroundColorType getBackgroundColorType() const { return _colorType; }
    void setBackgroundColor(const Color3B& color);
    void setBackgroundGradientColors(const Color3B& start, const Color3B& end);
    void setBackgroundColorOpacity(uint8_t opacity);
    void setBackgroundColorVector(const Vec2& vector);
    void setBackgroundImageColor(const Color3B& color);
    void setBackgroundImageOpacity(uint8_t opacity);
    const Size& getBackgroundImageTextureSize() const { return _backgroundImageTextureSize; }
    Scale9Sprite* getBackgroundImage() const { return _backgroundImage; }
    Rect computeClippingRect();

    // Focus options (see LayoutFocus.cpp).
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }
    // The callback takes the focus direction and the current widget and returns an int; it is
    // empty until assigned.
    std::function<int(FocusDirection, Widget*)> onPassFocusToChild;

  protected:
    Layout();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void supplyDefaultLayoutParameter(Node* child);
    void createBackgroundImage();
    void updateStencilShape();
    void visitChildrenInProtectedOrder(Renderer* renderer, uint32_t flags);
    void visitWithStencil(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void visitWithScissor(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void beginStencilClip();
    void clearStencilLayer();
    void endStencilShape();
    void endStencilClip();
    void beginScissorClip();
    void endScissorClip();

    // Focus navigation (LayoutFocus.cpp).
    Widget* nextFocusableWidget(FocusDirection direction, Widget* current);
    Widget* previousFocusableWidget(FocusDirection direction, Widget* current);
    Widget* handOverFocusToChild(FocusDirection direction, Widget* current);
    Widget* focusChosenChild(Widget* chosen, FocusDirection direction, Widget* current);
    void chooseFocusSearch(FocusDirection direction, Widget* base);
    int nearestChildIndex(FocusDirection direction, Widget* base);
    int farthestChildIndex(FocusDirection direction, Widget* base);
    float nearestDistanceInside(Layout* layout, Widget* base);
    float farthestDistanceInside(Layout* layout, Widget* base);
    Vec2 worldCenterOf(Widget* widget);
    Size accumulatedChildrenSize(Layout* layout);
    int firstFocusableChildIndex();
    Widget* childWidgetFrom(int index);
    Widget* firstPlainWidget();
    bool hasFocusableChild();
    bool isAtContainerEdge(Widget* widget, FocusDirection direction);
    bool hasLoopingAncestor(Widget* widget, FocusDirection direction);
    Widget* leaveAtEdge(FocusDirection direction, Widget* current);

    // Selects a nine-slice background image over a plain stretched one; off by default.
    bool _backgroundScale9Enabled = false;
    Scale9Sprite* _backgroundImage = nullptr;
    std::string _backgroundImageFileName;
    Rect _backgroundImageCapInsets;
    BackgroundColorType _colorType = BackgroundColorType::NONE;
    TextureResType _bgImageTexType = TextureResType::LOCAL;
    Size _backgroundImageTextureSize;
    Color3B _backgroundImageColor = Color3B::WHITE;
    uint8_t _backgroundImageOpacity = 255;
    // The solid-colour background layer, null by default.
    LayerColor* _colorRender = nullptr;
    // The gradient background layer, kept apart from the solid layer; null by default.
    LayerGradient* _gradientRender = nullptr;
    // The solid background colour, white by default.
    Color3B _cColor = Color3B::WHITE;
    // The gradient start and end colours both default to white, so a gradient shows no visible
    // change until they are set.
    Color3B _gStartColor = Color3B::WHITE;
    Color3B _gEndColor = Color3B::WHITE;
    // The gradient direction, which defaults to (0, -1) and points down the y axis.
    Vec2 _alongVector{0.0f, -1.0f};
    // Opacity of the colour background, where 255 is fully opaque.
    uint8_t _cOpacity = 255;
    bool _clippingEnabled = false;
    Type _layoutType = Type::ABSOLUTE;
    ClippingMode _clippingType = ClippingMode::STENCIL;
    // The node that draws the stencil shape; null by default.
    DrawNode* _clippingStencil = nullptr;
    Rect _clippingRect;
    Layout* _clippingParent = nullptr;
    // Starts true, so the first request for the clipping rectangle computes it.
    bool _clippingRectDirty = true;

    // GL state read before stencil clipping and put back after it.
    GLboolean _currentStencilEnabled = GL_FALSE;
    // The defaults match GL's initial state: all write and value mask bits set, the function
    // ALWAYS, a reference of 0, and KEEP for all three stencil operations.
    GLuint _currentStencilWriteMask = ~0u;
    GLenum _currentStencilFunc = GL_ALWAYS;
    GLint _currentStencilRef = 0;
    GLuint _currentStencilValueMask = ~0u;
    GLenum _currentStencilFail = GL_KEEP;
    GLenum _currentStencilPassDepthFail = GL_KEEP;
    GLenum _currentStencilPassDepthPass = GL_KEEP;
    GLboolean _currentDepthWriteMask = GL_TRUE;
    GLuint _mask_layer_le = 0;

    // One group command and five custom commands. Three serve the stencil path, before the visit,
    // after the stencil is drawn and after the visit. The last two serve the scissor path.
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmdStencil;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmdStencil;
    CustomCommand _beforeVisitCmdScissor;
    CustomCommand _afterVisitCmdScissor;

    // Starts true, so a layout pass is pending from construction.
    bool _doLayoutDirty = true;
    bool _loopFocus = false;
    // Passing focus to a child is on by default and looping focus is off.
    bool _passFocusToChild = true;
    bool _isFocusPassing = false;

    // Static, so every Layout instance shares this one value.
    static GLint s_layer;
};

}  // namespace ge::ui
