/*
 * Implements a UI container that arranges its widget children with a layout manager chosen by its
 * type. It draws an optional colour or gradient background and a background image as protected
 * children behind them. Adding, removing or resizing marks the layout dirty, and each visit runs
 * adaptRenderers and doLayout before drawing. Clipping uses either a scissor rectangle, cut down
 * to the nearest clipping Layout ancestor, or a stencil shape written into one stencil bit per
 * nesting level. Both clipping modes queue custom render commands that set and restore GL state
 * around the children.
 */
#include "ui/Layout.h"

#include "content/DrawNode.h"
#include "foundation/DirectorServices.h"
#include "platform/GLView.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/LayerGradient.h"
#include "ui/LinearHorizontalLayoutManager.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/LinearVerticalLayoutManager.h"
#include "ui/ObjectFactory.h"
#include "ui/RelativeLayoutManager.h"
#include "ui/RelativeLayoutParameter.h"
#include "ui/Scale9Sprite.h"

#include <new>

namespace ge::ui {

// Nesting depth of open stencil clips, shared by every layout and changed only while the queued
// stencil commands run; -1 means no stencil clip is open.
GLint Layout::s_layer = -1;

Layout::Layout() = default;

// The stencil is not a child, so this layout holds and drops its own reference to it.
Layout::~Layout() {
    if (_clippingStencil) _clippingStencil->release();
}

Layout* Layout::create() {
    auto* layout = new (std::nothrow) Layout();
    if (layout && layout->init()) {
        layout->autorelease();
        return layout;
    }
    delete layout;
    return nullptr;
}

// The factory entry point; it returns what create returns.
Ref* Layout::createInstance() {
    return Layout::create();
}

namespace {

// The layout container registers itself with the object factory before the
// application starts.
const ObjectFactory::TInfo layoutType("Layout", &Layout::createInstance);

}  // namespace

}  // namespace ge::ui

// Every program that links the UI library asks the linker for this symbol (see
// engine/CMakeLists.txt), so the registration above is linked in and runs even in
// a program that never calls the layout container itself.
extern "C" {
// The extern declaration gives this const variable external linkage, which a namespace-scope const
// would otherwise lack in C++. extern "C" keeps its name unmangled.
extern const int ge_ui_type_registrations;
const int ge_ui_type_registrations = 1;
}

namespace ge::ui {

bool Layout::init() {
    if (!Widget::init()) return false;
    // A new layout has zero size and a bottom-left anchor.
    ignoreContentAdaptWithSize(false);
    setContentSize(Size());
    setAnchorPoint(Vec2());
    // Focus passed into this layout goes to the child that nearestChildIndex picks for the
    // direction.
    onPassFocusToChild = [this](FocusDirection direction, Widget* base) { return nearestChildIndex(direction, base); };
    return true;
}

std::string Layout::getDescription() const {
    return "Layout";
}

// --- Children ---

void Layout::addChild(Node* child) {
    // Null goes to the base call unchanged. Otherwise the child's z order and tag are read and the
    // three-argument form does the work, so a default parameter is supplied once.
    if (!child) {
        Widget::addChild(child);
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChild(Node* child, int localZOrder) {
    if (!child) {
        Widget::addChild(child, localZOrder);
        return;
    }
    addChild(child, localZOrder, child->getTag());
}

void Layout::addChild(Node* child, int localZOrder, int tag) {
    // Only widgets get a layout parameter; a plain node is added as it is.
    if (dynamic_cast<Widget*>(child)) supplyDefaultLayoutParameter(child);
    Widget::addChild(child, localZOrder, tag);
    // The new child is arranged on the next visit.
    _doLayoutDirty = true;
}

void Layout::addChild(Node* child, int localZOrder, const std::string& name) {
    if (dynamic_cast<Widget*>(child)) supplyDefaultLayoutParameter(child);
    Widget::addChild(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup) {
    Widget::removeChild(child, cleanup);
    _doLayoutDirty = true;
}

void Layout::removeAllChildren() {
    Widget::removeAllChildren();
    _doLayoutDirty = true;
}

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
    Widget::removeAllChildrenWithCleanup(cleanup);
    _doLayoutDirty = true;
}

void Layout::supplyDefaultLayoutParameter(Node* child) {
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget) return;
    switch (_layoutType) {
        case Type::RELATIVE:
            // An existing parameter of the right kind is kept; any other is replaced by a fresh
            // default. Example: a widget with a linear parameter added to a RELATIVE layout gets a
            // new relative parameter.
            if (!dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter())) {
                widget->setLayoutParameter(RelativeLayoutParameter::create());
            }
            break;
        case Type::VERTICAL:
        case Type::HORIZONTAL:
            if (!dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter())) {
                widget->setLayoutParameter(LinearLayoutParameter::create());
            }
            break;
        // Any other layout type leaves the child's parameter alone.
        default:
            break;
    }
}

void Layout::setLayoutType(Type type) {
    _layoutType = type;
    // Existing children get parameters that match the new type.
    for (Node* child : _children) supplyDefaultLayoutParameter(child);
    _doLayoutDirty = true;
}

// --- Arranging ---

LayoutManager* Layout::createLayoutManager() {
    switch (_layoutType) {
        case Type::VERTICAL:
            return LinearVerticalLayoutManager::create();
        case Type::HORIZONTAL:
            return LinearHorizontalLayoutManager::create();
        case Type::RELATIVE:
            return RelativeLayoutManager::create();
        // Other types have no manager, so doLayout only sorts and clears the flag.
        default:
            return nullptr;
    }
}

void Layout::doLayout() {
    if (!_doLayoutDirty) return;
    // Sorted first so the manager sees the children in z order.
    sortAllChildren();
    // A new manager is made on each dirty layout pass.
    if (LayoutManager* manager = createLayoutManager()) manager->doLayout(this);
    _doLayoutDirty = false;
}

void Layout::forceDoLayout() {
    _doLayoutDirty = true;
    doLayout();
}

// --- Scene events and size ---

void Layout::onEnter() {
    Widget::onEnter();
    // The stencil is not in the tree, so its enter and exit are forwarded here by hand.
    if (_clippingStencil) _clippingStencil->onEnter();
    // Entering the tree can move the layout in world space, so both the arrangement and the
    // clipping rectangle are recomputed.
    _doLayoutDirty = true;
    _clippingRectDirty = true;
}

void Layout::onExit() {
    Widget::onExit();
    if (_clippingStencil) _clippingStencil->onExit();
    // Not retained: once out of the tree the remembered ancestor may go away.
    _clippingParent = nullptr;
}

void Layout::onSizeChanged() {
    Widget::onSizeChanged();
    // The stencil rectangle, the arrangement, the clipping rectangle and the backgrounds all
    // follow the new content size.
    updateStencilShape();
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backgroundImage) {
        // The background image stays centred, and with nine-slice on it is stretched to fill the
        // layout.
        _backgroundImage->setPosition(_contentSize.width / 2, _contentSize.height / 2);
        if (_backgroundScale9Enabled) _backgroundImage->setPreferredSize(_contentSize);
    }
    if (_colorRender) _colorRender->setContentSize(_contentSize);
    if (_gradientRender) _gradientRender->setContentSize(_contentSize);
}

// --- Drawing and clipping ---

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    // Renderers and the arrangement are brought up to date before anything draws, so this frame
    // already shows them.
    adaptRenderers();
    doLayout();
    // The clipping mode chooses the drawing path; with clipping off the base visit is used.
    if (!_clippingEnabled) {
        Widget::visit(renderer, parentTransform, parentFlags);
    } else if (_clippingType == ClippingMode::SCISSOR) {
        visitWithScissor(renderer, parentTransform, parentFlags);
    } else {
        visitWithStencil(renderer, parentTransform, parentFlags);
    }
}

// Uses the same interleaving as ProtectedNode::visit, but the layout's own draw here does not
// depend on the visiting camera. It relies on modelViewTransform already set by processParentFlags
// in the caller.
void Layout::visitChildrenInProtectedOrder(Renderer* renderer, uint32_t flags) {
    sortAllChildren();
    sortAllProtectedChildren();
    size_t i = 0, j = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->getLocalZOrder() >= 0) break;
        child->visit(renderer, modelViewTransform, flags);
    }
    for (; j < protectedChildren.size(); ++j) {
        Node* child = protectedChildren.at(j);
        if (child->getLocalZOrder() >= 0) break;
        child->visit(renderer, modelViewTransform, flags);
    }
    draw(renderer, modelViewTransform, flags);
    for (; j < protectedChildren.size(); ++j) protectedChildren.at(j)->visit(renderer, modelViewTransform, flags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, modelViewTransform, flags);
}

void Layout::visitWithStencil(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Without a visible stencil there is nothing to clip against, and the layout draws unclipped.
    if (!_clippingStencil || !_clippingStencil->isVisible()) {
        Widget::visit(renderer, parentTransform, parentFlags);
        return;
    }
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _services->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _services->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, modelViewTransform);

    // The three stencil commands, the stencil's own drawing and the children's drawing are all
    // added between pushGroup and popGroup, under a group command at this layout's global z order.
    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCmdStencil.init(_globalZOrder, modelViewTransform, flags);
    // These lambdas run later, when the renderer executes the commands, not during this visit.
    // They capture this.
    _beforeVisitCmdStencil.func = [this] { beginStencilClip(); };
    renderer->addCommand(&_beforeVisitCmdStencil);

    // The shape is drawn between the begin and end commands, so it writes only this layer's
    // stencil bit.
    _clippingStencil->visit(renderer, modelViewTransform, flags);

    _afterDrawStencilCmd.init(_globalZOrder, modelViewTransform, flags);
    _afterDrawStencilCmd.func = [this] { endStencilShape(); };
    renderer->addCommand(&_afterDrawStencilCmd);

    // The children draw under the equality test set by endStencilShape.
    visitChildrenInProtectedOrder(renderer, flags);

    _afterVisitCmdStencil.init(_globalZOrder, modelViewTransform, flags);
    _afterVisitCmdStencil.func = [this] { endStencilClip(); };
    renderer->addCommand(&_afterVisitCmdStencil);

    renderer->popGroup();
    _services->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void Layout::beginStencilClip() {
    // Example: the outermost clip takes s_layer 0, bit 1 and mask 1. A clip nested inside it takes
    // s_layer 1, bit 2 and mask 3, so its children pass only where both its own bit and the outer
    // bit are set.
    ++s_layer;
    GLuint layerBit = 1u << (static_cast<unsigned>(s_layer) % 32u);
    GLuint lowerBits = layerBit - 1;
    _mask_layer_le = layerBit | lowerBits;

    // All stencil state that this clip changes is saved so endStencilClip can put it back.
    _currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    _currentStencilWriteMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    _currentStencilFunc = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_REF, &_currentStencilRef);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
    _currentStencilValueMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FAIL, &value);
    _currentStencilFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
    _currentStencilPassDepthFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    _currentStencilPassDepthPass = static_cast<GLenum>(value);

    glEnable(GL_STENCIL_TEST);
    // Only this layer's bit can be written, which leaves the outer layers' bits intact.
    glStencilMask(layerBit);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);
    // Depth writes are off while the shape is drawn, so it leaves nothing in the depth buffer;
    // endStencilShape restores the saved setting.
    glDepthMask(GL_FALSE);

    // With GL_NEVER every fragment fails the test, so the fail op of zero clears this bit wherever
    // the full-screen quad covers, and no colour is written.
    glStencilFunc(GL_NEVER, static_cast<GLint>(layerBit), layerBit);
    glStencilOp(GL_ZERO, GL_KEEP, GL_KEEP);
    clearStencilLayer();

    // The same always-failing test with a replace op lets the stencil shape drawn next set this
    // bit wherever it covers, again without colour.
    glStencilFunc(GL_NEVER, static_cast<GLint>(layerBit), layerBit);
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
}

void Layout::clearStencilLayer() {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPosition_uColor");
    // Without the shader the layer bit is left as it was.
    if (!program) return;
    _services->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    // Identity model-view and projection matrices make the corners at -1 and 1 cover the whole
    // viewport.
    _services->loadIdentityMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _services->pushMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    _services->loadIdentityMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);

    static const GLfloat corners[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    program->use();
    program->setUniformsForBuiltins();
    program->setUniform4f(program->getUniformLocation("u_color"), 1, 1, 1, 1);
    enableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION);
    // Unbinding the array buffer makes the attribute pointer read the static corners from client
    // memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    Renderer* renderer = _services->getRenderer();
    // The direct draw is added to the renderer's batch and vertex counts.
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);

    _services->popMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    _services->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void Layout::endStencilShape() {
    glDepthMask(_currentDepthWriteMask);
    // From here a fragment passes only where this layer's bit and every lower bit are set, that
    // is, inside this clip and every enclosing one.
    glStencilFunc(GL_EQUAL, static_cast<GLint>(_mask_layer_le), _mask_layer_le);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void Layout::endStencilClip() {
    glStencilFunc(_currentStencilFunc, _currentStencilRef, _currentStencilValueMask);
    glStencilOp(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
    glStencilMask(_currentStencilWriteMask);
    // The stencil test is turned off only if it was off before this clip began.
    if (!_currentStencilEnabled) glDisable(GL_STENCIL_TEST);
    // Frees this nesting level for the next clip to reuse.
    --s_layer;
}

void Layout::visitWithScissor(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _services->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _services->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, modelViewTransform);

    // The scissor path needs no group: one command before the children and one after.
    _beforeVisitCmdScissor.init(_globalZOrder, modelViewTransform, flags);
    _beforeVisitCmdScissor.func = [this] { beginScissorClip(); };
    renderer->addCommand(&_beforeVisitCmdScissor);

    visitChildrenInProtectedOrder(renderer, flags);

    _afterVisitCmdScissor.init(_globalZOrder, modelViewTransform, flags);
    _afterVisitCmdScissor.func = [this] { endScissorClip(); };
    renderer->addCommand(&_afterVisitCmdScissor);

    _services->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void Layout::beginScissorClip() {
    // The rectangle is taken when the command runs; the cached value is used unless it was marked
    // dirty.
    Rect clip = computeClippingRect();
    glEnable(GL_SCISSOR_TEST);
    if (GLView* view = _services->getOpenGLView()) {
        view->setScissorInPoints(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
    }
}

void Layout::endScissorClip() {
    glDisable(GL_SCISSOR_TEST);
}

Rect Layout::computeClippingRect() {
    // The result is cached until onEnter or onSizeChanged marks it dirty again.
    if (!_clippingRectDirty) return _clippingRect;
    Vec2 world = convertToWorldSpace(Vec2());
    AffineTransform toWorld = getNodeToWorldAffineTransform();
    // Only the a and d terms of the world transform, the x and y scale, are used. Example: content
    // of 200 by 100 under scale 2 gives 400 by 200.
    float width = _contentSize.width * toWorld.a;
    float height = _contentSize.height * toWorld.d;

    Layout* found = nullptr;
    // The search stops at the first parent that is not a Layout, so only an unbroken chain of
    // Layout ancestors is considered.
    for (Node* parent = getParent(); auto* layout = dynamic_cast<Layout*>(parent); parent = parent->getParent()) {
        if (layout->isClippingEnabled()) {
            found = layout;
            break;
        }
    }
    if (found) {
        _clippingParent = found;
    } else if (_clippingParent) {
        // Only an ancestor that is still above this layout may be used again.
        bool stillAbove = false;
        for (Node* parent = getParent(); parent && !stillAbove; parent = parent->getParent()) {
            stillAbove = parent == _clippingParent;
        }
        if (!stillAbove) _clippingParent = nullptr;
    }

    // The origin moves back by the anchor fraction of the scaled size. Example: anchor (0.5, 0.5)
    // with width 200 shifts x left by 100.
    float x = world.x - width * _anchorPoint.x;
    float y = world.y - height * _anchorPoint.y;
    float w = width;
    float h = height;
    if (_clippingParent) {
        // The ancestor's rectangle is computed first, or taken from its cache, and this rectangle
        // is trimmed to it on each side.
        Rect parentRect = _clippingParent->computeClippingRect();
        if (world.x < parentRect.origin.x) {
            x = parentRect.origin.x;
            w = width + (world.x - parentRect.origin.x);
        }
        // Example: world position (100, 50), size 200 by 100, anchor zero, ancestor rectangle (0,
        // 0, 250, 120). The right edge 300 passes 250, so w becomes 150; the top edge 150 passes
        // 120, so h becomes 70; the result is (100, 50, 150, 70).
        if (world.x + width > parentRect.origin.x + parentRect.size.width) {
            w -= world.x + width - (parentRect.origin.x + parentRect.size.width);
        }
        if (world.y < parentRect.origin.y) {
            y = parentRect.origin.y;
            h += world.y - parentRect.origin.y;
        }
        if (world.y + height > parentRect.origin.y + parentRect.size.height) {
            h -= world.y + height - (parentRect.origin.y + parentRect.size.height);
        }
        // A layout lying wholly outside its ancestor gets an empty rectangle rather than a
        // negative one.
        if (w < 0) w = 0;
        if (h < 0) h = 0;
    }
    _clippingRect = Rect(x, y, w, h);
    _clippingRectDirty = false;
    return _clippingRect;
}

void Layout::setClippingEnabled(bool enabled) {
    if (enabled == _clippingEnabled) return;
    _clippingEnabled = enabled;
    // Only stencil mode needs a stencil node; scissor mode creates nothing.
    if (_clippingType != ClippingMode::STENCIL) return;
    if (enabled) {
        _clippingStencil = DrawNode::create();
        if (!_clippingStencil) return;
        // A stencil made while the layout runs is entered at once, so its life cycle matches the
        // layout's.
        if (_running) _clippingStencil->onEnter();
        // This layout's own reference; it is released when clipping turns off or in the
        // destructor.
        _clippingStencil->retain();
        updateStencilShape();
    } else if (_clippingStencil) {
        if (_running) _clippingStencil->onExit();
        _clippingStencil->release();
        _clippingStencil = nullptr;
    }
}

void Layout::setClippingMode(ClippingMode mode) {
    if (mode == _clippingType) return;
    bool wasEnabled = _clippingEnabled;
    // Turning clipping off and back on around the mode change creates or releases the stencil for
    // the new mode. Example: switching an enabled layout from stencil to scissor releases the
    // stencil and makes no new one.
    setClippingEnabled(false);
    _clippingType = mode;
    setClippingEnabled(wasEnabled);
}

void Layout::updateStencilShape() {
    if (!_clippingStencil) return;
    _clippingStencil->clear();
    // A rectangle covering the whole content area in local coordinates.
    Vec2 corners[4] = {Vec2(), Vec2(_contentSize.width, 0), Vec2(_contentSize.width, _contentSize.height),
                       Vec2(0, _contentSize.height)};
    // This colour never reaches the screen, because the stencil function set while the shape draws
    // fails every fragment.
    Color4F green(0, 1, 0, 1);
    _clippingStencil->drawPolygon(corners, 4, green, 0, green);
}

// --- Background ---

void Layout::createBackgroundImage() {
    _backgroundImage = Scale9Sprite::create();
    if (!_backgroundImage) return;
    // Nine-slice starts off; callers apply their own setting afterwards.
    _backgroundImage->setScale9Enabled(false);
    // A protected child at z -1 with tag -1, so it draws after the colour background at -2 and
    // before the layout's own draw.
    addProtectedChild(_backgroundImage, -1, -1);
    _backgroundImage->setPosition(_contentSize.width / 2, _contentSize.height / 2);
}

void Layout::setBackgroundImage(const std::string& fileName, TextureResType type) {
    // An empty name changes nothing, not even the remembered file name.
    if (fileName.empty()) return;
    if (!_backgroundImage) {
        createBackgroundImage();
        if (!_backgroundImage) return;
        // A new image takes the current nine-slice setting, since createBackgroundImage starts it
        // with nine-slice off.
        _backgroundImage->setScale9Enabled(_backgroundScale9Enabled);
    }
    _backgroundImageFileName = fileName;
    _bgImageTexType = type;
    // PLIST loads the image by sprite frame name; every other type loads it from a file.
    if (type == TextureResType::PLIST) {
        _backgroundImage->initWithSpriteFrameName(fileName);
    } else {
        _backgroundImage->initWithFile(fileName);
    }
    if (_backgroundScale9Enabled) _backgroundImage->setPreferredSize(_contentSize);
    _backgroundImageTextureSize = _backgroundImage->getContentSize();
    _backgroundImage->setPosition(_contentSize.width / 2, _contentSize.height / 2);
    // The colour and opacity set earlier are applied again to the newly loaded image.
    _backgroundImage->setColor(_backgroundImageColor);
    _backgroundImage->setOpacity(_backgroundImageOpacity);
}

void Layout::setBackgroundImageScale9Enabled(bool enabled) {
    if (enabled == _backgroundScale9Enabled) return;
    _backgroundScale9Enabled = enabled;
    if (!_backgroundImage) {
        createBackgroundImage();
        if (!_backgroundImage) return;
        // The remembered file is loaded into the new image. With no file remembered,
        // setBackgroundImage returns early and the image stays empty.
        setBackgroundImage(_backgroundImageFileName, _bgImageTexType);
    }
    _backgroundImage->setScale9Enabled(_backgroundScale9Enabled);
    // The stored cap insets are applied again, since setBackgroundImageCapInsets passes them on
    // only while nine-slice is on.
    setBackgroundImageCapInsets(_backgroundImageCapInsets);
}

void Layout::setBackgroundImageCapInsets(const Rect& capInsets) {
    _backgroundImageCapInsets = capInsets;
    if (_backgroundScale9Enabled && _backgroundImage) _backgroundImage->setCapInsets(capInsets);
}

void Layout::setBackgroundImageColor(const Color3B& color) {
    _backgroundImageColor = color;
    if (_backgroundImage) _backgroundImage->setColor(color);
}

void Layout::setBackgroundImageOpacity(uint8_t opacity) {
    _backgroundImageOpacity = opacity;
    if (_backgroundImage) _backgroundImage->setOpacity(opacity);
}

void Layout::setBackgroundColorType(BackgroundColorType type) {
    if (type == _colorType) return;
    // Leaving SOLID removes only the colour layer and leaving GRADIENT only the gradient; leaving
    // NONE falls through and removes both.
    switch (_colorType) {
        case BackgroundColorType::NONE:
        case BackgroundColorType::SOLID:
            if (_colorRender) {
                removeProtectedChild(_colorRender, true);
                _colorRender = nullptr;
            }
            if (_colorType == BackgroundColorType::SOLID) break;
            [[fallthrough]];
        case BackgroundColorType::GRADIENT:
            if (_gradientRender) {
                removeProtectedChild(_gradientRender, true);
                _gradientRender = nullptr;
            }
            break;
    }
    _colorType = type;
    // The new layer takes the stored size, opacity and colours, so values set before the type take
    // effect now.
    if (type == BackgroundColorType::SOLID) {
        _colorRender = LayerColor::create();
        if (!_colorRender) return;
        _colorRender->setContentSize(_contentSize);
        _colorRender->setOpacity(_cOpacity);
        _colorRender->setColor(_cColor);
        // z -2 puts the colour layer behind the background image at -1.
        addProtectedChild(_colorRender, -2, -1);
    } else if (type == BackgroundColorType::GRADIENT) {
        _gradientRender = LayerGradient::create();
        if (!_gradientRender) return;
        _gradientRender->setContentSize(_contentSize);
        _gradientRender->setOpacity(_cOpacity);
        _gradientRender->setStartColor(_gStartColor);
        _gradientRender->setEndColor(_gEndColor);
        _gradientRender->setVector(_alongVector);
        addProtectedChild(_gradientRender, -2, -1);
    }
}

void Layout::setBackgroundColor(const Color3B& color) {
    _cColor = color;
    if (_colorRender) _colorRender->setColor(color);
}

void Layout::setBackgroundGradientColors(const Color3B& start, const Color3B& end) {
    _gStartColor = start;
    _gEndColor = end;
    if (_gradientRender) {
        _gradientRender->setStartColor(start);
        _gradientRender->setEndColor(end);
    }
}

void Layout::setBackgroundColorOpacity(uint8_t opacity) {
    _cOpacity = opacity;
    // The opacity is always stored, but it is applied only to the layer of the current type.
    if (_colorType == BackgroundColorType::SOLID && _colorRender) _colorRender->setOpacity(opacity);
    if (_colorType == BackgroundColorType::GRADIENT && _gradientRender) _gradientRender->setOpacity(opacity);
}

void Layout::setBackgroundColorVector(const Vec2& vector) {
    _alongVector = vector;
    if (_gradientRender) _gradientRender->setVector(vector);
}

// --- Cloning ---

Widget* Layout::createCloneInstance() {
    return Layout::create();
}

void Layout::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<Layout*>(widget);
    if (!model) return;
    // Nine-slice is set before the image so the image loads with the model's setting.
    setBackgroundImageScale9Enabled(model->_backgroundScale9Enabled);
    setBackgroundImage(model->_backgroundImageFileName, model->_bgImageTexType);
    setBackgroundImageCapInsets(model->_backgroundImageCapInsets);
    setBackgroundColorType(model->_colorType);
    setBackgroundColor(model->_cColor);
    setBackgroundGradientColors(model->_gStartColor, model->_gEndColor);
    setBackgroundColorOpacity(model->_cOpacity);
    setBackgroundColorVector(model->_alongVector);
    // Setting the type after the backgrounds also gives existing children matching parameters.
    setLayoutType(model->_layoutType);
    // Enabling comes before the mode, so setClippingMode then creates or releases the stencil to
    // match the model's mode.
    setClippingEnabled(model->_clippingEnabled);
    setClippingMode(model->_clippingType);
    // Focus settings are copied directly, without going through setters.
    _loopFocus = model->_loopFocus;
    _passFocusToChild = model->_passFocusToChild;
}

}  // namespace ge::ui
