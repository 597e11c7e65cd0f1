#pragma once

#include "foundation/Rect.h"
#include "foundation/Ref.h"
#include "ui/ios/UIEditBoxImplIOS_objc.h"

#include <string>

namespace ge::ui {

class EditBoxDelegate;

// A single-line text entry field for engine code: it owns the native text field,
// keeps the delegate, the length limit and the script handler, and opens and
// closes the keyboard. Its frame is in the GL view's points (origin top left).
class EditBox : public Ref, public EditBoxImplOwner {
  public:
    // Null when the native view cannot be made.
    static EditBox* create(const Rect& frame);
    ~EditBox() override;

    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() override { return _delegate; }
    EditBox* getEditBox() override { return this; }
    // Most UTF-16 code units the text may hold; negative (the default): no limit.
    void setMaxLength(int maxLength) { _maxLength = maxLength; }
    int getMaxLength() override { return _maxLength; }
    void setText(const std::string& text);
    const char* getText() override;

    void setPosition(const Vec2& position);
    void setContentSize(const Size& size);

    // Lays the field over the GL view and starts editing; closing ends it.
    void openKeyboard();
    void closeKeyboard();
    bool isEditing() const;

    void registerScriptEditBoxHandler(int handler) { _scriptHandler = handler; }
    void unregisterScriptEditBoxHandler() { _scriptHandler = 0; }
    int getScriptEditBoxHandler() const { return _scriptHandler; }

    UIEditBoxImplIOS_objc* getNativeView() const { return _native; }

  protected:
    EditBox() = default;
    bool init(const Rect& frame);
    void editingWillEnd() override {}
    void editingDidEnd() override;

  private:
    UIEditBoxImplIOS_objc* _native = nullptr;
    EditBoxDelegate* _delegate = nullptr;
    int _maxLength = -1;
    int _scriptHandler = 0;
};

}  // namespace ge::ui
