#pragma once

#include "foundation/Rect.h"
#include "scenegraph/Node.h"

#include <functional>
#include <string>

namespace ge {

// What an activated item calls, with the item as the sender.
using MenuCallback = std::function<void(Ref*)>;

// A touchable entry of a menu: the menu selects it while a finger rests on it and
// activates it when the finger is lifted over it.
class MenuItem : public Node {
  public:
    static MenuItem* create(const MenuCallback& callback = MenuCallback());
    ~MenuItem() override;

    bool initWithCallback(const MenuCallback& callback);

    std::string getDescription() const override;
    void onExit() override;

    // Calls the callback when enabled and a callback is set.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled);
    virtual bool isSelected() const { return _selected; }

    void setCallback(const MenuCallback& callback) { _callback = callback; }

    // The item's box in its parent's space.
    Rect rect() const;

  protected:
    MenuItem();

    bool _selected = false;
    bool _enabled = false;
    MenuCallback _callback;
};

}  // namespace ge
