/*
 * The native side of an edit box. It makes a hidden text field with the box's frame and acts as
 * that field's delegate. openKeyboard lays the field over the GL view's platform view and starts
 * editing. The field's begin, end and change notices then go on to the owner's delegate, and to a
 * script handler as the "began", "ended", "return" and "changed" events. Each notice method
 * retains the object around its calls, and create returns it autoreleased. The owner's maximum
 * length is checked in UTF-16 code units.
 */
#include "ui/ios/UIEditBoxImplIOS_objc.h"

#include "foundation/DirectorServices.h"
#include "foundation/ScriptEngineManager.h"
#include "platform/GLView.h"
#include "platform/host/RunLoop.h"
#include "platform/ios/GEEAGLView.h"
#include "ui/EditBox.h"
#include "ui/EditBoxDelegate.h"

#include <cstring>
#include <new>

namespace ge {

CommonScriptData::CommonScriptData(int handlerId, const char* name, void* source)
    : handler(handlerId), eventSource(source) {
    // At most 63 bytes are copied, and the last byte stays zero from the member initialiser, so a
    // longer name is cut short but still terminated.
    std::strncpy(eventName, name, sizeof(eventName) - 1);
}

}  // namespace ge

namespace {

// The platform view of the director's GL view, where the field is laid.
GEEAGLView* eaglView() {
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    // Null when there is no director, GL view or platform view; the callers then do nothing.
    return glview ? glview->getEAGLView() : nullptr;
}

}  // namespace

UIEditBoxImplIOS_objc* UIEditBoxImplIOS_objc::create(const ge::Rect& frame, ge::ui::EditBoxImplOwner* editBox) {
    auto* view = new (std::nothrow) UIEditBoxImplIOS_objc();
    if (!view) return nullptr;
    if (!view->initWithFrame(frame, editBox)) {
        // A failed init releases the new object rather than handing it out.
        view->release();
        return nullptr;
    }
    // The result is autoreleased; an owner that keeps it must retain it.
    view->autorelease();
    return view;
}

bool UIEditBoxImplIOS_objc::initWithFrame(const ge::Rect& frame, ge::ui::EditBoxImplOwner* editBox) {
    editState_ = false;
    auto field = std::make_unique<UICustomUITextField>();
    field->setFrame(frame);
    field->setTextColor(ge::Color4B(255, 255, 255, 255));
    // For example, a 30-point-high frame gives a 20-point font; later size changes do not change
    // it.
    field->setFontSize(frame.size.height * 2 / 3);
    // Vertically centred, clear background, no border: how the field draws itself.
    field->setDelegate(this);
    field->setHidden(true);
    // The action captures a raw this, which the destructor clears before the field can outlive
    // this object.
    field->setEditingChangedAction([this] { textChanged(); });
    textField_ = std::move(field);
    editBox_ = editBox;
    return true;
}

UIEditBoxImplIOS_objc::~UIEditBoxImplIOS_objc() {
    if (textField_) {
        textField_->resignFirstResponder();
        textField_->removeFromSuperview();
        // Nothing may call back into this object from here on.
        textField_->setDelegate(nullptr);
        textField_->setEditingChangedAction(nullptr);
    }
    setTextField(nullptr);
}

void UIEditBoxImplIOS_objc::setTextField(std::unique_ptr<UICustomUITextField> textField) {
    textField_ = std::move(textField);
}

void UIEditBoxImplIOS_objc::setPosition(const ge::Vec2& position) {
    if (!textField_) return;
    ge::Rect frame = textField_->frame();
    // Only the origin changes; the size is kept.
    frame.origin = position;
    textField_->setFrame(frame);
}

void UIEditBoxImplIOS_objc::setContentSize(const ge::Size& size) {
    if (!textField_) return;
    ge::Rect frame = textField_->frame();
    frame.size = size;
    textField_->setFrame(frame);
}

void UIEditBoxImplIOS_objc::openKeyboard() {
    GEEAGLView* view = eaglView();
    if (!textField_ || !view) return;
    // The field must be in a view before becomeFirstResponder, which fails without a superview;
    // its result is not checked.
    view->addSubview(textField_.get());
    textField_->becomeFirstResponder();
}

void UIEditBoxImplIOS_objc::closeKeyboard() {
    if (!textField_) return;
    textField_->resignFirstResponder();
    textField_->removeFromSuperview();
}

void UIEditBoxImplIOS_objc::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance) {
    if (GEEAGLView* view = eaglView()) view->doAnimationWhenKeyboardMoveWithDuration(duration, distance);
}

void UIEditBoxImplIOS_objc::animationSelector() {
    if (GEEAGLView* view = eaglView()) view->doAnimationWhenAnotherEditBeClicked();
}

void UIEditBoxImplIOS_objc::sendScriptEvent(const char* name) {
    ge::ui::EditBox* box = editBox_ ? editBox_->getEditBox() : nullptr;
    // No edit box, or a handler of 0: no script event.
    if (!box || box->getScriptEditBoxHandler() == 0) return;
    ge::ScriptEngineManager* manager = ge::ScriptEngineManager::getInstanceIfExists();
    ge::ScriptEngineProtocol* engine = manager ? manager->getScriptEngine() : nullptr;
    if (!engine) return;
    ge::CommonScriptData data(box->getScriptEditBoxHandler(), name, box);
    ge::ScriptEvent event{ge::kCommonEvent, &data};
    engine->sendEvent(&event);
}

bool UIEditBoxImplIOS_objc::textFieldShouldBeginEditing(UICustomUITextField* textField) {
    editState_ = true;
    GEEAGLView* view = eaglView();
    // The animation runs only when the keyboard is already up, for example when moving from one
    // field to another. The extra retain keeps this alive for the deferred call, which releases
    // it.
    if (view && view->isKeyboardShown()) {
        // After a delay of zero: on the next turn of the run loop.
        retain();
        ge::host::RunLoop::main().performOnNextRefresh([this] {
            animationSelector();
            release();
        });
    }
    // The owner may let this object go while it is told; keep it (and its text
    // field, which is still on the stack) until the frame ends.
    retain();
    if (editBox_) {
        if (ge::ui::EditBoxDelegate* delegate = editBox_->getDelegate())
            delegate->editBoxEditingDidBegin(editBox_->getEditBox());
    }
    sendScriptEvent("began");
    // Pairs with the retain above, so the object lasts at least until the pool drains.
    autorelease();
    return true;
}

bool UIEditBoxImplIOS_objc::textFieldShouldEndEditing(UICustomUITextField* textField) {
    // The order follows the owner's contract: editingWillEnd, the delegate's end and return
    // notices, the "ended" and "return" scripts, then editingDidEnd. It always agrees, so the
    // field always gives the keyboard up, and "return" is sent on every end of editing.
    editState_ = false;
    retain();
    if (editBox_) editBox_->editingWillEnd();
    if (editBox_) {
        if (ge::ui::EditBoxDelegate* delegate = editBox_->getDelegate()) {
            delegate->editBoxEditingDidEnd(editBox_->getEditBox());
            delegate->editBoxReturn(editBox_->getEditBox());
        }
    }
    sendScriptEvent("ended");
    sendScriptEvent("return");
    if (editBox_) editBox_->editingDidEnd();
    autorelease();
    return true;
}

bool UIEditBoxImplIOS_objc::textFieldShouldReturn(UICustomUITextField* textField) {
    // Return ends editing only for this object's own field.
    if (textField == textField_.get()) textField->resignFirstResponder();
    return false;
}

bool UIEditBoxImplIOS_objc::textFieldShouldChangeCharactersInRange(UICustomUITextField* textField, TextRange range,
                                                                   const std::string& replacement) {
    // No owner means -1, which is no limit.
    int maxLength = editBox_ ? editBox_->getMaxLength() : -1;
    if (maxLength < 0) return true;
    // Lengths in UTF-16 code units, as the field counts its text.
    long long length = static_cast<long long>(textField->textLength()) +
                       static_cast<long long>(UICustomUITextField::lengthOf(replacement)) -
                       static_cast<long long>(range.length);
    // With 8 units of text and a limit of 10, inserting an emoji (2 units) gives 10 and is
    // allowed; one more character would give 11 and is refused. A deletion subtracts range.length.
    return length <= maxLength;
}

void UIEditBoxImplIOS_objc::textChanged() {
    retain();
    if (editBox_) {
        if (ge::ui::EditBoxDelegate* delegate = editBox_->getDelegate())
            delegate->editBoxTextChanged(editBox_->getEditBox(), editBox_->getText());
    }
    sendScriptEvent("changed");
    autorelease();
}
