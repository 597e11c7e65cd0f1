/*
 * Stores a node's components in a name-keyed map that is created on the first add and destroyed by
 * the container or by removeAll. Every attach sets the owner before inserting and calls onEnter
 * afterwards. Every single detach calls onExit before clearing the owner and erasing the entry.
 */
#include "scenegraph/ComponentContainer.h"

#include "scenegraph/Component.h"
#include "scenegraph/Node.h"

namespace ge {

ComponentContainer::ComponentContainer(Node* node) : _owner(node) {}

ComponentContainer::~ComponentContainer() {
    delete _components;
}

Component* ComponentContainer::get(const std::string& name) const {
    if (!_components) return nullptr;
    return _components->at(name);
}

bool ComponentContainer::add(Component* component) {
    if (!component) return false;
    if (!_components) _components = new Map<std::string, Component*>();
    // Duplicate names are refused before anything changes, so the component already attached keeps
    // its place.
    if (_components->at(component->getName())) return false;
    component->setOwner(_owner);
    _components->insert(component->getName(), component);
    component->onEnter();
    return true;
}

void ComponentContainer::detach(Component* component) {
    // Kept alive through its exit: the map's reference is the one that goes.
    component->retain();
    component->onExit();
    component->setOwner(nullptr);
    _components->erase(component->getName());
    component->release();
}

bool ComponentContainer::remove(const std::string& name) {
    if (!_components) return false;
    Component* component = _components->at(name);
    if (!component) return false;
    detach(component);
    return true;
}

bool ComponentContainer::remove(Component* component) {
    if (!_components) return false;
    // Matching is by pointer. On a match the loop breaks at once, since detach erases from the map
    // being walked.
    for (auto& entry : *_components) {
        if (entry.second == component) {
            detach(component);
            break;
        }
    }
    return true;
}

void ComponentContainer::removeAll() {
    if (!_components) return;
    for (auto& entry : *_components) {
        // All components exit before the map is destroyed, so none sees its owner cleared mid-exit
        // by another's removal.
        entry.second->onExit();
        entry.second->setOwner(nullptr);
    }
    Map<std::string, Component*>* components = _components;
    _components = nullptr;
    delete components;
    // Once the map is gone, the owner's scheduled update is stopped.
    if (_owner) _owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta) {
    if (!_components) return;
    // The owner is held so that an update which removes it from its parent cannot free it
    // mid-loop.
    if (_owner) _owner->retain();
    // A copy: an update may attach or remove components.
    Map<std::string, Component*> components = *_components;
    for (auto& entry : components) entry.second->update(delta);
    if (_owner) _owner->release();
}

bool ComponentContainer::isEmpty() const {
    return !_components || _components->empty();
}

}  // namespace ge
