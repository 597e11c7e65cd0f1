#pragma once

#include "foundation/Ref.h"

#include <string>

namespace ge {

class Node;

// A piece of behaviour attached to a node under a name. The base only forwards its
// hooks to a script engine; component kinds give them their behaviour.
class Component : public Ref {
  public:
    static Component* create();
    ~Component() override;

    virtual bool init();
    // When the component joins a node, leaves it, and on each update of the node.
    virtual void onEnter();
    virtual void onExit();
    virtual void update(float delta);
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    Node* getOwner() const { return _owner; }
    void setOwner(Node* owner) { _owner = owner; }

  protected:
    Component();
    void sendComponentScriptEvent(int action);

    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
    int scriptType = 0;
};

}  // namespace ge
