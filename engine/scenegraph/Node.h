/*
 * Declares the scene-graph node and the state behind its geometry, tree links, lifecycle,
 * scheduling and colour. Geometry setters only store values and raise dirty flags. The
 * node-to-parent matrix and its inverse are rebuilt lazily from those values on the next query.
 * visit multiplies that matrix by the parent's to form the model-view matrix, and passes it down
 * the tree together with the visit flags. Displayed colour and opacity are the real values scaled
 * by the parent's displayed values, but only when the parent cascades.
 */
#pragma once

#include "foundation/AffineTransform.h"
#include "foundation/Color.h"
#include "foundation/Mat4.h"
#include "foundation/Quaternion.h"
#include "foundation/Rect.h"
#include "foundation/Ref.h"
#include "foundation/Scheduler.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "foundation/Vector.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ge {

class Action;
class ActionManager;
class Component;
class ComponentContainer;
class Director;
class DirectorServices;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;

// The element of the scene graph. A node owns its children (sorted lazily by local z
// and then by order of arrival), knows its parent without owning it, and is bound to the
// director's scheduler, action manager and event dispatcher, so that its timers,
// actions and listeners run only while it is part of the running tree.
class Node : public Ref {
  public:
    // Starting value of _tag for a node that was never given a tag.
    static constexpr int INVALID_TAG = -1;

    // Visit flags handed down the tree.
    static constexpr uint32_t FLAGS_TRANSFORM_DIRTY = 1;
    static constexpr uint32_t FLAGS_CONTENT_SIZE_DIRTY = 2;
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 8;
    // processParentFlags rebuilds the model-view matrix when any bit of this mask is set.
    // FLAGS_RENDER_AS_3D is outside the mask, so it never forces that rebuild by itself.
    static constexpr uint32_t FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY;

    static Node* create();

    ~Node() override;

    virtual std::string getDescription() const;

    // Ordering.
    virtual void setLocalZOrder(int localZOrder);
    // Alias of setLocalZOrder; getZOrder below is the matching alias for reading.
    virtual void setZOrder(int localZOrder) { setLocalZOrder(localZOrder); }
    // Stores only: no parent reorder, no dispatcher update.
    virtual void setLocalZOrderDirect(int localZOrder) { _localZOrder = localZOrder; }
    virtual int getLocalZOrder() const { return _localZOrder; }
    virtual int getZOrder() const { return getLocalZOrder(); }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }
    // Breaks ties between children with equal local z when they are sorted.
    void setOrderOfArrival(int orderOfArrival) { _orderOfArrival = orderOfArrival; }
    int getOrderOfArrival() const { return _orderOfArrival; }

    // Geometry (see NodeTransform.cpp).
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    virtual void setScale(float scale);
    // Returns only the X scale, even after setScale(x, y) stored a different Y.
    virtual float getScale() const { return _scaleX; }
    virtual void setScale(float scaleX, float scaleY);
    virtual void setPosition(const Vec2& position);
    // Stores a fraction of the parent's content size and does not touch _position.
    // processParentFlags turns it into points on the next visit: (0.5, 0.5) under a 200x100 parent
    // gives position (100, 50).
    virtual void setNormalizedPosition(const Vec2& position);
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getNormalizedPosition() const { return normalizedPosition; }
    virtual void setPosition(float x, float y);
    // Writes both outputs through the pointers without checking them, so both must point to
    // writable floats.
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y);
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }
    virtual void setPositionZ(float positionZ);
    // setVertexZ and getVertexZ are aliases of the Z position.
    virtual void setVertexZ(float vertexZ) { setPositionZ(vertexZ); }
    virtual float getPositionZ() const { return _positionZ; }
    virtual float getVertexZ() const { return getPositionZ(); }
    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    // Anchor in content-size units; recomputed whenever the anchor or the content size changes.
    virtual const Vec2& getAnchorPointInPoints() const { return anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }
    // Becoming visible again marks the transform dirty. A hidden node skips visit entirely, so its
    // model-view matrix went stale meanwhile.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }
    virtual void setRotation(float rotation);
    // Returns the X-axis Z angle only; after setRotationSkewY with a different value, this no
    // longer describes the whole rotation.
    virtual float getRotation() const { return rotationZX; }
    virtual void setRotation3D(const Vec3& rotation);
    // The Z component reported is rotationZX, even when rotationZY differs from it.
    virtual Vec3 getRotation3D() const { return Vec3(rotationAboutX, rotationAboutY, rotationZX); }
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return rotationQuat; }
    virtual void setRotationSkewX(float rotationX);
    virtual void setRotationX(float rotationX) { setRotationSkewX(rotationX); }
    virtual float getRotationSkewX() const { return rotationZX; }
    virtual float getRotationX() const { return getRotationSkewX(); }
    virtual void setRotationSkewY(float rotationY);
    virtual void setRotationY(float rotationY) { setRotationSkewY(rotationY); }
    virtual float getRotationSkewY() const { return rotationZY; }
    virtual float getRotationY() const { return getRotationSkewY(); }
    // When set, the node's origin sits at its position, instead of its anchor point sitting there.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition; }

    // Tree.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Path search: "A/B" reaches children B of children A, "//N" every N below this node,
    // a trailing "/.." adds a first step matching any alphanumeric name. Each step is a
    // regular expression that must match a whole name. Stops when the callback returns true.
    virtual void enumerateChildren(const std::string& name, std::function<bool(Node*)> callback) const;
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual ssize_t getChildrenCount() const { return static_cast<ssize_t>(_children.size()); }
    virtual void setParent(Node* parent);
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);
    // visit calls this before each traversal, because it splits the children into those drawn
    // before and those drawn after the node.
    virtual void sortAllChildren();

    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual std::string getName() const { return _name; }
    virtual void setName(const std::string& name);
    virtual void* getUserData() { return _userData; }
    virtual const void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    virtual Ref* getUserObject() { return _userObject; }
    virtual const Ref* getUserObject() const { return _userObject; }
    virtual void setUserObject(Ref* userObject);
    virtual void setGLProgram(GLProgram* program);
    virtual void setGLProgramState(GLProgramState* state);
    GLProgramState* getGLProgramState() const { return glProgramState; }
    GLProgram* getGLProgram() const;

    // Lifecycle.
    virtual bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    virtual void cleanup();

    void setOnEnterCallback(const std::function<void()>& callback) { onEnterCallback = callback; }
    void setOnExitCallback(const std::function<void()>& callback) { onExitCallback = callback; }
    void setonEnterTransitionDidFinishCallback(const std::function<void()>& callback) {
        onEnterTransitionDidFinishCallback = callback;
    }
    void setonExitTransitionDidStartCallback(const std::function<void()>& callback) {
        onExitTransitionDidStartCallback = callback;
    }

    // Drawing.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void draw();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    // Starts a traversal from the services' renderer and current matrix, with
    // FLAGS_TRANSFORM_DIRTY so every visited node rebuilds its model-view matrix.
    virtual void visit();

    virtual Scene* getScene() const;
    virtual Rect getBoundingBox() const;
    virtual Rect boundingBox() const { return getBoundingBox(); }

    // Services.
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return eventDispatcher; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual const ActionManager* getActionManager() const { return _actionManager; }
    virtual Action* runAction(Action* action);
    void stopAllActions();
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }

    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector, float interval);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void unschedule(SEL_SCHEDULE selector);
    void unscheduleAll();
    bool isScheduled(SEL_SCHEDULE selector) const;

    virtual void resume();
    virtual void pause();
    virtual void update(float delta);

    // Transforms (see NodeTransform.cpp).
    virtual void updateTransform();
    // Although const, it rebuilds and caches the matrix through mutable fields when transformDirty
    // is set.
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    // Replaces the computed matrix. Any later geometry setter calls markTransformDirty, which
    // discards this matrix on the next query.
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual AffineTransform nodeToParentTransform() const { return getNodeToParentAffineTransform(); }
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual AffineTransform parentToNodeTransform() const { return getParentToNodeAffineTransform(); }
    // Walks the parent chain on every call; nothing is cached, so deep trees pay for each level
    // every time.
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual AffineTransform nodeToWorldTransform() const { return getNodeToWorldAffineTransform(); }
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;
    virtual AffineTransform worldToNodeTransform() const { return getWorldToNodeAffineTransform(); }
    // Copies the pointed-to matrix, which is applied last in node space. nullptr switches it off.
    void setAdditionalTransform(const Mat4* additionalTransform);
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The AR variants measure node-space points from the anchor point rather than from the node's
    // origin.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;

    // Components.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual bool removeComponent(Component* component);
    virtual void removeAllComponents();
    Component* getComponent(const std::string& name);

    // Colour and opacity (see NodeTransform.cpp).
    virtual uint8_t getOpacity() const { return realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual const Color3B& getColor() const { return realColor; }
    virtual const Color3B& getDisplayedColor() const { return displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool enabled);
    // The base node never premultiplies opacity into RGB: the setter ignores its argument and the
    // getter is always false.
    virtual void setOpacityModifyRGB(bool value) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    // With applyChildren, the same mask is written to the whole subtree, replacing any masks the
    // descendants had before.
    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    unsigned short getCameraMask() const { return cameraMask; }
    // True when no camera is visiting, or when this node's mask shares a bit with the visiting
    // camera's flag.
    bool isVisitableByVisitingCamera() const;

    virtual bool init();

    // The director is only reachable through a node for the kinds built on it.
    Director* getDirector() const;

    static int getGlobalOrderOfArrival() { return globalOrderOfArrival; }

  protected:
    Node();

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Hook called after the displayed colour or opacity is recomputed; it is empty in the base
    // node.
    virtual void updateColor() {}

    // Resolves the normalized position, merges this node's own dirty state into the flags and
    // consumes it. It returns the flags that the children receive.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    // Raises all three transform flags: rebuild the matrix, rebuild its inverse, and make the next
    // visit recompute the model-view matrix.
    void markTransformDirty();
    // Both helpers keep the Euler angles and rotationQuat describing the same rotation. Each
    // setter calls one of them after changing the other side.
    void updateRotationQuat();
    void updateRotation3D();
    // Gives the node the next number of the process-wide arrival counter.
    void takeNextOrderOfArrival();
    // Refuses a child that would break the tree; logs why.
    bool checkNewChild(const Node* child, const char* operation) const;

    // setTag chooses whether tag or name is applied to the child.
    void addChildWithTagOrName(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void detachChild(Node* child, ssize_t index, bool doCleanup);
    bool enumerateByPath(std::string name, std::function<bool(Node*)> callback) const;
    bool enumerateDescendants(const Node* node, const std::string& name, std::function<bool(Node*)> callback) const;

    static bool compareNodesByZOrder(Node* a, Node* b);

    // rotationZX and rotationZY are the Z angles for the node's two axes. When they are equal, the
    // rotation is a plain rotation carried by rotationQuat. When they differ, the matrix build
    // applies them as a skewing rotation.
    float rotationAboutX = 0;
    float rotationAboutY = 0;
    float rotationZX = 0;
    float rotationZY = 0;
    Quaternion rotationQuat;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;
    Vec2 _position;
    float _positionZ = 0;
    Vec2 normalizedPosition;
    // While set, _position is derived from normalizedPosition; setPosition clears it.
    bool usingNormalizedPosition = false;
    // Asks the next visit to recompute _position even when the parent's content size did not
    // change.
    bool normalizedPositionDirty = false;
    float _skewX = 0;
    float _skewY = 0;
    Vec2 anchorPointInPoints;
    Vec2 _anchorPoint;
    Size _contentSize;
    // Starts true, so the first visit sends FLAGS_CONTENT_SIZE_DIRTY to the children.
    bool contentSizeDirty = true;

    // Parent model-view times node-to-parent. It is updated only in processParentFlags, and only
    // when a dirty flag is set.
    Mat4 modelViewTransform;
    // Cache of the local matrix; transformDirty tells whether it must be rebuilt.
    mutable Mat4 nodeToParentMatrix;
    mutable bool transformDirty = true;
    // Cache of the inverse; inverseDirty is raised with every change to the local matrix.
    mutable Mat4 parentToNodeMatrix;
    mutable bool inverseDirty = true;
    Mat4 _additionalTransform;
    bool useAdditionalTransform = false;
    // Starts true, so the first visit computes modelViewTransform.
    bool transformUpdated = true;

    int _localZOrder = 0;
    float _globalZOrder = 0;

    Vector<Node*> _children;
    Node* _parent = nullptr;
    // The director that was running when the node was made, as seen from the scene graph.
    DirectorServices* _services = nullptr;
    int _tag = INVALID_TAG;
    std::string _name;
    size_t nameHash = 0;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    GLProgramState* glProgramState = nullptr;
    int _orderOfArrival = 0;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* eventDispatcher = nullptr;

    bool _running = false;
    bool _visible = true;
    bool ignoreAnchorPointForPosition = false;
    // Set when a child's order changes, so sorting can be skipped while nothing moved.
    bool reorderChildDirty = false;
    bool transitionFinished = false;
    int updateScriptHandler = 0;
    int scriptType = 0;

    ComponentContainer* componentContainer = nullptr;

    // The real values are what the setters store. The displayed values are those values scaled by
    // the cascading parent, and they are what drawing should use.
    uint8_t displayedOpacity = 255;
    uint8_t realOpacity = 255;
    Color3B displayedColor{255, 255, 255};
    Color3B realColor{255, 255, 255};
    bool cascadeColorEnabled = false;
    bool cascadeOpacityEnabled = false;

    // Bit set tested against the visiting camera's flag; the default is bit 0 only.
    unsigned short cameraMask = 1;

    std::function<void()> onEnterCallback;
    std::function<void()> onExitCallback;
    std::function<void()> onEnterTransitionDidFinishCallback;
    std::function<void()> onExitTransitionDidStartCallback;

    // Process-wide counter behind takeNextOrderOfArrival, shared by every node.
    static int globalOrderOfArrival;

  private:
    // Copying is disabled because a copy would share children and service pointers without owning
    // them.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

}  // namespace ge
