#pragma once

#include <string>

namespace ge::ui {

class EditBox;

// What a single-line text entry field tells its owner's delegate. The edit box may be
// null when the field reports without an owning edit box.
class EditBoxDelegate {
  public:
    virtual ~EditBoxDelegate() = default;

    // The field became first responder and editing started.
    virtual void editBoxEditingDidBegin(EditBox* editBox) = 0;
    // Editing ended (the field resigned first responder).
    virtual void editBoxEditingDidEnd(EditBox* editBox) = 0;
    // The text changed while editing; text is UTF-8.
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) = 0;
    // Editing ended through the return key or by resigning; told after editing ended.
    virtual void editBoxReturn(EditBox* editBox) = 0;
};

}  // namespace ge::ui
