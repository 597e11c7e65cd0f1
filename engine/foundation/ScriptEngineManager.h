#pragma once

namespace ge {

class Ref;

// Kinds of script events.
enum ScriptEventType {
    kNodeEvent = 0,
    kMenuClickedEvent = 1,
    kCallFuncEvent = 2,
    kScheduleEvent = 3,
    kTouchEvent = 4,
    kTouchesEvent = 5,
    kKeypadEvent = 6,
    kAccelerometerEvent = 7,
    kControlEvent = 8,
    kCommonEvent = 9,
    kComponentEvent = 10,
    kRestartGame = 11,
};

// Node action codes carried by a node event.
enum ScriptNodeAction {
    kNodeOnEnter = 0,
    kNodeOnExit = 1,
    kNodeOnEnterTransitionDidFinish = 2,
    kNodeOnExitTransitionDidStart = 3,
    kNodeOnCleanup = 4,
};

struct ScriptEvent {
    int type;
    void* data;
};

// Data of a node event: the node and a pointer to the action code.
struct BasicScriptData {
    void* nativeObject;
    void* value;
};

// What a scripting layer would implement to hear of engine events. No
// implementation exists in this program; engine code works with none registered.
class ScriptEngineProtocol {
  public:
    virtual ~ScriptEngineProtocol() = default;
    virtual int getScriptType() { return 0; }
    virtual void removeScriptObject(Ref* object) {}
    virtual void removeScriptHandler(int handler) {}
    // Non-zero means the event was handled.
    virtual int sendEvent(ScriptEvent* event) = 0;
    virtual void setCalledFromScript(bool called) {}
    virtual bool isCalledFromScript() { return false; }
};

// Holds the one registered script engine (if any) and forwards engine events to it.
class ScriptEngineManager {
  public:
    static ScriptEngineManager* getInstance();
    // The manager without creating it; null when none exists.
    static ScriptEngineManager* getInstanceIfExists();
    static void destroyInstance();

    ScriptEngineProtocol* getScriptEngine() const { return _scriptEngine; }
    // Takes ownership; replaces (and deletes) an earlier engine.
    void setScriptEngine(ScriptEngineProtocol* engine);
    void removeScriptEngine();

    static bool sendNodeEvent(void* node, int action);
    static bool sendNodeEventUnlessFromScript(void* node, int action);
    static bool sendNodeEventOrConsumeScriptCall(void* node, int action);
    // The restart notice the director sends after restarting; nothing without an engine.
    static void sendRestartEvent();

  private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();

    ScriptEngineProtocol* _scriptEngine = nullptr;
};

}  // namespace ge
