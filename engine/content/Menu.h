#pragma once

#include "foundation/Vector.h"
#include "scenegraph/Layer.h"

#include <cstdarg>
#include <string>

namespace ge {

class MenuItem;

// A window-sized layer of menu items that follows one touch at a time: the item under
// the finger shows as selected, and the item under the finger when it is lifted is
// activated. Its one touch listener swallows the touches it claims.
class Menu : public Layer {
  public:
    enum class State { WAITING = 0, TRACKING_TOUCH = 1 };

    static Menu* create();
    // The items up to the first null.
    static Menu* create(MenuItem* item, ...);
    static Menu* createWithItems(MenuItem* firstItem, va_list args);
    static Menu* createWithArray(const Vector<MenuItem*>& items);
    ~Menu() override;

    bool init() override;
    bool initWithArray(const Vector<MenuItem*>& items);

    std::string getDescription() const override;

    // Menus hold menu items only; anything else is refused with a log line.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void onEnter() override;
    void onExit() override;

    void setOpacityModifyRGB(bool value) override {}
    bool isOpacityModifyRGB() const override { return false; }

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }

    // A column centred on the menu's origin, first child on top.
    void alignItemsVerticallyWithSpacing(float spacing);
    // A row centred on the menu's origin, first child on the left.
    void alignItemsHorizontallyWithSpacing(float spacing);

    State getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem; }

  protected:
    Menu();

    // The topmost visible, enabled item whose box holds the touch, or null.
    MenuItem* getItemForTouch(Touch* touch);

  private:
    bool acceptsChild(Node* child) const;

    bool _enabled = false;
    State _state = State::WAITING;
    MenuItem* _selectedItem = nullptr;
};

}  // namespace ge
