#pragma once

#include "content/Label.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "content/SpriteFrameCache.h"
#include "app/Director.h"
#include "scenegraph/Scene.h"

#include <functional>
#include <string>

namespace game::test {

// Finds the game's buttons the way a player sees them: by the picture they show or
// the caption they carry, among the visible nodes of a tree.
struct ButtonFinder {
    // Whether the node and every parent up to the scene are visible.
    static bool shown(ge::Node* node) {
        for (ge::Node* n = node; n; n = n->getParent()) {
            if (!n->isVisible()) return false;
        }
        return true;
    }

    // The first node of the tree (depth first, children in order) that matches.
    static ge::Node* find(ge::Node* root, const std::function<bool(ge::Node*)>& matches) {
        if (!root) return nullptr;
        if (matches(root)) return root;
        for (ge::Node* child : root->getChildren()) {
            if (ge::Node* found = find(child, matches)) return found;
        }
        return nullptr;
    }

    // A shown, enabled menu item whose normal image is the frame.
    static ge::MenuItemSprite* byFrame(ge::Node* root, const std::string& frameName) {
        ge::SpriteFrame* frame = ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        if (!frame) return nullptr;
        return static_cast<ge::MenuItemSprite*>(find(root, [frame](ge::Node* node) {
            auto* item = dynamic_cast<ge::MenuItemSprite*>(node);
            auto* image = item ? dynamic_cast<ge::Sprite*>(item->getNormalImage()) : nullptr;
            return image && image->isFrameDisplayed(frame) && item->isEnabled() && shown(item);
        }));
    }

    // A shown, enabled menu item whose normal image carries a label with the text.
    static ge::MenuItemSprite* byCaption(ge::Node* root, const std::string& caption) {
        return static_cast<ge::MenuItemSprite*>(find(root, [&caption](ge::Node* node) {
            auto* item = dynamic_cast<ge::MenuItemSprite*>(node);
            if (!item || !item->isEnabled() || !shown(item) || !item->getNormalImage()) return false;
            return find(item->getNormalImage(), [&caption](ge::Node* inner) {
                       auto* label = dynamic_cast<ge::Label*>(inner);
                       return label && label->getString() == caption;
                   }) != nullptr;
        }));
    }

    // Where the centre of the node lies in the scene (design coordinates, origin bottom left).
    static ge::Vec2 centreOf(ge::Node* node) {
        const ge::Size size = node->getContentSize();
        return node->convertToWorldSpace(ge::Vec2(size.width / 2, size.height / 2));
    }

    // The node's first child of that class (a scene's screen layer), or null.
    template <typename T>
    static T* childOf(ge::Node* parent) {
        if (!parent) return nullptr;
        for (ge::Node* child : parent->getChildren()) {
            if (auto* layer = dynamic_cast<T*>(child)) return layer;
        }
        return nullptr;
    }

    // The running scene's first child of that class (a screen's layer), or null.
    template <typename T>
    static T* running() {
        ge::Director* director = ge::Director::getInstanceIfExists();
        return childOf<T>(director ? director->getRunningScene() : nullptr);
    }

    // The node's first child of that class holding a label with exactly the text
    // (a popup saying it), or null.
    template <typename T>
    static T* childSaying(ge::Node* parent, const std::string& text) {
        if (!parent) return nullptr;
        for (ge::Node* child : parent->getChildren()) {
            auto* popup = dynamic_cast<T*>(child);
            if (popup && find(popup, [&text](ge::Node* node) {
                    auto* label = dynamic_cast<ge::Label*>(node);
                    return label && label->getString() == text;
                })) {
                return popup;
            }
        }
        return nullptr;
    }
};

}  // namespace game::test
