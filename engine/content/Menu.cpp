/*
 * A touch-driven container for menu items. It fills the window centred and registers a one-by-one
 * touch listener that swallows touches. The listener's handlers drive a two-state machine, WAITING
 * and TRACKING_TOUCH. A touch starts tracking only when the menu and all its ancestors are
 * visible, the menu is enabled and the touch hits an item. Moves change the selected item, the end
 * activates it and a cancel only unselects it. Only MenuItem children are accepted, and removing
 * children clears the selection when needed. The align helpers lay the children out in a column or
 * row centred on the menu's origin.
 */
#include "content/Menu.h"

#include "content/MenuItem.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "events/Touch.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"

#include <cstdio>
#include <new>

namespace ge {

Menu::Menu() = default;
Menu::~Menu() = default;

Menu* Menu::create() {
    return createWithArray(Vector<MenuItem*>());
}

// The variadic item list must end with a null item, at which createWithItems stops.
Menu* Menu::create(MenuItem* item, ...) {
    va_list args;
    va_start(args, item);
    Menu* menu = createWithItems(item, args);
    va_end(args);
    return menu;
}

Menu* Menu::createWithItems(MenuItem* firstItem, va_list args) {
    Vector<MenuItem*> items;
    // A null first item gives an empty menu.
    for (MenuItem* item = firstItem; item; item = va_arg(args, MenuItem*)) items.pushBack(item);
    return createWithArray(items);
}

Menu* Menu::createWithArray(const Vector<MenuItem*>& items) {
    auto* menu = new (std::nothrow) Menu();
    // A failed init deletes the menu and returns null; a successful one is autoreleased.
    if (menu && menu->initWithArray(items)) {
        menu->autorelease();
        return menu;
    }
    delete menu;
    return nullptr;
}

bool Menu::init() {
    return initWithArray(Vector<MenuItem*>());
}

bool Menu::initWithArray(const Vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    _enabled = true;

    const Size& winSize = DirectorServices::get()->getWinSize();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(winSize);
    setPosition(winSize.width / 2, winSize.height / 2);

    int z = 0;
    // Items take z orders in list order: 0, 1, 2 and so on. getItemForTouch checks the highest
    // first.
    for (MenuItem* item : items) addChild(item, z++);

    _selectedItem = nullptr;
    _state = State::WAITING;

    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    // Without a dispatcher the listener is never registered and the menu receives no touches
    // through it.
    if (eventDispatcher) eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

std::string Menu::getDescription() const {
    char text[64];
    // snprintf cuts the description at 63 characters.
    std::snprintf(text, sizeof(text), "<Menu | Tag = %d>", _tag);
    return text;
}

bool Menu::acceptsChild(Node* child) const {
    // A null child passes the check and goes on to Layer.
    if (child && !dynamic_cast<MenuItem*>(child)) {
        log("Menu: addChild: only menu items can be added to a menu");
        return false;
    }
    return true;
}

void Menu::addChild(Node* child) {
    if (acceptsChild(child)) Layer::addChild(child);
}

void Menu::addChild(Node* child, int localZOrder) {
    if (acceptsChild(child)) Layer::addChild(child, localZOrder);
}

void Menu::addChild(Node* child, int localZOrder, int tag) {
    if (acceptsChild(child)) Layer::addChild(child, localZOrder, tag);
}

void Menu::addChild(Node* child, int localZOrder, const std::string& name) {
    if (acceptsChild(child)) Layer::addChild(child, localZOrder, name);
}

void Menu::removeChild(Node* child, bool cleanup) {
    // Clears the selection first, so a removed item is never activated by a later touch end.
    if (child && child == _selectedItem) _selectedItem = nullptr;
    Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup) {
    _selectedItem = nullptr;
    Layer::removeAllChildrenWithCleanup(cleanup);
}

void Menu::onEnter() {
    Layer::onEnter();
}

void Menu::onExit() {
    // Leaving the scene mid-touch unselects the item and returns to WAITING, so a later touch can
    // begin.
    if (_state == State::TRACKING_TOUCH) {
        if (_selectedItem) {
            _selectedItem->unselected();
            _selectedItem = nullptr;
        }
        _state = State::WAITING;
    }
    Layer::onExit();
}

bool Menu::onTouchBegan(Touch* touch, Event* /*event*/) {
    // Requiring WAITING tracks one touch at a time.
    if (_state != State::WAITING || !_visible || !_enabled) return false;
    for (Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) return false;
    }
    _selectedItem = getItemForTouch(touch);
    // Returning false leaves the touch unclaimed.
    if (!_selectedItem) return false;
    _state = State::TRACKING_TOUCH;
    _selectedItem->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event* /*event*/) {
    MenuItem* current = getItemForTouch(touch);
    // Moving within the same item does nothing. Moving off all items leaves the selection null, so
    // an end then activates nothing.
    if (current == _selectedItem) return;
    if (_selectedItem) _selectedItem->unselected();
    _selectedItem = current;
    if (_selectedItem) _selectedItem->selected();
}

void Menu::onTouchEnded(Touch* /*touch*/, Event* /*event*/) {
    // A callback may take the menu out of the scene; it lives until the handler returns.
    retain();
    if (_selectedItem) {
        MenuItem* item = _selectedItem;
        // The item is retained around activate in case the callback removes it.
        item->retain();
        item->unselected();
        item->activate();
        item->release();
    }
    // Not kept past the touch: the item may leave the menu before the next one.
    _selectedItem = nullptr;
    _state = State::WAITING;
    release();
}

void Menu::onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {
    retain();
    if (_selectedItem) _selectedItem->unselected();
    _selectedItem = nullptr;
    _state = State::WAITING;
    release();
}

MenuItem* Menu::getItemForTouch(Touch* touch) {
    const Vec2 location = touch->getLocation();
    // Sorting by z order lets the reverse walk try the topmost item first, so it wins where items
    // overlap.
    sortAllChildren();
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        const Vec2 local = item->convertToNodeSpace(location);
        const Size& size = item->getContentSize();
        // Hit test in the item's local space against its content size, edges included.
        if (local.x >= 0 && local.x <= size.width && local.y >= 0 && local.y <= size.height) return item;
    }
    return nullptr;
}

void Menu::alignItemsVerticallyWithSpacing(float spacing) {
    // Starting at -spacing leaves one gap fewer than items: heights 40 and 40 with spacing 10 give
    // 90, so the centres land at 25 and -25.
    float height = -spacing;
    for (Node* child : _children) height += child->getContentSize().height * child->getScaleY() + spacing;
    float y = height / 2.0f;
    for (Node* child : _children) {
        const float childHeight = child->getContentSize().height * child->getScaleY();
        child->setPosition(0, y - childHeight / 2.0f);
        y -= childHeight + spacing;
    }
}

void Menu::alignItemsHorizontallyWithSpacing(float spacing) {
    float width = -spacing;
    for (Node* child : _children) width += child->getContentSize().width * child->getScaleX() + spacing;
    // Widths 30 and 50 with spacing 10 give 90 in all, so the centres land at -30 and 20.
    float x = -width / 2.0f;
    for (Node* child : _children) {
        const float childWidth = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + childWidth / 2.0f, 0);
        x += childWidth + spacing;
    }
}

}  // namespace ge
