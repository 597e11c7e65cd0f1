#pragma once

#include "foundation/Ref.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"
#include "ui/ios/UICustomUITextField.h"

#include <memory>
#include <string>

class GEEAGLView;

namespace ge {

// The record of a script notice about a control: the script's handler, the
// event's name and the object that sent it. Sent as a common script event.
struct CommonScriptData {
    int handler = 0;
    char eventName[64] = {};
    void* eventSource = nullptr;

    CommonScriptData(int handlerId, const char* name, void* source = nullptr);
};

namespace ui {

class EditBox;
class EditBoxDelegate;

// What the native view of an edit box needs from the engine-side object that
// owns it.
class EditBoxImplOwner {
  public:
    virtual ~EditBoxImplOwner() = default;
    // Null when nobody listens.
    virtual EditBoxDelegate* getDelegate() = 0;
    // The edit box (with its script handler) the owner belongs to; may be null.
    virtual EditBox* getEditBox() = 0;
    // Most UTF-16 code units the text may hold; negative: no limit.
    virtual int getMaxLength() = 0;
    // The text as it stands, UTF-8.
    virtual const char* getText() = 0;
    // Editing is ending: before the delegate hears of it, and after everything else.
    virtual void editingWillEnd() = 0;
    virtual void editingDidEnd() = 0;
};

}  // namespace ui
}  // namespace ge

// The native side of an edit box: a text field laid over the GL view that takes
// the keyboard and forwards what happens in it to the owner's delegate (and to a
// script handler, when the edit box has one and a script engine is registered).
// It is the field's delegate. Made hidden and outside the view hierarchy;
// openKeyboard puts the field over the GL view and starts editing.
class UIEditBoxImplIOS_objc : public ge::Ref, public TextFieldDelegate {
  public:
    // Null when it cannot be made.
    static UIEditBoxImplIOS_objc* create(const ge::Rect& frame, ge::ui::EditBoxImplOwner* editBox);
    ~UIEditBoxImplIOS_objc() override;

    bool initWithFrame(const ge::Rect& frame, ge::ui::EditBoxImplOwner* editBox);

    void setPosition(const ge::Vec2& position);
    void setContentSize(const ge::Size& size);
    void visit() {}
    void openKeyboard();
    void closeKeyboard();
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    void animationSelector();

    UICustomUITextField* textField() const { return textField_.get(); }
    void setTextField(std::unique_ptr<UICustomUITextField> textField);
    ge::ui::EditBoxImplOwner* editBox() const { return editBox_; }
    void setEditBox(ge::ui::EditBoxImplOwner* editBox) { editBox_ = editBox; }
    bool isEditState() const { return editState_; }

    // The text field's delegate.
    bool textFieldShouldBeginEditing(UICustomUITextField* textField) override;
    bool textFieldShouldEndEditing(UICustomUITextField* textField) override;
    bool textFieldShouldReturn(UICustomUITextField* textField) override;
    bool textFieldShouldChangeCharactersInRange(UICustomUITextField* textField, TextRange range,
                                                const std::string& replacement) override;
    // The field's editing-changed action.
    void textChanged();

  private:
    UIEditBoxImplIOS_objc() = default;
    void sendScriptEvent(const char* name);

    std::unique_ptr<UICustomUITextField> textField_;
    ge::ui::EditBoxImplOwner* editBox_ = nullptr;
    bool editState_ = false;
};
