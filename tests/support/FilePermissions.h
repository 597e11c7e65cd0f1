#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ge::test {

// While it lives, file permissions refuse the calling thread as they refuse any
// user: it lacks the capabilities that let root read, write and search whatever
// it likes (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH). They stay permitted, and
// come back when it ends. Tests run as root here, and a file of mode 000 would
// otherwise open for them. Capabilities belong to each thread: the game does its
// file work on the main thread. A process without them is left as it is.
class FilePermissionsApply {
  public:
    FilePermissionsApply() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~FilePermissionsApply() {
        if (lowered_) syscall(SYS_capset, &header_, saved_);
    }
    FilePermissionsApply(const FilePermissionsApply&) = delete;
    FilePermissionsApply& operator=(const FilePermissionsApply&) = delete;

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// The file at the path cannot be opened for reading by this thread because of
// permissions (and not because it is missing).
inline bool isReadRefused(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

// The file at the path cannot be opened for writing by this thread because of
// permissions (and not because it is missing).
inline bool isWriteRefused(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

// A file can be made in the folder by this thread (the one made to see is
// removed again): false when the folder's permissions refuse it.
inline bool canMakeFileIn(const std::string& folder) {
    const std::string probe = folder + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace ge::test
