/*
 * Opens a library by trying each candidate name with dlopen, then looks symbols up in it with
 * dlsym, logging under the feature's name when either step fails; find relies on open having
 * stored both the handle and the name that succeeded.
 */
#include "platform/host/SharedLibrary.h"

#include "foundation/Log.h"

#include <dlfcn.h>

namespace ge::host {

bool SharedLibrary::open(std::initializer_list<const char*> names) {
    // A second call keeps the library already open and ignores the new names.
    if (_handle) return true;
    std::string tried, reason;
    for (const char* name : names) {
        if ((_handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))) {
            _name = name;
            return true;
        }
        const char* error = dlerror();
        if (!tried.empty()) tried += ", ";
        tried += name;
        // Only the last name's error reaches the log line.
        reason = error ? error : "unknown error";
    }
    log("%s is not available: cannot open %s (%s)", _feature.c_str(), tried.empty() ? "any library" : tried.c_str(),
        reason.c_str());
    return false;
}

void* SharedLibrary::find(const char* symbol) const {
    if (!_handle) return nullptr;
    // Clears any earlier error, so the dlerror below reports this lookup alone.
    dlerror();
    void* address = dlsym(_handle, symbol);
    if (!address) {
        const char* error = dlerror();
        log("%s is not available: %s has no %s (%s)", _feature.c_str(), _name.c_str(), symbol,
            error ? error : "null symbol");
    }
    return address;
}

}  // namespace ge::host
