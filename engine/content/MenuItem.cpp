/*
 * Base menu item: create allocates without throwing, initialises with the callback and
 * autoreleases, and deletes the object if either step fails. A new item is enabled, unselected and
 * anchored at its centre. selected and unselected only flip a flag, which subclasses build their
 * visuals on.
 */
#include "content/MenuItem.h"

#include <cstdio>
#include <new>

namespace ge {

MenuItem::MenuItem() = default;
MenuItem::~MenuItem() = default;

MenuItem* MenuItem::create(const MenuCallback& callback) {
    auto* item = new (std::nothrow) MenuItem();
    if (item && item->initWithCallback(callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItem::initWithCallback(const MenuCallback& callback) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _selected = false;
    _enabled = true;
    return true;
}

std::string MenuItem::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<MenuItem | tag = %d>", _tag);
    return text;
}

void MenuItem::onExit() {
    Node::onExit();
}

void MenuItem::activate() {
    if (_enabled && _callback) _callback(this);
}

void MenuItem::selected() {
    _selected = true;
}

void MenuItem::unselected() {
    _selected = false;
}

void MenuItem::setEnabled(bool enabled) {
    _enabled = enabled;
}

Rect MenuItem::rect() const {
    // The box starts the anchor's share of the size back from the position: position (100, 50),
    // size 40 by 20 and anchor (0.5, 0.5) give origin (80, 40), 40 by 20.
    return Rect(_position.x - _contentSize.width * _anchorPoint.x, _position.y - _contentSize.height * _anchorPoint.y,
                _contentSize.width, _contentSize.height);
}

}  // namespace ge
