#pragma once

#include "events/EventListener.h"
#include "foundation/Ref.h"

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class Event;
class EventCustom;
class EventListenerCustom;
class Node;
template <class T>
class Vector;

// Delivers events to listeners, in three bands: fixed priority below zero, then
// listeners bound to nodes (the node drawn on top first), then fixed priority above
// zero. Listeners may be added and removed from inside a callback: such changes wait
// until the outermost dispatch ends. Main thread only.
class EventDispatcher : public Ref {
  public:
    EventDispatcher();
    ~EventDispatcher() override;

    // What the dispatcher needs of the scene graph, which sits above it: the tree of
    // nodes that scene-graph-priority listeners are bound to, the running scene as
    // its root, and each node's drawing order. The scene graph installs these.
    struct SceneGraph {
        Node* (*runningScene)();
        const Vector<Node*>& (*children)(Node* node);
        // Puts the node's children in drawing order.
        void (*sortChildren)(Node* node);
        int (*localZOrder)(const Node* node);
        float (*globalZOrder)(const Node* node);
        bool (*isRunning)(const Node* node);
    };
    static void setSceneGraph(const SceneGraph& sceneGraph);

    // Binds the listener to the node; it hears events while the node is in the running tree.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // A listener not bound to any node; priority must not be 0 (lower is called earlier).
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeEventListenersForListenerID(const EventListener::ListenerID& listenerID);
    void removeCustomEventListeners(const std::string& customEventName);
    // Keeps the listeners of the engine's internal notifications.
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    // The node's place in the drawing order changed.
    void setDirtyForNode(Node* node);

    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

    // The listeners of one id, split by kind of priority.
    class EventListenerVector {
      public:
        EventListenerVector();
        ~EventListenerVector();
        size_t size() const;
        bool empty() const;
        void push_back(EventListener* listener);
        void clearSceneGraphListeners();
        void clearFixedListeners();
        void clear();

        std::vector<EventListener*>* getFixedPriorityListeners() const { return _fixedListeners; }
        std::vector<EventListener*>* getSceneGraphPriorityListeners() const { return _sceneGraphListeners; }
        ssize_t getGt0Index() const { return _gt0Index; }
        void setGt0Index(ssize_t index) { _gt0Index = index; }

      private:
        std::vector<EventListener*>* _fixedListeners = nullptr;
        std::vector<EventListener*>* _sceneGraphListeners = nullptr;
        ssize_t _gt0Index = 0;
    };

    enum class DirtyFlag : int {
        NONE = 0,
        FIXED_PRIORITY = 1 << 0,
        SCENE_GRAPH_PRIORITY = 1 << 1,
        ALL = FIXED_PRIORITY | SCENE_GRAPH_PRIORITY,
    };

  protected:
    void addEventListener(EventListener* listener);
    void forceAddEventListener(EventListener* listener);
    EventListenerVector* getListeners(const EventListener::ListenerID& listenerID) const;
    void updateDirtyFlagForSceneGraph();
    void sortEventListeners(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID, Node* rootNode);
    void sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID);
    void updateListeners(Event* event);
    void dispatchTouchEvent(Event* event);
    void associateNodeAndEventListener(Node* node, EventListener* listener);
    void dissociateNodeAndEventListener(Node* node, EventListener* listener);
    // Walks the listeners in band order; stops at the first predicate that answers true.
    void dispatchEventToListeners(EventListenerVector* listeners, const std::function<bool(EventListener*)>& onEvent);
    void setDirty(const EventListener::ListenerID& listenerID, DirtyFlag flag);
    void visitTarget(Node* node, bool isRootNode);
    void releaseListener(EventListener* listener);

    std::unordered_map<EventListener::ListenerID, EventListenerVector*> _listenerMap;
    std::unordered_map<EventListener::ListenerID, DirtyFlag> _priorityDirtyFlagMap;
    std::unordered_map<Node*, std::vector<EventListener*>*> _nodeListenersMap;
    std::unordered_map<Node*, int> _nodePriorityMap;
    std::unordered_map<float, std::vector<Node*>> _globalZOrderNodeMap;
    std::vector<EventListener*> _toAddedListeners;
    std::set<Node*> _dirtyNodes;
    int _inDispatch = 0;
    bool _isEnabled = false;
    int _nodePriorityIndex = 0;
    std::set<std::string> _internalCustomListenerIDs;
    // Ids whose listener lists a dispatch is walking right now, with how many walks.
    // Their order must not change under the walk, so their sort waits until it ends.
    std::unordered_map<EventListener::ListenerID, int> _walkingIDs;
};

// The listener id an event is delivered under; empty for touch events.
EventListener::ListenerID getListenerID(Event* event);

}  // namespace ge
