/*
 * Gives the base component its script hooks. Each instance records the script engine's type when
 * it is constructed, and onEnter, onExit and update send an event to that engine only when the
 * recorded type is 2. With no script engine at construction the type is 0 and the hooks do
 * nothing.
 */
#include "scenegraph/Component.h"

#include "foundation/ScriptEngineManager.h"

#include <new>

namespace ge {

namespace {

ScriptEngineProtocol* scriptEngine() {
    ScriptEngineManager* manager = ScriptEngineManager::getInstanceIfExists();
    return manager ? manager->getScriptEngine() : nullptr;
}

// Action codes of a component script event.
enum { kComponentOnEnter = 0, kComponentOnExit = 1, kComponentOnUpdate = 2 };

}  // namespace

Component::Component() {
    ScriptEngineProtocol* engine = scriptEngine();
    // Read once; an engine installed later does not change an existing component.
    scriptType = engine ? engine->getScriptType() : 0;
}

Component::~Component() = default;

Component* Component::create() {
    Component* component = new (std::nothrow) Component();
    if (component && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

bool Component::init() {
    return true;
}

void Component::onEnter() {
    if (scriptType == 2) sendComponentScriptEvent(kComponentOnEnter);
}

void Component::onExit() {
    if (scriptType == 2) sendComponentScriptEvent(kComponentOnExit);
}

void Component::update(float delta) {
    if (scriptType == 2) sendComponentScriptEvent(kComponentOnUpdate);
}

void Component::sendComponentScriptEvent(int action) {
    ScriptEngineProtocol* engine = scriptEngine();
    if (!engine) return;
    // A set flag means the call came from script; the flag is cleared and the event is not sent
    // back to the engine.
    if (engine->isCalledFromScript()) {
        engine->setCalledFromScript(false);
        return;
    }
    // The event points at the local action code, which lives only for the duration of sendEvent.
    BasicScriptData data{this, &action};
    ScriptEvent event{kComponentEvent, &data};
    engine->sendEvent(&event);
}

}  // namespace ge
