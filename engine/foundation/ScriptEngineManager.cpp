/*
 * Keeps a singleton, created on first use, that owns at most one script engine, and forwards node
 * and restart events to that engine. The static senders find the engine through the singleton
 * without creating it. With no manager or no engine they return false or do nothing. A node event
 * wraps the node and the address of a local action code in a BasicScriptData inside a ScriptEvent,
 * so the engine can use them only during sendEvent.
 */
#include "foundation/ScriptEngineManager.h"

#include <new>

namespace ge {

namespace {
ScriptEngineManager* scriptEngineManager = nullptr;

ScriptEngineProtocol* registeredEngine() {
    return scriptEngineManager ? scriptEngineManager->getScriptEngine() : nullptr;
}

bool sendNode(ScriptEngineProtocol* engine, void* node, int action) {
    BasicScriptData data{node, &action};
    ScriptEvent event{kNodeEvent, &data};
    return engine->sendEvent(&event) != 0;
}
}  // namespace

ScriptEngineManager* ScriptEngineManager::getInstance() {
    // With nothrow, a failed allocation leaves the pointer null, and the next call tries again.
    if (!scriptEngineManager) scriptEngineManager = new (std::nothrow) ScriptEngineManager();
    return scriptEngineManager;
}

ScriptEngineManager* ScriptEngineManager::getInstanceIfExists() {
    return scriptEngineManager;
}

void ScriptEngineManager::destroyInstance() {
    delete scriptEngineManager;
    scriptEngineManager = nullptr;
}

ScriptEngineManager::~ScriptEngineManager() {
    removeScriptEngine();
}

void ScriptEngineManager::setScriptEngine(ScriptEngineProtocol* engine) {
    // Without this check, removeScriptEngine would delete the very engine about to be stored.
    if (engine == _scriptEngine) return;
    removeScriptEngine();
    _scriptEngine = engine;
}

void ScriptEngineManager::removeScriptEngine() {
    ScriptEngineProtocol* engine = _scriptEngine;
    // The member is cleared before the delete, so code reaching the manager from the engine's
    // destructor already sees no engine.
    _scriptEngine = nullptr;
    delete engine;
}

bool ScriptEngineManager::sendNodeEvent(void* node, int action) {
    ScriptEngineProtocol* engine = registeredEngine();
    return engine ? sendNode(engine, node, action) : false;
}

bool ScriptEngineManager::sendNodeEventUnlessFromScript(void* node, int action) {
    ScriptEngineProtocol* engine = registeredEngine();
    if (!engine || engine->isCalledFromScript()) return false;
    return sendNode(engine, node, action);
}

bool ScriptEngineManager::sendNodeEventOrConsumeScriptCall(void* node, int action) {
    ScriptEngineProtocol* engine = registeredEngine();
    if (!engine) return false;
    if (engine->isCalledFromScript()) {
        // Clearing the flag means only this one event is skipped, and the next one is sent.
        engine->setCalledFromScript(false);
        return false;
    }
    return sendNode(engine, node, action);
}

void ScriptEngineManager::sendRestartEvent() {
    ScriptEngineProtocol* engine = registeredEngine();
    if (!engine) return;
    ScriptEvent event{kRestartGame, nullptr};
    engine->sendEvent(&event);
}

}  // namespace ge
