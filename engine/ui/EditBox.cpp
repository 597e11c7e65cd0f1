#include "ui/EditBox.h"

#include <new>

namespace ge::ui {

EditBox* EditBox::create(const Rect& frame) {
    auto* box = new (std::nothrow) EditBox();
    if (!box) return nullptr;
    if (!box->init(frame)) {
        box->release();
        return nullptr;
    }
    box->autorelease();
    return box;
}

bool EditBox::init(const Rect& frame) {
    _native = UIEditBoxImplIOS_objc::create(frame, this);
    if (!_native) return false;
    _native->retain();
    return true;
}

EditBox::~EditBox() {
    if (_native) {
        // The native view must not call back into a box that is going.
        _native->setEditBox(nullptr);
        _native->closeKeyboard();
        _native->release();
    }
}

void EditBox::setText(const std::string& text) {
    if (_native && _native->textField()) _native->textField()->setText(text);
}

const char* EditBox::getText() {
    if (!_native || !_native->textField()) return "";
    return _native->textField()->text().c_str();
}

void EditBox::setPosition(const Vec2& position) {
    if (_native) _native->setPosition(position);
}

void EditBox::setContentSize(const Size& size) {
    if (_native) _native->setContentSize(size);
}

void EditBox::openKeyboard() {
    if (!_native || !_native->textField()) return;
    // The field is made hidden; it shows while it edits.
    _native->textField()->setHidden(false);
    _native->openKeyboard();
}

void EditBox::closeKeyboard() {
    if (_native) _native->closeKeyboard();
}

bool EditBox::isEditing() const {
    return _native && _native->isEditState();
}

void EditBox::editingDidEnd() {
    // The field leaves the GL view once editing is over, however it ended.
    if (_native && _native->textField()) {
        _native->textField()->setHidden(true);
        _native->textField()->removeFromSuperview();
    }
}

}  // namespace ge::ui
