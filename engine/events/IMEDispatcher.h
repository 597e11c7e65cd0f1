#pragma once

#include <cstddef>

#include "events/IMEDelegate.h"

namespace ge {

// Hands keyboard text to the one attached receiver and keyboard notices to every
// registered receiver. Main thread only, apart from the first getInstance.
class IMEDispatcher {
  public:
    static IMEDispatcher* getInstance();

    void dispatchInsertText(const char* text, size_t len);
    void dispatchDeleteBackward();
    void dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info);

    // Registration: a receiver hears keyboard notices while registered, and typed text
    // while attached. Attaching registers it too; removing it also detaches it.
    void addDelegate(IMEDelegate* delegate);
    void removeDelegate(IMEDelegate* delegate);
    bool attachDelegate(IMEDelegate* delegate);
    void detachDelegate(IMEDelegate* delegate);
    IMEDelegate* getAttachedDelegate() const;

    class Impl;

  private:
    IMEDispatcher();
    ~IMEDispatcher();
    IMEDispatcher(const IMEDispatcher&) = delete;
    IMEDispatcher& operator=(const IMEDispatcher&) = delete;

    Impl* _impl;
};

}  // namespace ge
