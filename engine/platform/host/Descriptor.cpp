#include "platform/host/Descriptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ge::host {

bool sendAll(int descriptor, const char* data, size_t length) {
    while (length > 0) {
        // A socket peer that has gone must not raise SIGPIPE; plain pipes fall back to write.
        ssize_t sent = ::send(descriptor, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == ENOTSOCK) sent = ::write(descriptor, data, length);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

bool readByte(int descriptor, char* byte) {
    for (;;) {
        const ssize_t got = ::read(descriptor, byte, 1);
        if (got < 0 && errno == EINTR) continue;
        return got == 1;
    }
}

void closeDescriptor(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}

}  // namespace ge::host
