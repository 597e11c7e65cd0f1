/*
 * Routes events to listeners that are registered either at a fixed priority or bound to a scene
 * node, with one EventListenerVector per listener id in _listenerMap. A dispatch looks up the
 * event's id and sorts that id's lists if they are marked dirty: fixed listeners by number, node
 * listeners by an order taken from a walk of the running scene. It then calls negative fixed
 * listeners, then node listeners, then positive fixed listeners, until one stops the event. While
 * any dispatch runs (_inDispatch > 0), additions are queued and removals only unregister; the
 * outermost dispatch then purges unregistered listeners and adds the queued ones. The dispatcher
 * retains each listener it accepts and releases it when the listener leaves its list or the queue.
 */
#include "events/EventDispatcher.h"

#include "events/EventCustom.h"
#include "events/EventListenerAcceleration.h"
#include "events/EventListenerCustom.h"
#include "events/EventListenerKeyboard.h"
#include "events/EventListenerTouchAllAtOnce.h"
#include "events/EventListenerTouchOneByOne.h"
#include "events/EventTouch.h"
#include "foundation/Vector.h"

#include <algorithm>

namespace ge {

namespace {

// Empty until the scene graph installs itself; nodes exist only once it has.
EventDispatcher::SceneGraph sceneGraph = {};

// Fixed ids that getListenerID gives to mouse, focus and controller events; listeners for those
// events are found only if they report the same strings.
const char* const kFocusListenerID = "__ge_focus_event";
const char* const kControllerListenerID = "__ge_controller";
const char* const kMouseListenerID = "__ge_mouse";

// Marks an id as walked for the lifetime of one delivery.
class WalkGuard {
  public:
    // Counts instead of flagging: a listener that dispatches an event of the same id starts a
    // nested walk, and the id must stay marked until the outermost walk ends.
    WalkGuard(std::unordered_map<EventListener::ListenerID, int>& walking, const EventListener::ListenerID& id)
        : _walking(walking), _id(id) {
        ++_walking[_id];
    }
    ~WalkGuard() {
        auto found = _walking.find(_id);
        // The id is erased once its count reaches zero, so _walkingIDs.count tells
        // sortEventListeners whether any walk of that id is still live.
        if (found != _walking.end() && --found->second <= 0) _walking.erase(found);
    }

  private:
    std::unordered_map<EventListener::ListenerID, int>& _walking;
    EventListener::ListenerID _id;
};

// Raises _inDispatch for one dispatchEvent call and lowers it on every return path, including the
// early touch return; nested dispatches stack, so the outermost call sees 1.
class DepthGuard {
  public:
    explicit DepthGuard(int& depth) : _depth(depth) { ++_depth; }
    ~DepthGuard() { --_depth; }

  private:
    int& _depth;
};

}  // namespace

// Maps a non-touch event to its _listenerMap key. Touch events go to dispatchTouchEvent before
// this is reached, and updateListeners uses the two touch ids for them, so the empty id is left
// for TOUCH and any type not listed.
EventListener::ListenerID getListenerID(Event* event) {
    switch (event->getType()) {
        case Event::Type::KEYBOARD:
            return EventListenerKeyboard::LISTENER_ID;
        case Event::Type::ACCELERATION:
            return EventListenerAcceleration::LISTENER_ID;
        case Event::Type::MOUSE:
            return kMouseListenerID;
        case Event::Type::FOCUS:
            return kFocusListenerID;
        case Event::Type::GAME_CONTROLLER:
            return kControllerListenerID;
        case Event::Type::CUSTOM:
            // A custom event's id is its name, so listeners filed under "x" hear only events named
            // exactly "x".
            return static_cast<EventCustom*>(event)->getEventName();
        default:
            return "";
    }
}

// ---- EventListenerVector

EventDispatcher::EventListenerVector::EventListenerVector() = default;

// Frees only the two vectors; the references to the listeners in them are dropped by the
// dispatcher's removal and purge paths, not here.
EventDispatcher::EventListenerVector::~EventListenerVector() {
    delete _sceneGraphListeners;
    delete _fixedListeners;
}

// Sum of both bands; a band that was never allocated counts as zero.
size_t EventDispatcher::EventListenerVector::size() const {
    size_t count = 0;
    if (_sceneGraphListeners) count += _sceneGraphListeners->size();
    if (_fixedListeners) count += _fixedListeners->size();
    return count;
}

// Also true when a band's vector exists but holds nothing; the dispatcher uses this to decide when
// to delete the whole entry.
bool EventDispatcher::EventListenerVector::empty() const {
    return (!_sceneGraphListeners || _sceneGraphListeners->empty()) && (!_fixedListeners || _fixedListeners->empty());
}

void EventDispatcher::EventListenerVector::push_back(EventListener* listener) {
    // Fixed priority 0 marks a node-bound listener (addEventListenerWithSceneGraphPriority sets
    // it), so such a listener goes to the scene-graph band; any other value, negative or positive,
    // goes to the fixed band.
    if (listener->getFixedPriority() == 0) {
        if (!_sceneGraphListeners) {
            // Each band is allocated on first use and reserves room for 100 listeners.
            _sceneGraphListeners = new std::vector<EventListener*>();
            _sceneGraphListeners->reserve(100);
        }
        _sceneGraphListeners->push_back(listener);
    } else {
        if (!_fixedListeners) {
            _fixedListeners = new std::vector<EventListener*>();
            _fixedListeners->reserve(100);
        }
        _fixedListeners->push_back(listener);
    }
}

void EventDispatcher::EventListenerVector::clearSceneGraphListeners() {
    // Deleting and nulling the pointer makes size, empty and push_back treat the band as never
    // allocated.
    delete _sceneGraphListeners;
    _sceneGraphListeners = nullptr;
}

void EventDispatcher::EventListenerVector::clearFixedListeners() {
    delete _fixedListeners;
    _fixedListeners = nullptr;
}

void EventDispatcher::EventListenerVector::clear() {
    clearSceneGraphListeners();
    clearFixedListeners();
}

// ---- Construction

EventDispatcher::EventDispatcher() {
    // Additions made during a dispatch wait here; updateListeners reserves the room again after
    // each flush.
    _toAddedListeners.reserve(50);
    // Custom ids that removeAllEventListeners skips, so listeners for these engine notifications
    // survive a general clear.
    _internalCustomListenerIDs.insert("event_come_to_foreground");
    _internalCustomListenerIDs.insert("event_come_to_background");
    _internalCustomListenerIDs.insert("event_renderer_recreated");
    // Each of the five hash maps rehashes once its entry count passes its bucket count.
    _listenerMap.max_load_factor(1.0f);
    _priorityDirtyFlagMap.max_load_factor(1.0f);
    _nodeListenersMap.max_load_factor(1.0f);
    _nodePriorityMap.max_load_factor(1.0f);
    _globalZOrderNodeMap.max_load_factor(1.0f);
}

EventDispatcher::~EventDispatcher() {
    // With no internal ids left, removing everything really removes everything.
    _internalCustomListenerIDs.clear();
    removeAllEventListeners();
    // Frees any vectors the sweep left in either map; the listeners in them are not released here.
    for (auto& entry : _listenerMap) delete entry.second;
    for (auto& entry : _nodeListenersMap) delete entry.second;
    // Queued listeners were retained by addEventListener, so each one gives that reference back.
    for (EventListener* listener : _toAddedListeners) listener->release();
}

void EventDispatcher::releaseListener(EventListener* listener) {
    if (listener) listener->release();
}

// The scene graph lives in a file-wide variable, so every dispatcher shares the one that was
// installed last.
void EventDispatcher::setSceneGraph(const SceneGraph& installed) {
    sceneGraph = installed;
}

// ---- Node bookkeeping

void EventDispatcher::visitTarget(Node* node, bool isRootNode) {
    // Sorting first makes index order the children's sorted order. The node itself is recorded
    // between its children with negative local z-order and the rest.
    sceneGraph.sortChildren(node);
    const auto& children = sceneGraph.children(node);
    size_t count = children.size();
    size_t i = 0;
    for (; i < count; ++i) {
        Node* child = children.at(i);
        // Because the children are sorted, the first non-negative local z-order ends the negative
        // run.
        if (sceneGraph.localZOrder(child) >= 0) break;
        visitTarget(child, false);
    }
    if (_nodeListenersMap.find(node) != _nodeListenersMap.end()) {
        // Only nodes that have listeners are recorded, bucketed by global z-order; inside a bucket
        // the visit order is kept.
        _globalZOrderNodeMap[sceneGraph.globalZOrder(node)].push_back(node);
    }
    for (; i < count; ++i) visitTarget(children.at(i), false);

    // Only the outer call numbers nodes: buckets in ascending global z-order, and visit order
    // inside each, get rising indices. Example: A then B visited with global z 0 and C with -1
    // give C=1, A=2, B=3.
    if (isRootNode) {
        std::vector<float> globalZOrders;
        globalZOrders.reserve(_globalZOrderNodeMap.size());
        for (const auto& entry : _globalZOrderNodeMap) globalZOrders.push_back(entry.first);
        std::sort(globalZOrders.begin(), globalZOrders.end());
        for (float z : globalZOrders) {
            // Pre-increment from the 0 set by the sorting caller, so the first node gets 1 and 0
            // is left for nodes the walk never reached.
            for (Node* n : _globalZOrderNodeMap[z]) _nodePriorityMap[n] = ++_nodePriorityIndex;
        }
        _globalZOrderNodeMap.clear();
    }
}

// The node's vector is created with its first listener; the dispatcher owns it and deletes it when
// the last listener leaves or in the destructor.
void EventDispatcher::associateNodeAndEventListener(Node* node, EventListener* listener) {
    std::vector<EventListener*>* listeners = nullptr;
    auto found = _nodeListenersMap.find(node);
    if (found != _nodeListenersMap.end()) {
        listeners = found->second;
    } else {
        listeners = new std::vector<EventListener*>();
        _nodeListenersMap.emplace(node, listeners);
    }
    listeners->push_back(listener);
}

void EventDispatcher::dissociateNodeAndEventListener(Node* node, EventListener* listener) {
    auto found = _nodeListenersMap.find(node);
    if (found == _nodeListenersMap.end()) return;
    std::vector<EventListener*>* listeners = found->second;
    auto at = std::find(listeners->begin(), listeners->end(), listener);
    if (at != listeners->end()) listeners->erase(at);
    // An empty entry is dropped at once, so a node present in _nodeListenersMap has at least one
    // listener; visitTarget and setDirtyForNode use presence as that test.
    if (listeners->empty()) {
        _nodeListenersMap.erase(found);
        delete listeners;
    }
}

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        // Paused listeners stay in their lists; dispatchEventToListeners skips them.
        for (EventListener* listener : *found->second) listener->setPaused(true);
    }
    // Queued listeners bound to the node are paused as well, so they are already paused when the
    // queue is flushed.
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) listener->setPaused(true);
    }
    if (recursive) {
        for (Node* child : sceneGraph.children(target)) pauseEventListenersForTarget(child, true);
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        for (EventListener* listener : *found->second) listener->setPaused(false);
    }
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) listener->setPaused(false);
    }
    // Marks the node and every descendant that has listeners, so the next dispatch re-sorts the
    // scene-graph band of their ids.
    setDirtyForNode(target);
    if (recursive) {
        for (Node* child : sceneGraph.children(target)) resumeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    // Drops the node's priority and pending dirty mark, so later sorts and dirty passes no longer
    // see it.
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(target);

    auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        // A copy: each removal edits the node's entry.
        std::vector<EventListener*> listeners = *found->second;
        // removeEventListener unregisters and unbinds each listener and, outside a dispatch,
        // erases and releases it.
        for (EventListener* listener : listeners) removeEventListener(listener);
    }

    for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();) {
        EventListener* listener = *it;
        // Queued listeners are in no list yet, so they are unbound, unregistered and released
        // directly.
        if (listener->getAssociatedNode() == target) {
            listener->setAssociatedNode(nullptr);
            listener->setRegistered(false);
            it = _toAddedListeners.erase(it);
            listener->release();
        } else {
            ++it;
        }
    }

    if (recursive) {
        // A copy of the list: a release above may have changed the tree.
        const Vector<Node*>& current = sceneGraph.children(target);
        std::vector<Node*> children(current.begin(), current.end());
        for (Node* child : children) removeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::setDirtyForNode(Node* node) {
    if (_nodeListenersMap.find(node) != _nodeListenersMap.end()) _dirtyNodes.insert(node);
    for (Node* child : sceneGraph.children(node)) setDirtyForNode(child);
}

// Runs at the start of every dispatch. Each marked node's listeners set SCENE_GRAPH_PRIORITY on
// their ids, and then the marks are dropped; nodes whose listeners are all gone are skipped.
void EventDispatcher::updateDirtyFlagForSceneGraph() {
    for (Node* node : _dirtyNodes) {
        auto found = _nodeListenersMap.find(node);
        if (found == _nodeListenersMap.end()) continue;
        for (EventListener* listener : *found->second) {
            setDirty(listener->getListenerID(), DirtyFlag::SCENE_GRAPH_PRIORITY);
        }
    }
    _dirtyNodes.clear();
}

// ---- Registering

void EventDispatcher::addEventListener(EventListener* listener) {
    // During a dispatch the lists are walked by position, so the listener waits in the queue until
    // the outermost dispatch flushes it in updateListeners.
    if (_inDispatch == 0) {
        forceAddEventListener(listener);
    } else {
        _toAddedListeners.push_back(listener);
    }
    // The dispatcher's own reference is taken in both cases; it is released when the listener is
    // erased, purged or dropped from the queue.
    listener->retain();
}

// Files the listener under its id at once and creates the entry on first use; it takes no
// reference, because addEventListener already took it, possibly when the listener was queued.
void EventDispatcher::forceAddEventListener(EventListener* listener) {
    EventListener::ListenerID id = listener->getListenerID();
    EventListenerVector* listeners = nullptr;
    auto found = _listenerMap.find(id);
    if (found == _listenerMap.end()) {
        listeners = new EventListenerVector();
        _listenerMap.emplace(id, listeners);
    } else {
        listeners = found->second;
    }
    listeners->push_back(listener);

    // Node-bound listeners are also filed under their node; if that node is running,
    // resumeEventListenersForTarget unpauses its listeners and marks its subtree dirty.
    if (listener->getFixedPriority() == 0) {
        setDirty(id, DirtyFlag::SCENE_GRAPH_PRIORITY);
        Node* node = listener->getAssociatedNode();
        associateNodeAndEventListener(node, listener);
        if (sceneGraph.isRunning(node)) resumeEventListenersForTarget(node);
    } else {
        setDirty(id, DirtyFlag::FIXED_PRIORITY);
    }
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // Returns without effect when checkAvailable refuses the listener; otherwise the listener is
    // bound to the node with priority 0, which is what places it in the scene-graph band.
    if (!listener || !node || !listener->checkAvailable()) return;
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    addEventListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    // Priority 0 is the scene-graph band, which needs a node.
    if (!listener || fixedPriority == 0 || !listener->checkAvailable()) return;
    // A fixed listener belongs to no node and starts unpaused; pause and resume reach listeners
    // only through a node.
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    listener->setPaused(false);
    addEventListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    if (!listener) return nullptr;
    // Priority 1 puts it in the fixed band after every scene-graph listener; null is returned only
    // when create fails.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

// Flags accumulate by OR until sortEventListeners clears them. Example: a fixed add and then a
// node add leave both bits set, and both bands are sorted once.
void EventDispatcher::setDirty(const EventListener::ListenerID& listenerID, DirtyFlag flag) {
    auto found = _priorityDirtyFlagMap.find(listenerID);
    if (found == _priorityDirtyFlagMap.end()) {
        _priorityDirtyFlagMap.emplace(listenerID, flag);
    } else {
        found->second = static_cast<DirtyFlag>(static_cast<int>(found->second) | static_cast<int>(flag));
    }
}

// Null when the id has no entry; an entry can still exist with both bands empty until the next
// purge.
EventDispatcher::EventListenerVector* EventDispatcher::getListeners(const EventListener::ListenerID& listenerID) const {
    auto found = _listenerMap.find(listenerID);
    return found == _listenerMap.end() ? nullptr : found->second;
}

// ---- Removing

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) return;
    bool isFound = false;

    // The extra retain keeps the listener alive through unbinding and erasure until the final
    // release below. Outside a dispatch the entry is erased and the list's reference is released;
    // during one it stays in place, unregistered, for updateListeners to purge, so positions under
    // a live walk stay valid.
    auto removeFrom = [&](std::vector<EventListener*>* listeners) {
        if (!listeners) return;
        auto at = std::find(listeners->begin(), listeners->end(), listener);
        if (at == listeners->end()) return;
        listener->retain();
        listener->setRegistered(false);
        if (Node* node = listener->getAssociatedNode()) {
            dissociateNodeAndEventListener(node, listener);
            listener->setAssociatedNode(nullptr);
        }
        if (_inDispatch == 0) {
            listeners->erase(at);
            listener->release();
        }
        isFound = true;
    };

    // Ids are checked one by one, scene-graph band before fixed band. The first match marks that
    // band dirty and ends the search. Outside a dispatch, any entry found empty on the way, the
    // matched one included, is deleted.
    for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
        EventListenerVector* listeners = it->second;
        removeFrom(listeners->getSceneGraphPriorityListeners());
        if (isFound) {
            setDirty(listener->getListenerID(), DirtyFlag::SCENE_GRAPH_PRIORITY);
        } else {
            removeFrom(listeners->getFixedPriorityListeners());
            if (isFound) setDirty(listener->getListenerID(), DirtyFlag::FIXED_PRIORITY);
        }
        if (listeners->empty() && _inDispatch == 0) {
            _priorityDirtyFlagMap.erase(it->first);
            delete listeners;
            it = _listenerMap.erase(it);
        } else {
            ++it;
        }
        if (isFound) {
            // Gives back the retain taken in removeFrom; outside a dispatch this may be the last
            // reference.
            listener->release();
            return;
        }
    }

    // A listener that is only queued is unregistered and released here.
    for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end(); ++it) {
        if (*it == listener) {
            listener->setRegistered(false);
            _toAddedListeners.erase(it);
            listener->release();
            return;
        }
    }
}

// Outside a dispatch every listener of the id is erased and released and the entry is deleted;
// during one they are only unregistered and unbound, and updateListeners purges them later. Queued
// listeners with this id are dropped either way.
void EventDispatcher::removeEventListenersForListenerID(const EventListener::ListenerID& listenerID) {
    auto found = _listenerMap.find(listenerID);
    if (found != _listenerMap.end()) {
        EventListenerVector* listeners = found->second;
        auto removeAll = [this](std::vector<EventListener*>* vector) {
            if (!vector) return;
            for (auto it = vector->begin(); it != vector->end();) {
                EventListener* listener = *it;
                listener->setRegistered(false);
                if (Node* node = listener->getAssociatedNode()) {
                    dissociateNodeAndEventListener(node, listener);
                    listener->setAssociatedNode(nullptr);
                }
                if (_inDispatch == 0) {
                    it = vector->erase(it);
                    listener->release();
                } else {
                    ++it;
                }
            }
        };
        removeAll(listeners->getSceneGraphPriorityListeners());
        removeAll(listeners->getFixedPriorityListeners());
        // The dirty flag is dropped even during a dispatch, so the leftover unregistered entries
        // are not sorted.
        _priorityDirtyFlagMap.erase(listenerID);
        if (_inDispatch == 0) {
            listeners->clear();
            delete listeners;
            _listenerMap.erase(found);
        }
    }

    for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();) {
        EventListener* listener = *it;
        if (listener->getListenerID() == listenerID) {
            listener->setRegistered(false);
            it = _toAddedListeners.erase(it);
            listener->release();
        } else {
            ++it;
        }
    }
}

// Custom listeners are filed under the event name, so this removes by id, internal names included.
void EventDispatcher::removeCustomEventListeners(const std::string& customEventName) {
    removeEventListenersForListenerID(customEventName);
}

void EventDispatcher::removeAllEventListeners() {
    // cleanMap stays true only when no internal id has an entry; the internal ids keep their
    // listeners.
    bool cleanMap = true;
    std::vector<EventListener::ListenerID> types;
    types.reserve(_listenerMap.size());
    for (const auto& entry : _listenerMap) {
        if (_internalCustomListenerIDs.count(entry.first)) {
            cleanMap = false;
        } else {
            types.push_back(entry.first);
        }
    }
    for (const auto& id : types) removeEventListenersForListenerID(id);
    // During a dispatch the emptied entries stay for updateListeners to delete.
    if (_inDispatch == 0 && cleanMap) _listenerMap.clear();
}

// ---- Sorting

void EventDispatcher::sortEventListeners(const EventListener::ListenerID& listenerID) {
    auto found = _priorityDirtyFlagMap.find(listenerID);
    // Nothing to do without a set flag.
    if (found == _priorityDirtyFlagMap.end() || found->second == DirtyFlag::NONE) return;
    // A dispatch further out is walking these lists by position; re-sorting them now would
    // skip or repeat listeners there. The flag stays set, so a later dispatch sorts.
    if (_walkingIDs.count(listenerID)) return;

    // Read and cleared before sorting; the scene-graph branch may set the flag again.
    int flag = static_cast<int>(found->second);
    found->second = DirtyFlag::NONE;

    // Example: FIXED_PRIORITY|SCENE_GRAPH_PRIORITY sorts both bands in this one call.
    if (flag & static_cast<int>(DirtyFlag::FIXED_PRIORITY)) sortEventListenersOfFixedPriority(listenerID);

    if (flag & static_cast<int>(DirtyFlag::SCENE_GRAPH_PRIORITY)) {
        Node* rootNode = sceneGraph.runningScene();
        if (rootNode) {
            sortEventListenersOfSceneGraphPriority(listenerID, rootNode);
        } else {
            // Without a running scene there is no drawing order yet: try again later.
            _priorityDirtyFlagMap[listenerID] = DirtyFlag::SCENE_GRAPH_PRIORITY;
        }
    }
}

void EventDispatcher::sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID,
                                                             Node* rootNode) {
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners) return;
    std::vector<EventListener*>* sceneGraphListeners = listeners->getSceneGraphPriorityListeners();
    if (!sceneGraphListeners) return;

    // Priorities are rebuilt from scratch on each sort by walking the whole running scene.
    _nodePriorityIndex = 0;
    _nodePriorityMap.clear();
    visitTarget(rootNode, true);

    std::sort(sceneGraphListeners->begin(), sceneGraphListeners->end(),
              [this](const EventListener* a, const EventListener* b) {
                  // Higher index first, so the node numbered last by visitTarget hears the event
                  // first; operator[] gives 0 to a node the walk did not reach, which puts its
                  // listeners after all others.
                  return _nodePriorityMap[a->getAssociatedNode()] > _nodePriorityMap[b->getAssociatedNode()];
              });
}

void EventDispatcher::sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID) {
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners) return;
    std::vector<EventListener*>* fixedListeners = listeners->getFixedPriorityListeners();
    if (!fixedListeners) return;
    // Ascending, so the most negative priority comes first; std::sort keeps no order among equal
    // priorities.
    std::sort(fixedListeners->begin(), fixedListeners->end(), [](const EventListener* a, const EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    // gt0Index counts the negative priorities, which are heard before the scene-graph band.
    // Example: priorities [-5, -1, 2, 10] give 2.
    ssize_t index = 0;
    for (EventListener* listener : *fixedListeners) {
        if (listener->getFixedPriority() >= 0) break;
        ++index;
    }
    listeners->setGt0Index(index);
}

// ---- Dispatching

void EventDispatcher::dispatchEventToListeners(EventListenerVector* listeners,
                                               const std::function<bool(EventListener*)>& onEvent) {
    // Walks three phases in order: fixed listeners before gt0Index, the whole scene-graph band,
    // then the remaining fixed listeners. When onEvent returns true, the whole walk ends.
    std::vector<EventListener*>* fixedListeners = listeners->getFixedPriorityListeners();
    std::vector<EventListener*>* sceneGraphListeners = listeners->getSceneGraphPriorityListeners();

    // A listener is called only when it is enabled, not paused and still registered, so one
    // removed earlier in this dispatch is skipped even though it is still in the list.
    auto qualifies = [](EventListener* l) { return l->isEnabled() && !l->isPaused() && l->isRegistered(); };

    ssize_t i = 0;
    // i carries over into the third loop, so fixed listeners from gt0Index on are visited only
    // there; with gt0Index 0 every fixed listener comes after the scene-graph band.
    if (fixedListeners && !fixedListeners->empty() && listeners->getGt0Index() > 0) {
        for (; i < listeners->getGt0Index(); ++i) {
            EventListener* l = fixedListeners->at(i);
            if (qualifies(l) && onEvent(l)) return;
        }
    }
    if (sceneGraphListeners) {
        for (size_t j = 0; j < sceneGraphListeners->size(); ++j) {
            EventListener* l = sceneGraphListeners->at(j);
            if (qualifies(l) && onEvent(l)) return;
        }
    }
    if (fixedListeners) {
        ssize_t size = static_cast<ssize_t>(fixedListeners->size());
        for (; i < size; ++i) {
            EventListener* l = fixedListeners->at(i);
            if (qualifies(l) && onEvent(l)) return;
        }
    }
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!_isEnabled || !event) return;
    // Turns node dirty marks into per-id flags before sorting; this runs before the depth rises.
    updateDirtyFlagForSceneGraph();
    DepthGuard depth(_inDispatch);

    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(event);
        return;
    }

    EventListener::ListenerID listenerID = getListenerID(event);
    // Sorts only when the id is dirty and no outer walk of it is live.
    sortEventListeners(listenerID);
    auto found = _listenerMap.find(listenerID);
    if (found != _listenerMap.end()) {
        // Marks the id as walked so a nested dispatch of the same id does not re-sort the lists
        // under this loop.
        WalkGuard walking(_walkingIDs, listenerID);
        dispatchEventToListeners(found->second, [event](EventListener* listener) {
            event->setCurrentTarget(listener->getAssociatedNode());
            // A listener without a callback is skipped, but the stop check still runs after it.
            if (const auto& onEvent = listener->getOnEvent()) onEvent(event);
            return event->isStopped();
        });
    }
    // Only the outermost dispatch purges and flushes; inside a nested one, updateListeners returns
    // early.
    updateListeners(event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData) {
    // The event lives on the stack for this one call; the user data is handed on as a raw pointer.
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchTouchEvent(Event* event) {
    const std::string& oneByOneID = EventListenerTouchOneByOne::LISTENER_ID;
    const std::string& allAtOnceID = EventListenerTouchAllAtOnce::LISTENER_ID;
    sortEventListeners(oneByOneID);
    sortEventListeners(allAtOnceID);

    EventListenerVector* oneByOneListeners = getListeners(oneByOneID);
    EventListenerVector* allAtOnceListeners = getListeners(allAtOnceID);
    // With neither touch listener kind registered, the event is dropped before the purge and flush
    // in updateListeners.
    if (!oneByOneListeners && !allAtOnceListeners) return;

    WalkGuard walkingOne(_walkingIDs, oneByOneID);
    WalkGuard walkingAll(_walkingIDs, allAtOnceID);

    auto* touchEvent = static_cast<EventTouch*>(event);
    // The touch set for all-at-once listeners is edited only when both kinds exist; swallowed
    // touches are then removed from it.
    bool isNeedsMutableSet = oneByOneListeners && allAtOnceListeners;
    // originalTouches is a copy, so this loop is unaffected by edits to mutableTouches.
    const std::vector<Touch*> originalTouches = touchEvent->getTouches();
    std::vector<Touch*> mutableTouches(originalTouches);

    if (oneByOneListeners) {
        // mutableTouchesIter stays on the current touch's place in mutableTouches: erasing a
        // swallowed touch moves it to the next one, and otherwise it advances after the walk.
        // Example: [t1, t2, t3] with t2 swallowed leaves [t1, t3] for all-at-once listeners.
        auto mutableTouchesIter = mutableTouches.begin();
        for (Touch* touch : originalTouches) {
            bool isSwallowed = false;
            auto onTouchEvent = [&](EventListener* l) {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
                if (!listener->isRegistered()) return false;
                // Touch callbacks see the bound node as current target, which is null for fixed
                // listeners.
                event->setCurrentTarget(listener->getAssociatedNode());

                bool isClaimed = false;
                std::vector<Touch*>& claimed = listener->getClaimedTouches();
                EventTouch::EventCode code = touchEvent->getEventCode();
                // BEGAN asks onTouchBegan; a true result claims the touch for this listener unless
                // the callback unregistered it.
                if (code == EventTouch::EventCode::BEGAN) {
                    if (listener->onTouchBegan) {
                        isClaimed = listener->onTouchBegan(touch, event);
                        if (isClaimed && listener->isRegistered()) claimed.push_back(touch);
                    }
                } else if (!claimed.empty() && std::find(claimed.begin(), claimed.end(), touch) != claimed.end()) {
                    isClaimed = true;
                    switch (code) {
                        case EventTouch::EventCode::MOVED:
                            if (listener->onTouchMoved) listener->onTouchMoved(touch, event);
                            break;
                        case EventTouch::EventCode::ENDED:
                            if (listener->onTouchEnded) listener->onTouchEnded(touch, event);
                            break;
                        case EventTouch::EventCode::CANCELLED:
                            if (listener->onTouchCancelled) listener->onTouchCancelled(touch, event);
                            break;
                        default:
                            break;
                    }
                    // ENDED and CANCELLED drop the claim, so the claimed list does not keep a
                    // finished touch.
                    if ((code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) &&
                        listener->isRegistered()) {
                        auto at = std::find(claimed.begin(), claimed.end(), touch);
                        if (at != claimed.end()) claimed.erase(at);
                    }
                }

                // A stop ends everything: the purge and flush run here, the walk ends, and the
                // touch loop returns before any all-at-once listener is called.
                if (event->isStopped()) {
                    updateListeners(event);
                    return true;
                }
                // A swallowing listener that claimed the touch ends that touch's walk, so
                // listeners after it do not see it; the touch leaves the all-at-once set only when
                // that set is in use.
                if (isClaimed && listener->isRegistered() && listener->isSwallowTouches()) {
                    if (isNeedsMutableSet && mutableTouchesIter != mutableTouches.end()) {
                        mutableTouchesIter = mutableTouches.erase(mutableTouchesIter);
                        isSwallowed = true;
                    }
                    return true;
                }
                return false;
            };
            dispatchEventToListeners(oneByOneListeners, onTouchEvent);
            if (event->isStopped()) return;
            if (!isSwallowed && mutableTouchesIter != mutableTouches.end()) ++mutableTouchesIter;
        }
    }

    // All-at-once listeners get the touches that no one-by-one listener swallowed, as one list; if
    // none are left, they are not called.
    if (allAtOnceListeners && !mutableTouches.empty()) {
        auto onTouchesEvent = [&](EventListener* l) {
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(l);
            if (!listener->isRegistered()) return false;
            event->setCurrentTarget(listener->getAssociatedNode());
            switch (touchEvent->getEventCode()) {
                case EventTouch::EventCode::BEGAN:
                    if (listener->onTouchesBegan) listener->onTouchesBegan(mutableTouches, event);
                    break;
                case EventTouch::EventCode::MOVED:
                    if (listener->onTouchesMoved) listener->onTouchesMoved(mutableTouches, event);
                    break;
                case EventTouch::EventCode::ENDED:
                    if (listener->onTouchesEnded) listener->onTouchesEnded(mutableTouches, event);
                    break;
                case EventTouch::EventCode::CANCELLED:
                    if (listener->onTouchesCancelled) listener->onTouchesCancelled(mutableTouches, event);
                    break;
                default:
                    break;
            }
            if (event->isStopped()) {
                updateListeners(event);
                return true;
            }
            return false;
        };
        dispatchEventToListeners(allAtOnceListeners, onTouchesEvent);
        if (event->isStopped()) return;
    }

    // Purge and flush when no listener stopped the event; the stopped paths already ran them
    // inside their callback.
    updateListeners(event);
}

void EventDispatcher::updateListeners(Event* event) {
    // _inDispatch 1 means the outermost dispatch; deeper calls leave the lists alone because outer
    // walks still index them.
    if (_inDispatch > 1) return;

    // Erases unregistered listeners of one id, giving back the dispatcher's reference, and frees
    // any band left empty; other ids keep their unregistered entries until one of their own events
    // is dispatched.
    auto onUpdateListeners = [this](const EventListener::ListenerID& listenerID) {
        auto found = _listenerMap.find(listenerID);
        if (found == _listenerMap.end()) return;
        EventListenerVector* listeners = found->second;
        auto purge = [](std::vector<EventListener*>* vector) {
            if (!vector) return;
            for (auto it = vector->begin(); it != vector->end();) {
                EventListener* listener = *it;
                if (!listener->isRegistered()) {
                    it = vector->erase(it);
                    listener->release();
                } else {
                    ++it;
                }
            }
        };
        purge(listeners->getSceneGraphPriorityListeners());
        purge(listeners->getFixedPriorityListeners());
        if (listeners->getSceneGraphPriorityListeners() && listeners->getSceneGraphPriorityListeners()->empty()) {
            listeners->clearSceneGraphListeners();
        }
        if (listeners->getFixedPriorityListeners() && listeners->getFixedPriorityListeners()->empty()) {
            listeners->clearFixedListeners();
        }
    };

    if (event->getType() == Event::Type::TOUCH) {
        onUpdateListeners(EventListenerTouchOneByOne::LISTENER_ID);
        onUpdateListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    } else {
        onUpdateListeners(getListenerID(event));
    }

    // Then every empty entry, whether this event touched its id or not, is deleted along with its
    // dirty flag.
    for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
        if (it->second->empty()) {
            _priorityDirtyFlagMap.erase(it->first);
            delete it->second;
            it = _listenerMap.erase(it);
        } else {
            ++it;
        }
    }

    if (!_toAddedListeners.empty()) {
        // Additions may add again from a resume; take the list first.
        std::vector<EventListener*> toAdd;
        toAdd.swap(_toAddedListeners);
        // forceAddEventListener runs while _inDispatch is still 1, but it writes the lists
        // directly instead of queueing.
        for (EventListener* listener : toAdd) forceAddEventListener(listener);
        // The swap left an empty vector behind, so the room is reserved again.
        _toAddedListeners.reserve(50);
    }
}

}  // namespace ge
