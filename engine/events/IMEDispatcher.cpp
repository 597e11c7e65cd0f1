/*
 * Routes input-method traffic through a hidden Impl that holds a list of registered receivers and
 * one attached receiver. Typed text and deletions go only to the attached receiver, while show and
 * hide notices go through notifyAll to every registered one. Attaching also registers a receiver,
 * and removing one also clears its attachment, so the attached receiver is always on the list.
 */
#include "events/IMEDispatcher.h"

#include <algorithm>
#include <list>

namespace ge {

// Neither field owns the receivers it points to: nothing here deletes them.
class IMEDispatcher::Impl {
  public:
    std::list<IMEDelegate*> delegates;
    IMEDelegate* delegateWithIme = nullptr;
};

IMEDispatcher::IMEDispatcher() : _impl(new Impl) {}

IMEDispatcher::~IMEDispatcher() {
    delete _impl;
    _impl = nullptr;
}

IMEDispatcher* IMEDispatcher::getInstance() {
    // The function-local static is built on the first call, that first call is thread-safe from
    // C++11 on, and the instance is destroyed at program exit.
    static IMEDispatcher instance;
    return &instance;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t len) {
    // Null text, a length of zero, or no attached receiver drops the input without any call.
    if (!text || !_impl || len == 0 || !_impl->delegateWithIme) return;
    _impl->delegateWithIme->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (!_impl || !_impl->delegateWithIme) return;
    _impl->delegateWithIme->deleteBackward();
}

namespace {
template <class F>
void notifyAll(IMEDispatcher::Impl* impl, F call) {
    if (!impl) return;
    // A copy: a receiver may unregister itself from inside the notice.
    std::list<IMEDelegate*> delegates = impl->delegates;
    for (IMEDelegate* delegate : delegates) {
        // Null entries are skipped, though addDelegate never stores one.
        if (delegate) call(delegate);
    }
}
}  // namespace

void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info) {
    notifyAll(_impl, [&info](IMEDelegate* d) { d->keyboardWillShow(info); });
}

void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info) {
    notifyAll(_impl, [&info](IMEDelegate* d) { d->keyboardDidShow(info); });
}

void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info) {
    notifyAll(_impl, [&info](IMEDelegate* d) { d->keyboardWillHide(info); });
}

void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info) {
    notifyAll(_impl, [&info](IMEDelegate* d) { d->keyboardDidHide(info); });
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate) {
    if (!delegate || !_impl) return;
    auto& list = _impl->delegates;
    // Duplicates are ignored, so each receiver hears a given notice once.
    if (std::find(list.begin(), list.end(), delegate) == list.end()) list.push_back(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate) {
    if (!delegate || !_impl) return;
    _impl->delegates.remove(delegate);
    if (_impl->delegateWithIme == delegate) _impl->delegateWithIme = nullptr;
}

bool IMEDispatcher::attachDelegate(IMEDelegate* delegate) {
    if (!delegate || !_impl) return false;
    addDelegate(delegate);
    // This replaces any previously attached receiver without telling it, and that receiver stays
    // registered for notices.
    _impl->delegateWithIme = delegate;
    return true;
}

void IMEDispatcher::detachDelegate(IMEDelegate* delegate) {
    // Only the receiver that is currently attached can detach, and it stays registered.
    if (!_impl || !delegate || _impl->delegateWithIme != delegate) return;
    _impl->delegateWithIme = nullptr;
}

IMEDelegate* IMEDispatcher::getAttachedDelegate() const {
    return _impl ? _impl->delegateWithIme : nullptr;
}

}  // namespace ge
