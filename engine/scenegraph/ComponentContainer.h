#pragma once

#include "foundation/Map.h"

#include <string>

namespace ge {

class Component;
class Node;

// The components of one node, by name. Owned outright by its node.
class ComponentContainer {
  public:
    explicit ComponentContainer(Node* node);
    virtual ~ComponentContainer();

    virtual Component* get(const std::string& name) const;
    // False when a component of that name is already attached.
    virtual bool add(Component* component);
    virtual bool remove(const std::string& name);
    // True whenever the node has components at all, attached or not this one.
    virtual bool remove(Component* component);
    virtual void removeAll();
    // Updates every component; no order among them is promised.
    virtual void visit(float delta);

    bool isEmpty() const;

  private:
    void detach(Component* component);

    Map<std::string, Component*>* _components = nullptr;
    Node* _owner;
};

}  // namespace ge
