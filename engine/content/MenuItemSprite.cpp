/*
 * Shows a menu item through up to three image nodes, added as its own children under fixed tags.
 * Each setter checks the new image, swaps it into its slot through replaceImage, then calls
 * updateImagesVisibility so the visible image follows the enabled state. selected and unselected
 * switch between the normal and selected images for touch feedback. The normal image is required,
 * and it sets the item's content size.
 */
#include "content/MenuItemSprite.h"

#include "foundation/Log.h"

#include <new>

namespace ge {

MenuItemSprite::MenuItemSprite() = default;
MenuItemSprite::~MenuItemSprite() = default;

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                       const MenuCallback& callback) {
    auto* item = new (std::nothrow) MenuItemSprite();
    if (item && item->initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite, const MenuCallback& callback) {
    return create(normalSprite, selectedSprite, nullptr, callback);
}

bool MenuItemSprite::initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                          const MenuCallback& callback) {
    if (!normalSprite) {
        log("MenuItemSprite: init: the normal image is null");
        return false;
    }
    // The base init runs first so the anchor, flags and callback are in place before the images
    // arrive; the selected and disabled images may be null.
    initWithCallback(callback);
    setNormalImage(normalSprite);
    setSelectedImage(selectedSprite);
    setDisabledImage(disabledSprite);
    // _normalImage stays null when setNormalImage refused the image because it already had a
    // parent, and then the size is left as it was.
    if (_normalImage) setContentSize(_normalImage->getContentSize());
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image, int tag) {
    if (image) {
        // The new image is added before the old one is removed. Anchor (0, 0) lines it up from its
        // lower-left corner.
        addChild(image, 0, tag);
        image->setAnchorPoint(Vec2(0, 0));
    }
    // The replaced image leaves the tree with cleanup. A null image empties the slot.
    if (slot) removeChild(slot, true);
    slot = image;
}

void MenuItemSprite::setNormalImage(Node* image) {
    if (image == _normalImage) return;
    if (!image) {
        log("MenuItemSprite: setNormalImage: the image is null");
        return;
    }
    // A node has one parent, so an image owned elsewhere is refused and the current image stays.
    if (image->getParent()) {
        log("MenuItemSprite: setNormalImage: the image already has a parent");
        return;
    }
    replaceImage(_normalImage, image, NORMAL_TAG);
    setContentSize(image->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    // Compared with the normal image on purpose: handing over the sprite that just
    // became the normal image leaves the selected image as it was.
    if (image == _normalImage || image == _selectedImage) return;
    // Null passes this check and removes the current selected image.
    if (image && image->getParent()) {
        log("MenuItemSprite: setSelectedImage: the image already has a parent");
        return;
    }
    replaceImage(_selectedImage, image, SELECTED_TAG);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    if (image == _normalImage || image == _disabledImage) return;
    if (image && image->getParent()) {
        log("MenuItemSprite: setDisabledImage: the image already has a parent");
        return;
    }
    replaceImage(_disabledImage, image, DISABLED_TAG);
    updateImagesVisibility();
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    // With no normal image only the flag changes.
    if (!_normalImage) return;
    if (_disabledImage) _disabledImage->setVisible(false);
    // Without a selected image the normal one stays showing, so selection has no visible effect.
    if (_selectedImage) {
        _normalImage->setVisible(false);
        _selectedImage->setVisible(true);
    } else {
        _normalImage->setVisible(true);
    }
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    if (!_normalImage) return;
    _normalImage->setVisible(true);
    if (_selectedImage) _selectedImage->setVisible(false);
    if (_disabledImage) _disabledImage->setVisible(false);
}

void MenuItemSprite::setEnabled(bool enabled) {
    // Skipped when unchanged, so a repeated call does not reset the look that selected gave the
    // item.
    if (_enabled == enabled) return;
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
    // Enabled shows the normal image, which also clears a selected look. Disabled shows the
    // disabled image if there is one, and otherwise falls back to the normal image.
    if (_enabled) {
        if (_normalImage) _normalImage->setVisible(true);
        if (_selectedImage) _selectedImage->setVisible(false);
        if (_disabledImage) _disabledImage->setVisible(false);
    } else if (_disabledImage) {
        if (_normalImage) _normalImage->setVisible(false);
        if (_selectedImage) _selectedImage->setVisible(false);
        _disabledImage->setVisible(true);
    } else {
        if (_normalImage) _normalImage->setVisible(true);
        if (_selectedImage) _selectedImage->setVisible(false);
    }
}

}  // namespace ge
