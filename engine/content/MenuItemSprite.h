#pragma once

#include "content/MenuItem.h"

namespace ge {

// A menu item shown by up to three image nodes (normal, selected, disabled), kept as
// its own children with the tags 1, 2 and 3; only the image that fits the item's
// state is visible.
class MenuItemSprite : public MenuItem {
  public:
    enum { NORMAL_TAG = 1, SELECTED_TAG = 2, DISABLED_TAG = 3 };

    static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                  const MenuCallback& callback);
    static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, const MenuCallback& callback);
    ~MenuItemSprite() override;

    // Refused (false) without a normal image.
    bool initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                              const MenuCallback& callback);

    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }
    void setNormalImage(Node* image);
    // Given the current normal image, these two keep what they have.
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

  protected:
    MenuItemSprite();

    virtual void updateImagesVisibility();

  private:
    // Puts the image in the slot as the child with the tag, dropping the one it replaces.
    void replaceImage(Node*& slot, Node* image, int tag);

    Node* _normalImage = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
};

}  // namespace ge
