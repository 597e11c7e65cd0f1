/*
 * Implements the scene-graph node: a tree of retained children sorted by local z and then by a
 * global arrival counter. Lifecycle calls (enter, enter finished, exit started, exit, cleanup) are
 * passed down the tree on copies of the child list. Each node retains the scheduler, action
 * manager and event dispatcher it finds at construction, and sends its actions, schedules and
 * listeners through them. Children are added through one path that checks for cycles, stamps
 * arrival order and enters the child at once under a running parent. Name searches turn
 * slash-separated regular expressions into a walk over the tree.
 */
#include "scenegraph/Node.h"

#include "events/EventDispatcher.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/ScriptEngineManager.h"
#include "renderer/GLProgramState.h"
#include "scenegraph/ActionManager.h"
#include "scenegraph/ComponentContainer.h"
#include "scenegraph/Scene.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <regex>

namespace ge {

// Shared by all nodes. Each add or reorder takes the next value, so among children of equal local
// z the one most recently added or reordered sorts last.
int Node::globalOrderOfArrival = 1;

namespace {

// Gives 0 when there is no script engine manager or no engine.
int currentScriptType() {
    ScriptEngineManager* manager = ScriptEngineManager::getInstanceIfExists();
    ScriptEngineProtocol* engine = manager ? manager->getScriptEngine() : nullptr;
    return engine ? engine->getScriptType() : 0;
}

ScriptEngineProtocol* scriptEngine() {
    ScriptEngineManager* manager = ScriptEngineManager::getInstanceIfExists();
    return manager ? manager->getScriptEngine() : nullptr;
}

// The event dispatcher sits below the scene graph and sees nodes only through these.
// Installed when this file's code is linked, which any program that makes a node does.
[[maybe_unused]] const bool sceneGraphInstalled = [] {
    EventDispatcher::SceneGraph graph;
    graph.runningScene = []() -> Node* {
        DirectorServices* director = DirectorServices::get();
        return director ? director->getRunningScene() : nullptr;
    };
    // The dispatcher reads children by reference and can have them sorted by z before it walks
    // them.
    graph.children = [](Node* node) -> const Vector<Node*>& { return node->getChildren(); };
    graph.sortChildren = [](Node* node) { node->sortAllChildren(); };
    graph.localZOrder = [](const Node* node) { return node->getLocalZOrder(); };
    graph.globalZOrder = [](const Node* node) { return node->getGlobalZOrder(); };
    graph.isRunning = [](const Node* node) { return node->isRunning(); };
    EventDispatcher::setSceneGraph(graph);
    return true;
}();

}  // namespace

// The services are read once, and each non-null one is retained; the destructor and the set
// methods release them. The script type is also fixed here, so a node keeps the type of the engine
// present when it was made.
Node::Node() {
    _services = DirectorServices::get();
    if (_services) {
        _scheduler = _services->getScheduler();
        _actionManager = _services->getActionManager();
        eventDispatcher = _services->getEventDispatcher();
    }
    if (_scheduler) _scheduler->retain();
    if (_actionManager) _actionManager->retain();
    if (eventDispatcher) eventDispatcher->retain();
    scriptType = currentScriptType();
}

Director* Node::getDirector() const {
    return _services ? _services->getDirector() : nullptr;
}

Node* Node::create() {
    Node* node = new (std::nothrow) Node();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

// Before releasing each service, the node removes its own actions, schedules and listeners from
// it, so none of them is left pointing at this object.
Node::~Node() {
    if (updateScriptHandler) {
        if (ScriptEngineProtocol* engine = scriptEngine()) engine->removeScriptHandler(updateScriptHandler);
    }
    if (_userObject) _userObject->release();
    _userObject = nullptr;
    if (glProgramState) glProgramState->release();
    glProgramState = nullptr;

    // Children are released later, but any still referenced elsewhere must not keep a parent
    // pointer to this object.
    for (Node* child : _children) child->_parent = nullptr;

    removeAllComponents();
    delete componentContainer;
    componentContainer = nullptr;

    if (_actionManager) {
        _actionManager->removeAllActionsFromTarget(this);
        _actionManager->release();
    }
    if (_scheduler) {
        _scheduler->unscheduleAllForTarget(this);
        _scheduler->release();
    }
    if (eventDispatcher) {
        eventDispatcher->removeEventListenersForTarget(this);
        eventDispatcher->release();
    }
    // The children are released by the list's destructor, in list order.
}

bool Node::init() {
    return true;
}

std::string Node::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<Node | Tag = %d", _tag);
    return text;
}

// ---- Ordering

void Node::takeNextOrderOfArrival() {
    // Post-increment, so the first node stamped gets 1.
    _orderOfArrival = globalOrderOfArrival++;
}

void Node::setLocalZOrder(int localZOrder) {
    // Setting the same value does nothing, not even a new arrival stamp.
    if (_localZOrder == localZOrder) return;
    _localZOrder = localZOrder;
    // The parent's reorderChild gives a new arrival stamp and marks its list for sorting, so the
    // child moves after peers of equal z at the next sort.
    if (_parent) _parent->reorderChild(this, localZOrder);
    if (eventDispatcher) eventDispatcher->setDirtyForNode(this);
}

void Node::setGlobalZOrder(float globalZOrder) {
    if (_globalZOrder == globalZOrder) return;
    _globalZOrder = globalZOrder;
    if (eventDispatcher) eventDispatcher->setDirtyForNode(this);
}

// Orders by local z, then by arrival: with both at z 0, a node stamped 3 comes before one stamped
// 5.
bool Node::compareNodesByZOrder(Node* a, Node* b) {
    int za = a->getLocalZOrder();
    int zb = b->getLocalZOrder();
    return za < zb || (za == zb && a->_orderOfArrival < b->_orderOfArrival);
}

// Sorting is deferred to sortAllChildren; this does not check that the child is in this list.
void Node::reorderChild(Node* child, int localZOrder) {
    if (!child) return;
    reorderChildDirty = true;
    child->takeNextOrderOfArrival();
    child->_localZOrder = localZOrder;
}

void Node::sortAllChildren() {
    if (!reorderChildDirty) return;
    // std::sort is not stable, but each child is stamped on add with a fresh value, so ties in z
    // are still settled.
    std::sort(_children.data().begin(), _children.data().end(), compareNodesByZOrder);
    reorderChildDirty = false;
}

// ---- Tree

bool Node::checkNewChild(const Node* child, const char* operation) const {
    if (!child) {
        log("Node: %s: the child is null", operation);
        return false;
    }
    if (child->_parent) {
        log("Node: %s: the child already has a parent", operation);
        return false;
    }
    // A node added below itself would make every walk of the tree endless.
    for (const Node* n = this; n; n = n->_parent) {
        if (n == child) {
            log("Node: %s: the child is this node or one of its ancestors", operation);
            return false;
        }
    }
    return true;
}

// The one- and two-argument forms keep the child's current name and take the name path, so the
// child's tag is left as it is.
void Node::addChild(Node* child) {
    if (!child) {
        log("Node: addChild: the child is null");
        return;
    }
    addChild(child, child->_localZOrder, child->_name);
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child) {
        log("Node: addChild: the child is null");
        return;
    }
    addChild(child, localZOrder, child->_name);
}

// The tag form sets the tag and leaves the name unchanged.
void Node::addChild(Node* child, int localZOrder, int tag) {
    addChildWithTagOrName(child, localZOrder, tag, "", true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    addChildWithTagOrName(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChildWithTagOrName(Node* child, int localZOrder, int tag, const std::string& name, bool setTag) {
    if (!checkNewChild(child, "addChild")) return;
    if (_children.empty()) _children.reserve(4);
    transformUpdated = true;
    // The new child gets the newest arrival stamp below, so after sorting it follows existing
    // children of the same z.
    reorderChildDirty = true;
    _children.pushBack(child);
    child->_localZOrder = localZOrder;
    if (setTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }
    child->setParent(this);
    child->takeNextOrderOfArrival();

    // A running parent enters the child at once. If the parent's entry transition has already
    // finished, the child is brought through that step too.
    if (_running) {
        child->onEnter();
        if (transitionFinished) child->onEnterTransitionDidFinish();
    }
    if (cascadeColorEnabled) updateCascadeColor();
    if (cascadeOpacityEnabled) updateCascadeOpacity();
}

// Returns the first match in list order, skipping null entries.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child && child->_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // The cached hash rules children out cheaply before the string comparison settles any
    // collision. This holds only while setName keeps nameHash in step with _name.
    size_t hash = std::hash<std::string>()(name);
    for (Node* child : _children) {
        if (child->nameHash == hash && child->_name == name) return child;
    }
    return nullptr;
}

void Node::setName(const std::string& name) {
    _name = name;
    nameHash = std::hash<std::string>()(name);
}

void Node::enumerateChildren(const std::string& name, std::function<bool(Node*)> callback) const {
    if (!callback) return;
    size_t length = name.length();
    // Names shorter than three characters are used as a plain path, so "//" alone is not a
    // recursive search.
    if (length < 3) {
        enumerateByPath(name, callback);
        return;
    }
    std::string pattern = name;
    bool searchRecursively = false;
    // A leading "//" tries the rest of the path from this node and then from every node below it.
    if (pattern.compare(0, 2, "//") == 0) {
        searchRecursively = true;
        pattern = pattern.substr(2);
    }
    // A trailing "/.." is rewritten: "a/.." becomes "[[:alnum:]]+/a", which matches a child named
    // a under any child whose name is only letters and digits. The length checks keep a bare "/.."
    // or "//.." as it is.
    if (length >= 4 && pattern.size() >= 3 && pattern.compare(pattern.size() - 3, 3, "/..") == 0) {
        pattern = "[[:alnum:]]+/" + pattern.substr(0, pattern.size() - 3);
    }
    if (searchRecursively) {
        enumerateDescendants(this, pattern, callback);
    } else {
        enumerateByPath(pattern, callback);
    }
}

// Pre-order and depth first: the path is tried from node, then from each child's subtree in list
// order, stopping as soon as a callback returns true.
bool Node::enumerateDescendants(const Node* node, const std::string& name, std::function<bool(Node*)> callback) const {
    if (node->enumerateByPath(name, callback)) return true;
    for (Node* child : node->_children) {
        if (enumerateDescendants(child, name, callback)) return true;
    }
    return false;
}

bool Node::enumerateByPath(std::string name, std::function<bool(Node*)> callback) const {
    std::string head = name;
    std::string rest;
    bool hasRest = false;
    size_t slash = name.find('/');
    if (slash != std::string::npos) {
        head = name.substr(0, slash);
        rest = name.substr(slash + 1);
        hasRest = true;
    }
    std::regex expression;
    try {
        expression.assign(head);
    } catch (const std::regex_error& error) {
        // A pattern that cannot be compiled matches nothing.
        log("Node: enumerateChildren: bad name pattern '%s': %s", head.c_str(), error.what());
        return false;
    }
    for (Node* child : _children) {
        bool matched = false;
        try {
            matched = std::regex_match(child->_name, expression);
        } catch (const std::regex_error& error) {
            log("Node: enumerateChildren: pattern '%s' failed on '%s': %s", head.c_str(), child->_name.c_str(),
                error.what());
            return false;
        }
        if (!matched) continue;
        if (hasRest) {
            if (child->enumerateByPath(rest, callback)) return true;
        } else if (callback(child)) {
            return true;
        }
    }
    return false;
}

// Setting or clearing the parent marks the transform dirty, since the node's placement depends on
// its parent.
void Node::setParent(Node* parent) {
    _parent = parent;
    markTransformDirty();
}

// The walk starts from the parent, so a node with no parent gives null even if it is a scene. A
// root that is not a Scene also gives null from the cast.
Scene* Node::getScene() const {
    if (!_parent) return nullptr;
    const Node* root = _parent;
    while (root->_parent) root = root->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    // A node without a parent is left as it is.
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (_children.empty()) return;
    // A child not in this list gives index -1, and nothing happens.
    ssize_t index = _children.getIndex(child);
    if (index != -1) detachChild(child, index, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

// Each child gets its exit calls, then cleanup, then loses its parent; the list is emptied only
// after the loop.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    for (Node* child : _children) {
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    _children.clear();
}

// index must be the child's current position, as removeChild gets it from getIndex. The exit
// calls, cleanup and parent reset come before the erase.
void Node::detachChild(Node* child, ssize_t index, bool doCleanup) {
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    child->setParent(nullptr);
    _children.erase(static_cast<size_t>(index));
}

// ---- User data and program state

void Node::setUserObject(Ref* userObject) {
    // Retaining the new object before releasing the old keeps a call with the object already held
    // from freeing it.
    if (userObject) userObject->retain();
    if (_userObject) _userObject->release();
    _userObject = userObject;
}

void Node::setGLProgramState(GLProgramState* state) {
    if (state == glProgramState) return;
    if (glProgramState) glProgramState->release();
    glProgramState = state;
    if (glProgramState) glProgramState->retain();
}

void Node::setGLProgram(GLProgram* program) {
    // If the current state already uses this program, nothing changes. Otherwise the shared state
    // is retained before the old one is released, and a null state leaves the node with none.
    if (glProgramState && glProgramState->getGLProgram() == program) return;
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgram(program);
    if (state) state->retain();
    if (glProgramState) glProgramState->release();
    glProgramState = state;
}

GLProgram* Node::getGLProgram() const {
    return glProgramState ? glProgramState->getGLProgram() : nullptr;
}

// ---- Lifecycle

void Node::onEnter() {
    // The callback runs first. A type-2 script engine may then take over the whole call, in which
    // case nothing below runs and the node is not marked running. Otherwise children enter first,
    // then this node resumes and is marked running, and a type-1 engine is told last.
    if (onEnterCallback) onEnterCallback();
    if (scriptType == 2 && ScriptEngineManager::sendNodeEventOrConsumeScriptCall(this, kNodeOnEnter)) return;
    transitionFinished = false;
    // A copy: an entering child may change the list of its parent.
    Vector<Node*> children = _children;
    for (Node* child : children) child->onEnter();
    resume();
    _running = true;
    if (scriptType == 1) ScriptEngineManager::sendNodeEvent(this, kNodeOnEnter);
}

void Node::onEnterTransitionDidFinish() {
    if (onEnterTransitionDidFinishCallback) onEnterTransitionDidFinishCallback();
    if (scriptType == 2 && ScriptEngineManager::sendNodeEventOrConsumeScriptCall(this, kNodeOnEnterTransitionDidFinish))
        return;
    transitionFinished = true;
    Vector<Node*> children = _children;
    for (Node* child : children) child->onEnterTransitionDidFinish();
    if (scriptType == 1) ScriptEngineManager::sendNodeEvent(this, kNodeOnEnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart() {
    if (onExitTransitionDidStartCallback) onExitTransitionDidStartCallback();
    if (scriptType == 2 && ScriptEngineManager::sendNodeEventOrConsumeScriptCall(this, kNodeOnExitTransitionDidStart))
        return;
    Vector<Node*> children = _children;
    for (Node* child : children) child->onExitTransitionDidStart();
    if (scriptType == 1) ScriptEngineManager::sendNodeEvent(this, kNodeOnExitTransitionDidStart);
}

void Node::onExit() {
    if (onExitCallback) onExitCallback();
    if (scriptType == 2 && ScriptEngineManager::sendNodeEventOrConsumeScriptCall(this, kNodeOnExit)) return;
    // Exit runs in the reverse order of enter: the node pauses and stops running before its
    // children exit.
    pause();
    _running = false;
    Vector<Node*> children = _children;
    for (Node* child : children) child->onExit();
    if (scriptType == 1) ScriptEngineManager::sendNodeEvent(this, kNodeOnExit);
}

void Node::cleanup() {
    // Actions and schedules are removed, not paused. A script engine of any type gets a cleanup
    // event before the children are cleaned up on a copy of the list.
    stopAllActions();
    unscheduleAll();
    if (scriptType != 0) {
        if (ScriptEngineProtocol* engine = scriptEngine()) {
            int action = kNodeOnCleanup;
            BasicScriptData data{this, &action};
            ScriptEvent event{kNodeEvent, &data};
            engine->sendEvent(&event);
        }
    }
    Vector<Node*> children = _children;
    for (Node* child : children) child->cleanup();
}

// ---- Services

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    // Listeners on the old dispatcher are removed before the switch and are not added to the new
    // one. The new dispatcher is retained before the old is released.
    if (dispatcher == eventDispatcher) return;
    if (eventDispatcher) eventDispatcher->removeEventListenersForTarget(this);
    if (dispatcher) dispatcher->retain();
    if (eventDispatcher) eventDispatcher->release();
    eventDispatcher = dispatcher;
}

// Follows setEventDispatcher: the old manager drops this node's actions first.
void Node::setActionManager(ActionManager* actionManager) {
    if (actionManager == _actionManager) return;
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
    if (actionManager) actionManager->retain();
    if (_actionManager) _actionManager->release();
    _actionManager = actionManager;
}

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == _scheduler) return;
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    if (scheduler) scheduler->retain();
    if (_scheduler) _scheduler->release();
    _scheduler = scheduler;
}

Action* Node::runAction(Action* action) {
    // With no action manager, the action is returned without being run. A node that is not running
    // adds it paused, and onEnter's resume starts it.
    if (!action || !_actionManager) return action;
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
}

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    if (_scheduler) _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate() {
    if (_scheduler) _scheduler->unscheduleUpdate(this);
    if (updateScriptHandler) {
        if (ScriptEngineProtocol* engine = scriptEngine()) engine->removeScriptHandler(updateScriptHandler);
        updateScriptHandler = 0;
    }
}

void Node::schedule(SEL_SCHEDULE selector, float interval) {
    // Repeats forever with no delay, while scheduleOnce below uses a repeat of 0 with a delay.
    // Both start paused on a node that is not running.
    if (_scheduler) _scheduler->schedule(selector, this, interval, Scheduler::REPEAT_FOREVER, 0.0f, !_running);
}

void Node::scheduleOnce(SEL_SCHEDULE selector, float delay) {
    if (_scheduler) _scheduler->schedule(selector, this, 0.0f, 0, delay, !_running);
}

void Node::unschedule(SEL_SCHEDULE selector) {
    if (!selector || !_scheduler) return;
    _scheduler->unschedule(selector, this);
}

void Node::unscheduleAll() {
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
}

bool Node::isScheduled(SEL_SCHEDULE selector) const {
    return _scheduler && _scheduler->isScheduled(selector, const_cast<Node*>(this));
}

// pause and resume act on all three services together; onExit and onEnter call them.
void Node::pause() {
    if (_scheduler) _scheduler->pauseTarget(this);
    if (_actionManager) _actionManager->pauseTarget(this);
    if (eventDispatcher) eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::resume() {
    if (_scheduler) _scheduler->resumeTarget(this);
    if (_actionManager) _actionManager->resumeTarget(this);
    if (eventDispatcher) eventDispatcher->resumeEventListenersForTarget(this);
}

void Node::update(float delta) {
    // The handler id and delta travel in a local struct that lives only for the sendEvent call.
    if (updateScriptHandler) {
        if (ScriptEngineProtocol* engine = scriptEngine()) {
            struct {
                int handler;
                float dt;
            } data{updateScriptHandler, delta};
            ScriptEvent event{kScheduleEvent, &data};
            engine->sendEvent(&event);
        }
    }
    if (componentContainer && !componentContainer->isEmpty()) componentContainer->visit(delta);
}

// ---- Components

bool Node::addComponent(Component* component) {
    // The container is made on the first add. The destructor removes its components and then
    // deletes it.
    if (!componentContainer) componentContainer = new ComponentContainer(this);
    return componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name) {
    return componentContainer ? componentContainer->remove(name) : false;
}

bool Node::removeComponent(Component* component) {
    return componentContainer ? componentContainer->remove(component) : false;
}

void Node::removeAllComponents() {
    if (componentContainer) componentContainer->removeAll();
}

Component* Node::getComponent(const std::string& name) {
    return componentContainer ? componentContainer->get(name) : nullptr;
}

}  // namespace ge
