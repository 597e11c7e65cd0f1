/*
 * Wraps POSIX file calls for the engine: existence and size checks, making folders, removing
 * trees, atomic writes through a temporary file, and keeping a file and its companions (the same
 * path with extra endings) under numbered aside names. Aside names run path+suffix, path+suffix-2,
 * -3 and so on. The scans take the first number at which neither the name nor any companion name
 * has an entry as the end of the series. linkAsideWith and renameAsideWith give back from/to
 * pairs, which removeOldNames finishes for links and takeBackNames undoes.
 */
#include "platform/host/FileManager.h"

#include "foundation/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace ge::host {
namespace {

// nftw's callback cannot carry state; the walk runs on one thread at a time per
// thread, so a thread-local slot is enough.
thread_local std::string tFailedRemoval;

// nftw calls this for each entry after its contents (FTW_DEPTH), so remove() only meets folders
// already emptied; returning -1 stops the walk and keeps the failing path.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    if (::remove(path) != 0) {
        tFailedRemoval = path;
        return -1;
    }
    return 0;
}

// write() may take fewer bytes than asked or be cut short by a signal; this loops until every byte
// is out, and returns false on any other error with errno left set.
bool writeAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Uses lstat, so a dangling symbolic link still counts as a taken name where stat would see
// nothing.
bool isEntry(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// A companion of the aside name has an entry: the name is not free.
bool companionTaken(const std::string& name, const std::vector<std::string>& companions) {
    for (const std::string& companion : companions) {
        if (isEntry(name + companion)) return true;
    }
    return false;
}

// Renames `from` to `to` only when no entry has that name (rename() would
// replace it); logs why not, the move named by `how` ("to", "back to").
bool renameToFreeName(const std::string& from, const std::string& to, const char* how) {
    // Checked first because rename() would silently replace an entry with the target name.
    const bool taken = isEntry(to);
    if (!taken && ::rename(from.c_str(), to.c_str()) == 0) return true;
    ge::log("FileManager: move %s %s %s: %s", from.c_str(), how, to.c_str(),
            taken ? "the name is taken" : std::strerror(errno));
    return false;
}

// Compares device and inode through lstat: true when both names are hard links to one file, not
// when one is a symbolic link to the other.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat x, y;
    return ::lstat(a.c_str(), &x) == 0 && ::lstat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// parentOf("a/b/c") is "a/b", parentOf("/x") is "/", and a bare name gives ".".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool FileManager::exists(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a dangling link reports false here though isEntry sees it.
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t FileManager::fileSize(const std::string& path) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool FileManager::makeDirectory(const std::string& path) {
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    // An existing directory counts as success; an existing plain file of that name does not.
    return errno == EEXIST && isDirectory(path);
}

bool FileManager::makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    // The search starts at 1, so a leading slash makes no empty prefix: "/a/b/c" makes "/a", then
    // "/a/b", then the full path.
    for (std::size_t cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1)) {
        std::string prefix = path.substr(0, cut);
        if (!isDirectory(prefix) && !makeDirectory(prefix)) return false;
    }
    return isDirectory(path) || makeDirectory(path);
}

bool FileManager::removeTree(const std::string& path, std::string* failedPath) {
    tFailedRemoval.clear();
    if (path.empty()) return false;
    // FTW_PHYS does not follow symbolic links, so a link inside the tree is itself removed, never
    // what it points to; 64 caps the descriptors nftw holds open.
    int result = ::nftw(path.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
    if (result != 0) {
        // Falls back to the top path when nftw failed before any entry, as when the path does not
        // exist.
        if (failedPath) *failedPath = tFailedRemoval.empty() ? path : tFailedRemoval;
        return false;
    }
    return true;
}

bool FileManager::removePath(const std::string& path) {
    return !path.empty() && ::remove(path.c_str()) == 0;
}

bool FileManager::renamePath(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string FileManager::asideName(const std::string& path, const std::string& suffix, int number) {
    // Number 1 carries no digit: asideName("save", ".bak", 1) is "save.bak", and number 3 gives
    // "save.bak-3".
    return number <= 1 ? path + suffix : path + suffix + "-" + std::to_string(number);
}

std::string FileManager::nextAsideName(const std::string& path, const std::string& suffix,
                                       const std::vector<std::string>& companions) {
    int number = 1;
    // Skips a number whose companion name is taken even if the name itself is free: with companion
    // ".meta", "save.bak" is passed over when only "save.bak.meta" exists.
    while (number < INT_MAX) {
        const std::string name = asideName(path, suffix, number);
        if (!isEntry(name) && !companionTaken(name, companions)) break;
        ++number;
    }
    return asideName(path, suffix, number);
}

std::string FileManager::linkAside(const std::string& path, const std::string& suffix,
                                   const std::vector<std::string>& companions) {
    // A file already hard-linked under an aside name is not linked again, so repeated calls give
    // back the same name.
    const std::string linked = linkedAside(path, suffix, companions);
    if (!linked.empty()) return linked;
    // link() never replaces an entry, so a name another process takes meanwhile is
    // skipped like one found taken.
    for (int number = 1; number < INT_MAX; ++number) {
        const std::string name = asideName(path, suffix, number);
        if (companionTaken(name, companions)) continue;
        if (::link(path.c_str(), name.c_str()) == 0) return name;
        // Only a taken name moves on to the next number; any other link error, such as a missing
        // source, gives "" at once.
        if (errno != EEXIST) {
            ge::log("FileManager: link %s as %s: %s", path.c_str(), name.c_str(), std::strerror(errno));
            return "";
        }
    }
    return "";
}

std::string FileManager::linkedAside(const std::string& path, const std::string& suffix,
                                     const std::vector<std::string>& companions) {
    struct stat file;
    // Only a regular file with at least two links can already be kept under an aside name;
    // anything else gives "" without a scan.
    if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_nlink < 2) return "";
    // Names are given in order, so the one looked for comes before the first free name.
    struct stat other;
    for (int number = 1; number < INT_MAX; ++number) {
        const std::string name = asideName(path, suffix, number);
        // A free name with a taken companion is a gap left where a file went while its companions
        // stayed; the scan passes it and stops only at a fully free number.
        if (::lstat(name.c_str(), &other) != 0) {
            if (!companionTaken(name, companions)) return "";
            continue;
        }
        if (other.st_dev == file.st_dev && other.st_ino == file.st_ino) return name;
    }
    return "";
}

std::string FileManager::newestAsideName(const std::string& path, const std::string& suffix,
                                         const std::vector<std::string>& companions) {
    // Each taken name overwrites the last, so the result is the highest-numbered one before the
    // first fully free number, or "" when none is taken.
    std::string newest;
    for (int number = 1; number < INT_MAX; ++number) {
        const std::string name = asideName(path, suffix, number);
        if (isEntry(name)) {
            newest = name;
        } else if (!companionTaken(name, companions)) {
            break;
        }
    }
    return newest;
}

std::string FileManager::renameAside(const std::string& path, const std::string& suffix) {
    struct stat info;
    for (int number = 1; number < INT_MAX; ++number) {
        const std::string name = asideName(path, suffix, number);
        if (::lstat(name.c_str(), &info) == 0) continue;
        // Each name is checked with lstat first; only an ENOENT answer lets the rename go ahead,
        // and any other lstat error or a failed rename is logged and gives "".
        if (errno == ENOENT && ::rename(path.c_str(), name.c_str()) == 0) return name;
        ge::log("FileManager: move %s to %s: %s", path.c_str(), name.c_str(), std::strerror(errno));
        return "";
    }
    return "";
}

std::string FileManager::moveAside(const std::string& path, const std::string& suffix) {
    // Links first, so the file is never without a name; only when linking fails does it fall back
    // to a rename.
    const std::string name = linkAside(path, suffix);
    if (name.empty()) return renameAside(path, suffix);
    if (::unlink(path.c_str()) == 0) return name;
    // The aside link is removed again, so the file keeps only its first name.
    ge::log("FileManager: move %s aside: cannot remove it: %s", path.c_str(), std::strerror(errno));
    ::unlink(name.c_str());
    return "";
}

bool FileManager::linkAsideWith(const std::string& path, const std::string& suffix,
                                const std::vector<std::string>& companions, std::vector<AsideName>* given) {
    given->clear();
    const bool present = isEntry(path);
    // With the file present it is linked aside; without it, the companions go beside its newest
    // kept name, as after a call that stopped.
    const std::string kept = present ? linkAside(path, suffix, companions) : newestAsideName(path, suffix, companions);
    if (present && kept.empty()) return false;
    std::vector<AsideName> names;
    bool linked = true;
    for (const std::string& companion : companions) {
        const std::string from = path + companion;
        if (!isEntry(from)) continue;
        const std::string beside = kept.empty() ? "" : kept + companion;
        // Already linked beside the kept name by an earlier call: recorded, not linked again.
        if (!beside.empty() && sameFile(from, beside)) {
            names.push_back({from, beside});
            continue;
        }
        // Kept under a name of its own by an earlier call that stopped.
        const std::string ownBefore = linkedAside(from, suffix);
        if (!ownBefore.empty()) {
            names.push_back({from, ownBefore});
            continue;
        }
        if (!beside.empty()) {
            // Linking beside the kept name keeps the file and its companion under one number;
            // EEXIST there falls through to a name in the companion's own series.
            if (::link(from.c_str(), beside.c_str()) == 0) {
                names.push_back({from, beside});
                continue;
            }
            // A file kept there before this one is never replaced.
            if (errno != EEXIST) {
                ge::log("FileManager: link %s beside %s: %s", from.c_str(), kept.c_str(), std::strerror(errno));
                linked = false;
                break;
            }
        }
        const std::string own = linkAside(from, suffix);
        if (own.empty()) {
            linked = false;
            break;
        }
        names.push_back({from, own});
    }
    if (present) names.push_back({path, kept});
    // On any failure the links already made are removed again, leaving only the original names,
    // and given stays empty.
    if (!linked) {
        takeBackNames(names, true);
        return false;
    }
    *given = std::move(names);
    return true;
}

bool FileManager::renameAsideWith(const std::string& path, const std::string& suffix,
                                  const std::vector<std::string>& companions, std::vector<AsideName>* given) {
    given->clear();
    const bool present = isEntry(path);
    const std::string kept =
        present ? nextAsideName(path, suffix, companions) : newestAsideName(path, suffix, companions);
    // The file goes first: a stop before its companions follow leaves them where a
    // file is missing, and they go beside it (its newest kept name) the next time.
    std::vector<AsideName> names;
    // moved starts true when the file is absent, so only its companions move; a failed rename
    // stops the loop at its next turn.
    bool moved = !present || renameToFreeName(path, kept, "to");
    if (present && moved) names.push_back({path, kept});
    for (const std::string& companion : companions) {
        if (!moved) break;
        const std::string from = path + companion;
        if (!isEntry(from)) continue;
        std::string to = kept.empty() ? "" : kept + companion;
        // A companion whose name beside the kept file is taken, or that has no kept file, gets the
        // next free name in its own series, e.g. "save.meta.bak".
        if (to.empty() || isEntry(to)) to = nextAsideName(from, suffix);
        moved = renameToFreeName(from, to, "to");
        if (moved) names.push_back({from, to});
    }
    if (!moved) {
        // The entries already renamed are moved back in reverse order; a move back whose old name
        // is now taken is logged and left where it is.
        takeBackNames(names, false);
        return false;
    }
    *given = std::move(names);
    return true;
}

std::vector<FileManager::AsideName> FileManager::linkedAsideWith(const std::string& path, const std::string& suffix,
                                                                 const std::vector<std::string>& companions) {
    std::vector<AsideName> names;
    const std::string kept = linkedAside(path, suffix, companions);
    // A file at the path that is not also kept is its own, and so are its companions.
    if (kept.empty() && isEntry(path)) return names;
    const std::string beside = kept.empty() ? newestAsideName(path, suffix, companions) : kept;
    for (const std::string& companion : companions) {
        const std::string from = path + companion;
        if (!isEntry(from)) continue;
        if (!beside.empty() && sameFile(from, beside + companion)) {
            names.push_back({from, beside + companion});
            continue;
        }
        const std::string own = linkedAside(from, suffix);
        if (!own.empty()) names.push_back({from, own});
    }
    if (!kept.empty()) names.push_back({path, kept});
    return names;
}

bool FileManager::removeOldNames(const std::vector<AsideName>& names) {
    bool removed = true;
    for (const AsideName& name : names) {
        // An old name is unlinked only while it still names the same file as its kept name; a pair
        // that no longer matches is skipped, so a file put there since is not lost.
        if (!sameFile(name.from, name.to) || ::unlink(name.from.c_str()) == 0) continue;
        ge::log("FileManager: remove %s, also named %s: %s", name.from.c_str(), name.to.c_str(), std::strerror(errno));
        removed = false;
    }
    return removed;
}

bool FileManager::takeBackNames(const std::vector<AsideName>& names, bool linked) {
    bool back = true;
    // Renamed files go back in the reverse order of their moves: the companions
    // before their file, so that a stop leaves none apart from it.
    std::vector<AsideName> order = names;
    if (!linked) std::reverse(order.begin(), order.end());
    for (const AsideName& name : order) {
        if (linked) {
            // For links, the kept name is removed only while it still is the same file; the
            // original name keeps the data.
            if (!sameFile(name.to, name.from) || ::unlink(name.to.c_str()) == 0) continue;
            ge::log("FileManager: remove %s, also named %s: %s", name.to.c_str(), name.from.c_str(),
                    std::strerror(errno));
        } else if (renameToFreeName(name.to, name.from, "back to")) {
            continue;
        }
        back = false;
    }
    return back;
}

bool FileManager::isWritableFolder(const std::string& path) {
    // AT_EACCESS checks with the effective ids; search permission (X_OK) is also needed to make
    // entries in the folder.
    return !path.empty() && ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool FileManager::writeFileAtomically(const std::string& path, const void* bytes, std::size_t size) {
    // A null buffer is allowed only for an empty write; errno is set so that callers read the
    // reason as they do for other failures.
    if (path.empty() || (size > 0 && !bytes)) {
        errno = EINVAL;
        return false;
    }
    std::string folder = parentOf(path);
    // mkstemp replaces the six X's with a unique tail and makes the file exclusively, in the
    // target's folder, so the rename stays within one file system.
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        ge::log("FileManager: write %s: cannot create a temporary file: %s", path.c_str(), std::strerror(error));
        errno = error;
        return false;
    }
    // mkstemp makes the file 0600, so fchmod gives it 0644 before the data goes in; fsync puts the
    // data on disk before the rename can put it in place.
    bool ok =
        ::fchmod(fd, 0644) == 0 && writeAll(fd, static_cast<const unsigned char*>(bytes), size) && ::fsync(fd) == 0;
    int savedErrno = errno;
    // A failing close can still report a lost write, so it counts as a failure, but only the first
    // error is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    // rename replaces the target in one step: readers see either the old file or the whole new
    // one.
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        ge::log("FileManager: write %s: %s", path.c_str(), std::strerror(savedErrno));
        errno = savedErrno;
        return false;
    }
    // The rename itself is only durable once the folder's entry is on disk.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened or synced is passed over: the data is already written and
    // renamed.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

int FileManager::removeInterruptedWrites(const std::string& path) {
    std::string folder = parentOf(path);
    size_t slash = path.rfind('/');
    // Matches the names writeFileAtomically makes: "save.dat" gives the prefix "save.dat.tmp-"
    // followed by exactly six characters.
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string leftover = folder + "/" + name;
        struct stat info;
        // Only regular files are removed, so a folder or link with a matching name is left alone.
        if (::lstat(leftover.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::unlink(leftover.c_str()) == 0) {
            ge::log("FileManager: removed %s, left by an interrupted write", leftover.c_str());
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

std::string FileManager::executableDirectory() {
    char buffer[PATH_MAX];
    // readlink does not end its result with a NUL, so the string is built from the returned
    // length; on failure "." is returned.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return ".";
    std::string path(buffer, static_cast<std::size_t>(length));
    return parentOf(path);
}

}  // namespace ge::host
