// The database's connections when descriptors run short: SQLite's made in
// descriptors kept aside for them, the database's folder synced before their
// first commit, never kept when their files opened only for reading or their
// hold on the files broke, and 503 while no sound one can be made;
// PostgreSQL's made again once descriptors are back.
#include "SqliteDatabase.h"
#include "server/ServerFixture.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

// What a descriptor of this process is open on, read without opening anything.
std::string openOn(int fd) {
    char link[PATH_MAX];
    const ssize_t size = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
    return size > 0 ? std::string(link, static_cast<size_t>(size)) : "";
}

// The syncs of one folder, and of the write-ahead log in it, while a test
// watches them (FolderSyncs): in the order they came, 'F' for the folder and
// 'L' for the log.
namespace syncs {
std::mutex mutex;
bool watching = false;
bool failFolder = false;
dev_t device = 0;
ino_t node = 0;
std::string log;
std::string seen;
}  // namespace syncs

// Whether the sync of `fd` is to fail; recorded when watched, with nothing
// opened to tell what it is (the process may have no descriptor left).
bool syncFails(int fd) {
    std::lock_guard<std::mutex> lock(syncs::mutex);
    if (!syncs::watching) return false;
    struct stat on {};
    if (::fstat(fd, &on) == 0 && S_ISDIR(on.st_mode) && on.st_dev == syncs::device && on.st_ino == syncs::node) {
        syncs::seen += 'F';
        return syncs::failFolder;
    }
    if (openOn(fd) == syncs::log) syncs::seen += 'L';
    return false;
}

// Syncs `fd` with the library's `next`, unless it is to fail.
int sync(int (*next)(int), int fd) {
    if (!syncFails(fd)) return next(fd);
    errno = EIO;
    return -1;
}

}  // namespace
}  // namespace velloria::test

// SQLite syncs its files with fdatasync, a folder with fsync or fdatasync:
// in this program both go through here, so that a test can see which files
// are synced, in what order, and have the folder's syncs fail.
extern "C" int fsync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return velloria::test::sync(next, fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return velloria::test::sync(next, fd);
}

namespace velloria::test {
namespace {

// How many descriptors below `limit` are open on `path`.
int descriptorsOn(const std::string& path, int limit) {
    int count = 0;
    for (int fd = 0; fd < limit; ++fd) count += openOn(fd) == path ? 1 : 0;
    return count;
}

// The highest descriptor the process has open.
int highestDescriptor() {
    int highest = 2;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(folder)) highest = std::max(highest, std::atoi(entry->d_name));
        closedir(folder);
    }
    return highest;
}

// While it lives, the process has no descriptor left: its soft limit is
// lowered to a few hundred above what it has open, and every descriptor below
// that is taken (/dev/null until EMFILE). All go back, and the limit is
// restored, when it ends.
class DescriptorShortage {
  public:
    DescriptorShortage() {
        getrlimit(RLIMIT_NOFILE, &_saved);
        _limit = highestDescriptor() + 256;
        rlimit lowered = _saved;
        lowered.rlim_cur = std::min(static_cast<rlim_t>(_limit), _saved.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                _error = errno;
                break;
            }
            _taken.push_back(fd);
        }
    }
    ~DescriptorShortage() {
        for (int fd : _taken) ::close(fd);
        setrlimit(RLIMIT_NOFILE, &_saved);
    }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    // EMFILE once every descriptor is taken.
    int error() const { return _error; }
    int limit() const { return _limit; }

  private:
    rlimit _saved{};
    int _limit = 0;
    int _error = 0;
    std::vector<int> _taken;
};

// SQLite's calls to the system, replaced while it lives: the unix VFS's
// "open", its reads and its writes (pread64 and pwrite64, or pread and pwrite
// where that is what it uses) go through the faults asked for, every open is
// counted by file name, and every sleep of a connection waiting for a lock is
// counted.
class FileFaults {
  public:
    FileFaults() {
        State& state = this->state();
        state.vfs = sqlite3_vfs_find(nullptr);
        replace("open", &state.realOpen, reinterpret_cast<sqlite3_syscall_ptr>(&open));
        replace("pread64", &state.realPread64, reinterpret_cast<sqlite3_syscall_ptr>(&pread64));
        replace("pread", &state.realPread, reinterpret_cast<sqlite3_syscall_ptr>(&pread));
        replace("pwrite64", &state.realPwrite64, reinterpret_cast<sqlite3_syscall_ptr>(&pwrite64));
        replace("pwrite", &state.realPwrite, reinterpret_cast<sqlite3_syscall_ptr>(&pwrite));
        state.realSleep = state.vfs->xSleep;
        state.vfs->xSleep = &sleep;
    }
    ~FileFaults() {
        State& state = this->state();
        for (const auto& [name, real] : state.replaced) state.vfs->xSetSystemCall(state.vfs, name, *real);
        state.replaced.clear();
        state.vfs->xSleep = state.realSleep;
        std::lock_guard<std::mutex> lock(state.mutex);
        state.sleeps = 0;
        state.readHeld = state.readLetGo = false;
        state.failWritableOpenOf.clear();
        state.failOpensOf.clear();
        state.failNextOpensOf.clear();
        state.failingOpens = 0;
        state.beforeOpenOf.clear();
        state.beforeOpen = nullptr;
        state.failWriteTo.clear();
        state.opens.clear();
    }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // The next read-write open of `path` fails with EMFILE; SQLite then opens
    // it read-only.
    void failNextWritableOpen(const std::string& path) { set(&State::failWritableOpenOf, path); }
    // The next `count` opens of `path` fail with EMFILE, read-only ones too.
    void failNextOpens(const std::string& path, int count) {
        State& state = this->state();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.failNextOpensOf = path;
        state.failingOpens = count;
    }
    // Every open of a file whose name starts with `prefix` fails with EMFILE;
    // an empty prefix ends that.
    void failEveryOpen(const std::string& prefix) { set(&State::failOpensOf, prefix); }
    // The next open of `path` runs `first` (once) before it opens the file.
    void beforeNextOpen(const std::string& path, std::function<void()> first) {
        State& state = this->state();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.beforeOpenOf = path;
        state.beforeOpen = std::move(first);
    }
    // The next write to `path` fails with EIO.
    void failNextWrite(const std::string& path) { set(&State::failWriteTo, path); }
    // The next read of any file by the calling thread waits until
    // letReadGo(); awaitReadHeld() waits until it does, and says whether it
    // did within a generous bound.
    static void holdNextReadOnThisThread() { tHoldNextRead = true; }
    bool awaitReadHeld() {
        State& state = this->state();
        std::unique_lock<std::mutex> lock(state.mutex);
        return state.changed.wait_for(lock, std::chrono::seconds(30), [&] { return state.readHeld; });
    }
    void letReadGo() {
        State& state = this->state();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.readLetGo = true;
        }
        state.changed.notify_all();
    }
    // How many times SQLite opened `path`, or tried to.
    int opens(const std::string& path) {
        State& state = this->state();
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.opens[path];
    }
    // How many times a connection slept, waiting for a lock.
    int sleeps() {
        State& state = this->state();
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.sleeps;
    }
    // Whether the fault asked of the next read-write open came.
    bool writableOpenFailed() {
        State& state = this->state();
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.failWritableOpenOf.empty();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool readHeld = false;
        bool readLetGo = false;
        sqlite3_vfs* vfs = nullptr;
        std::vector<std::pair<const char*, sqlite3_syscall_ptr*>> replaced;
        sqlite3_syscall_ptr realOpen = nullptr;
        sqlite3_syscall_ptr realPread64 = nullptr;
        sqlite3_syscall_ptr realPread = nullptr;
        sqlite3_syscall_ptr realPwrite64 = nullptr;
        sqlite3_syscall_ptr realPwrite = nullptr;
        int (*realSleep)(sqlite3_vfs*, int) = nullptr;
        int sleeps = 0;
        std::string failWritableOpenOf;
        std::string failOpensOf;
        std::string failNextOpensOf;
        int failingOpens = 0;
        std::string beforeOpenOf;
        std::function<void()> beforeOpen;
        std::string failWriteTo;
        std::map<std::string, int> opens;
    };
    static State& state() {
        static State state;
        return state;
    }
    static inline thread_local bool tHoldNextRead = false;

    // Puts `replacement` in the place of the system call `name`, when SQLite
    // uses it; what it replaced goes to `real`.
    void replace(const char* name, sqlite3_syscall_ptr* real, sqlite3_syscall_ptr replacement) {
        State& state = this->state();
        *real = state.vfs->xGetSystemCall(state.vfs, name);
        if (!*real) return;
        state.vfs->xSetSystemCall(state.vfs, name, replacement);
        state.replaced.emplace_back(name, real);
    }
    void set(std::string State::*field, const std::string& value) {
        State& state = this->state();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.*field = value;
    }

    static int open(const char* path, int flags, int mode) {
        State& state = FileFaults::state();
        bool fail = false;
        std::function<void()> first;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            ++state.opens[path];
            if (!state.failWritableOpenOf.empty() && state.failWritableOpenOf == path &&
                (flags & O_ACCMODE) == O_RDWR) {
                state.failWritableOpenOf.clear();
                fail = true;
            }
            if (state.failingOpens > 0 && state.failNextOpensOf == path) {
                --state.failingOpens;
                fail = true;
            }
            if (!state.failOpensOf.empty() && std::string(path).rfind(state.failOpensOf, 0) == 0) fail = true;
            if (state.beforeOpen && state.beforeOpenOf == path) first.swap(state.beforeOpen);
        }
        if (first) first();
        if (fail) {
            errno = EMFILE;
            return -1;
        }
        return reinterpret_cast<int (*)(const char*, int, int)>(state.realOpen)(path, flags, mode);
    }
    static void holdRead() {
        if (!tHoldNextRead) return;
        tHoldNextRead = false;
        State& state = FileFaults::state();
        std::unique_lock<std::mutex> lock(state.mutex);
        state.readHeld = true;
        state.changed.notify_all();
        state.changed.wait(lock, [&] { return state.readLetGo; });
    }
    static ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
        holdRead();
        return reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(state().realPread64)(fd, data, size, offset);
    }
    static ssize_t pread(int fd, void* data, size_t size, off_t offset) {
        holdRead();
        return reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(state().realPread)(fd, data, size, offset);
    }
    static int sleep(sqlite3_vfs* vfs, int microseconds) {
        State& state = FileFaults::state();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            ++state.sleeps;
        }
        return state.realSleep(vfs, microseconds);
    }
    static bool writeFails(int fd) {
        State& state = FileFaults::state();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.failWriteTo.empty() || openOn(fd) != state.failWriteTo) return false;
        state.failWriteTo.clear();
        return true;
    }
    static ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
        if (writeFails(fd)) {
            errno = EIO;
            return -1;
        }
        return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(state().realPwrite64)(fd, data, size,
                                                                                                    offset);
    }
    static ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
        if (writeFails(fd)) {
            errno = EIO;
            return -1;
        }
        return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(state().realPwrite)(fd, data, size,
                                                                                                  offset);
    }
};

// While it lives, the syncs of `folder`, and of the write-ahead log `log` in
// it, are recorded in the order they come; the folder's fail with EIO while
// asked to.
class FolderSyncs {
  public:
    FolderSyncs(const std::string& folder, const std::string& log) {
        struct stat at {};
        ::stat(folder.c_str(), &at);
        std::lock_guard<std::mutex> lock(syncs::mutex);
        syncs::device = at.st_dev;
        syncs::node = at.st_ino;
        syncs::log = log;
        syncs::seen.clear();
        syncs::watching = true;
    }
    ~FolderSyncs() {
        std::lock_guard<std::mutex> lock(syncs::mutex);
        syncs::watching = syncs::failFolder = false;
    }
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;

    void failFolder(bool fail) {
        std::lock_guard<std::mutex> lock(syncs::mutex);
        syncs::failFolder = fail;
    }
    // 'F' for each sync of the folder, 'L' for each of the log, in order.
    std::string seen() {
        std::lock_guard<std::mutex> lock(syncs::mutex);
        return syncs::seen;
    }
};

// A connection of the test's own to the database file, which holds the
// write lock while told to. Its files are open from the start, so that it
// needs no descriptor later.
class WriteLock {
  public:
    explicit WriteLock(const std::string& path) {
        sqlite3_open(path.c_str(), &_db);
        sqlite3_exec(_db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    ~WriteLock() { sqlite3_close(_db); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool hold() { return sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
    void release() { sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr); }
    // Ends the hold with a write of its own.
    void commit() {
        sqlite3_exec(_db, "INSERT OR REPLACE INTO settings(name, value) VALUES('test', 'written')", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
    }

  private:
    sqlite3* _db = nullptr;
};

// What work on several threads threw, each failure kept as it was thrown:
// while the process has no descriptor left, the sanitizers cannot look at a
// polymorphic object they have not seen before (they check its memory with a
// pipe), so nothing asks an exception what it says until descriptors are back.
using Failures = std::vector<std::exception_ptr>;

// The first failure's text, empty when there was none.
std::string firstFailure(const Failures& failures) {
    for (const std::exception_ptr& failure : failures) {
        if (!failure) continue;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            return error.what();
        }
    }
    return "";
}

// Threads that each run work(i), i from 0, once told to go. They start, and
// end, only while the process has descriptors: the sanitizers look at a
// thread's state as it starts and ends, and know it from then on. In between
// they may work while the process has none.
class Crew {
  public:
    Crew(int count, std::function<void(int)> work) : _work(std::move(work)), _failures(static_cast<size_t>(count)) {
        for (int i = 0; i < count; ++i) {
            _threads.emplace_back([this, i] {
                std::unique_lock<std::mutex> lock(_mutex);
                _changed.wait(lock, [this] { return _going; });
                lock.unlock();
                try {
                    _work(i);
                } catch (...) {
                    _failures[static_cast<size_t>(i)] = std::current_exception();
                }
                lock.lock();
                ++_ended;
                _changed.notify_all();
                _changed.wait(lock, [this] { return _leaving; });
            });
        }
    }
    ~Crew() {
        go();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _leaving = true;
        }
        _changed.notify_all();
        for (auto& thread : _threads) thread.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    void go() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _going = true;
        }
        _changed.notify_all();
    }
    // How many have done their work.
    int ended() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _ended;
    }
    // Tells them to go, and waits until every one has done its work; what each threw.
    Failures finish() {
        go();
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [this] { return _ended == static_cast<int>(_threads.size()); });
        return _failures;
    }

  private:
    std::function<void(int)> _work;
    Failures _failures;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _going = false;
    bool _leaving = false;
    int _ended = 0;
    std::vector<std::thread> _threads;
};

// A SQLite database file in a folder of its own, named as the system names it.
class SqliteFile : public testing::Test {
  protected:
    void SetUp() override {
        path = std::filesystem::canonical(ge::test::makeTempDir("server-descriptors")).string() + "/server.db";
    }
    std::string folder() const { return std::filesystem::path(path).parent_path().string(); }

    // Closes every connection of the database's pool: a write of a gift
    // fails, and a gift is not made again after a failure.
    void dropThePool(SqliteDatabase& database) {
        FileFaults faults;
        faults.failNextWrite(path + "-wal");
        EXPECT_THROW(database.addGift({"t", "m", 5, 0}), DatabaseError);
    }

    // Lets the crew's registrations go at once while the test holds the
    // database's write lock, so that each holds a connection of the pool (or
    // is making one) before any of them may write: with as many as the
    // pool's limit, the pool then has all its connections. What each
    // registration threw. `limit` bounds the descriptors looked at.
    Failures registerAtOnce(Crew& registrations, int count, WriteLock& lock, int limit) {
        if (!lock.hold()) {
            return {std::make_exception_ptr(std::runtime_error("the test could not take the write lock"))};
        }
        registrations.go();
        // Every connection of the pool has its write-ahead log open, beside
        // the test's own; one registration waits for the lock (up to
        // kDatabaseWait, 5 s, from when it asked for a connection), the
        // others wait behind it with their connections. Registrations that
        // could not get a connection end.
        const std::string wal = path + "-wal";
        for (int i = 0; i < 1000 && descriptorsOn(wal, limit) < count + 1 && registrations.ended() < count - 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        lock.release();
        return registrations.finish();
    }

    std::string path;
};

// Every descriptor of the process is taken after the database was made;
// registrations and receipts that need new connections of the pool still
// succeed, and once the descriptors are back every write does. (Nothing is
// checked, or printed, until the descriptors are back; the database is used
// through its interface before, so that the sanitizers know it.)
TEST_F(SqliteFile, WritesSucceedWhileTheProcessHasNoDescriptorLeft) {
    constexpr int kConnections = 4;
    std::unique_ptr<Database> database = std::make_unique<SqliteDatabase>(path, kConnections);
    ASSERT_EQ(database->registerUser(registrationUuid(1000)), 1);
    WriteLock lock(path);
    std::vector<int64_t> users(kConnections);
    std::vector<int> received(kConnections);
    Crew registering(kConnections, [&](int i) { database->registerUser(registrationUuid(i)); });
    Crew receiving(kConnections, [&](int i) {
        users[static_cast<size_t>(i)] = database->registerUser(registrationUuid(i));
        received[static_cast<size_t>(i)] =
            database->receiveGiftOf(users[static_cast<size_t>(i)], registrationUuid(i), 1);
    });
    int shortageError = 0;
    int64_t handed = 0;
    Failures registrations;
    Failures receipts;
    {
        DescriptorShortage shortage;
        shortageError = shortage.error();
        registrations = registerAtOnce(registering, kConnections, lock, shortage.limit());
        try {
            handed = database->addGift({"t", "m", 5, 0});
        } catch (...) {
            registrations.push_back(std::current_exception());
        }
        receipts = receiving.finish();
    }
    ASSERT_EQ(shortageError, EMFILE);
    EXPECT_EQ(firstFailure(registrations), "");
    EXPECT_EQ(handed, kConnections + 1);
    EXPECT_EQ(firstFailure(receipts), "");
    for (int i = 0; i < kConnections; ++i) EXPECT_TRUE(received[static_cast<size_t>(i)]) << i;
    // No connection of the pool was left unable to write.
    Crew writing(2 * kConnections, [&](int i) {
        for (int n = 0; n < 8; ++n) database->registerUser(registrationUuid(100 + 8 * i + n));
        database->setMaintenance(false);
    });
    EXPECT_EQ(firstFailure(writing.finish()), "");
    for (int i = 0; i < kConnections; ++i) EXPECT_TRUE(database->isGiftReceived(users[static_cast<size_t>(i)], 1));
}

// SQLite opens the database, its write-ahead log or its shared memory
// read-only when it cannot open it for writing, here for want of a
// descriptor, and cannot open it at all when that fails too; the connection
// is found out as it is made, and made again, and every write succeeds.
struct OpenFault {
    const char* name;
    const char* file;  // after the database's name
    bool notAtAll;     // the read-only open fails too
};

class OpenFaultTest : public SqliteFile, public testing::WithParamInterface<OpenFault> {};

TEST_P(OpenFaultTest, AConnectionWhoseFileDidNotOpenForWritingIsMadeAgain) {
    {
        SqliteDatabase database(path, 2);
        ASSERT_EQ(database.registerUser(registrationUuid(0)), 1);
        ASSERT_EQ(database.addGift({"t", "m", 5, 1}), 1);
    }
    // Another process's use leaves the write-ahead log and the shared
    // memory in place, as the test's own connection does with them kept.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        int keep = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        sqlite3_exec(db, "SELECT count(*) FROM users", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
        ASSERT_TRUE(std::filesystem::exists(path + "-shm"));
    }
    FileFaults faults;
    const std::string file = path + GetParam().file;
    if (GetParam().notAtAll) {
        faults.failNextOpens(file, 2);
    } else {
        faults.failNextWritableOpen(file);
    }
    std::string failure;
    try {
        SqliteDatabase database(path, 2);
        // A gift first: it is not made again after a failure, so the
        // connection must have been found out as it was made.
        EXPECT_EQ(database.addGift({"t", "m", 5, 1}), 1);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(database.registerUser(registrationUuid(i)), i + 1);
        EXPECT_TRUE(database.receiveGiftOf(1, registrationUuid(0), 2));
        database.setMaintenance(false);
    } catch (const DatabaseError& error) {
        failure = error.what();
    }
    EXPECT_TRUE(faults.writableOpenFailed()) << "the file was never opened";
    EXPECT_GE(faults.opens(file), GetParam().notAtAll ? 3 : 2) << "the file was not opened again";
    EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(Files, OpenFaultTest,
                         testing::Values(OpenFault{"DatabaseReadOnly", "", false}, OpenFault{"walReadOnly", "-wal", false},
                                         OpenFault{"shmReadOnly", "-shm", false},
                                         OpenFault{"DatabaseNotAtAll", "", true},
                                         OpenFault{"walNotAtAll", "-wal", true}, OpenFault{"shmNotAtAll", "-shm", true}),
                         [](const testing::TestParamInfo<OpenFault>& info) { return std::string(info.param.name); });

// A connection whose write failed (the system refused it) is closed with
// every other connection of the pool, whose shared memory it shares; the
// registration runs again on a new connection, which opens the files afresh.
TEST_F(SqliteFile, AConnectionThatFailedAWriteIsClosedWithEveryOther) {
    SqliteDatabase database(path, 2);
    const int limit = highestDescriptor() + 64;
    {
        WriteLock lock(path);
        Crew registering(2, [&](int i) { database.registerUser(registrationUuid(i)); });
        ASSERT_EQ(firstFailure(registerAtOnce(registering, 2, lock, limit)), "");
    }
    const std::string wal = path + "-wal";
    ASSERT_EQ(descriptorsOn(wal, limit), 2);
    FileFaults faults;
    faults.failNextWrite(path + "-wal");
    std::string failure;
    try {
        EXPECT_EQ(database.registerUser(registrationUuid(2)), 3);
    } catch (const DatabaseError& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, "");
    // The one connection left was made after the failure, with the shared memory opened again.
    EXPECT_EQ(descriptorsOn(wal, limit), 1);
    EXPECT_EQ(faults.opens(path + "-shm"), 1);
}

// However SQLite shares and defers the closing of its descriptors (one shared
// memory for every connection, a closed connection's database descriptor
// kept open while others hold locks), every connection of the pool closing
// leaves the descriptors kept aside for the connections whole: here after
// each of several rounds in which the pool has all its connections and then
// drops them at once, as a write of theirs failed.
TEST_F(SqliteFile, TheDescriptorsKeptAsideAreWholeAfterEveryDrop) {
    constexpr int kConnections = 4;
    constexpr int kWhole = 4 * kConnections;
    const int limit = highestDescriptor() + 256;
    const int before = descriptorsOn("/dev/null", limit);
    SqliteDatabase database(path, kConnections);
    ASSERT_EQ(database.registerUser(registrationUuid(0)), 1);
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            WriteLock lock(path);
            Crew registering(kConnections, [&](int i) { database.registerUser(registrationUuid(10 * round + i)); });
            ASSERT_EQ(firstFailure(registerAtOnce(registering, kConnections, lock, limit)), "");
        }
        ASSERT_EQ(descriptorsOn(path + "-wal", limit), kConnections);
        FileFaults faults;
        faults.failNextWrite(path + "-wal");
        // A gift is not made again after a failure: the pool is left empty.
        EXPECT_THROW(database.addGift({"t", "m", 5, 0}), DatabaseError);
        EXPECT_EQ(descriptorsOn(path, limit) + descriptorsOn(path + "-wal", limit) +
                      descriptorsOn(path + "-shm", limit),
                  0);
        EXPECT_EQ(descriptorsOn("/dev/null", limit) - before, kWhole);
    }
    EXPECT_EQ(database.registerUser(registrationUuid(1)), 1 + 4 * kConnections + 1);
}

// A new connection is checked without waiting for the writers: a read that
// needs one is answered while a registration waits for another process's
// write lock (on the pool's other connection, holding the server's turn to
// write).
TEST_F(SqliteFile, ANewConnectionIsCheckedWithoutWaitingForTheWriters) {
    SqliteDatabase database(path, 2);
    ASSERT_EQ(database.registerUser(registrationUuid(0)), 1);
    WriteLock lock(path);
    ASSERT_TRUE(lock.hold());
    FileFaults faults;
    Crew registering(1, [&](int) { database.registerUser(registrationUuid(1)); });
    registering.go();
    for (int i = 0; i < 3000 && faults.sleeps() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(faults.sleeps(), 0) << "the registration never waited for the lock";
    // Should the read wait for the lock, it is let go after a while, so that
    // the test ends: the read must have been answered before.
    std::optional<int64_t> found;
    Crew reading(1, [&](int) { found = database.findUser(registrationUuid(0)); });
    reading.go();
    for (int i = 0; i < 1000 && reading.ended() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool answeredWhileHeld = reading.ended() == 1;
    lock.release();
    EXPECT_EQ(firstFailure(reading.finish()), "");
    EXPECT_EQ(firstFailure(registering.finish()), "");
    EXPECT_TRUE(answeredWhileHeld) << "the read waited for the writers";
    EXPECT_EQ(found, 1);
    EXPECT_EQ(database.findUser(registrationUuid(1)), 2);
}

// A connection that is in use when another's hold on the files breaks is
// closed as it comes back, not used again, and no new one is made until it
// has: here a read waits on one connection while a registration's write on
// the other fails. The registration runs again once the read is done, on a
// new connection with the files opened afresh.
TEST_F(SqliteFile, AConnectionInUseWhenTheFilesBrokeIsClosedAsItComesBack) {
    SqliteDatabase database(path, 2);
    const int limit = highestDescriptor() + 64;
    ASSERT_EQ(database.registerUser(registrationUuid(0)), 1);
    {
        WriteLock lock(path);
        Crew registering(2, [&](int i) { database.registerUser(registrationUuid(1 + i)); });
        ASSERT_EQ(firstFailure(registerAtOnce(registering, 2, lock, limit)), "");
        // A write of the test's own: the pool's connections read the files
        // anew at their next turn.
        ASSERT_TRUE(lock.hold());
        lock.commit();
    }
    ASSERT_EQ(descriptorsOn(path + "-wal", limit), 2);
    FileFaults faults;
    std::optional<int64_t> found;
    Crew reading(1, [&](int) {
        FileFaults::holdNextReadOnThisThread();
        found = database.findUser(registrationUuid(0));
    });
    reading.go();
    ASSERT_TRUE(faults.awaitReadHeld()) << "the read never read the files";
    faults.failNextWrite(path + "-wal");
    int64_t registered = 0;
    Crew registering(1, [&](int) { registered = database.registerUser(registrationUuid(3)); });
    registering.go();
    for (int i = 0; i < 50 && registering.ended() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool registeredBeforeTheRead = registering.ended() == 1;
    faults.letReadGo();
    EXPECT_EQ(firstFailure(reading.finish()), "");
    EXPECT_EQ(firstFailure(registering.finish()), "");
    EXPECT_FALSE(registeredBeforeTheRead) << "a new connection was made beside the one in use";
    EXPECT_EQ(found, 1);
    EXPECT_EQ(registered, 4);
    // Only the connection made for the registration is left, with the
    // shared memory opened again.
    EXPECT_EQ(descriptorsOn(path + "-wal", limit), 1);
    EXPECT_EQ(faults.opens(path + "-shm"), 1);
}

// While a connection opens its files, the gate takes no newcomer: those that
// come then, while the process has no descriptor left, cannot take the
// descriptors given up for the files, and the read that needed the
// connection succeeds.
TEST_F(SqliteFile, NewcomersWhileAConnectionOpensItsFilesDoNotTakeItsDescriptors) {
    SqliteDatabase database(path, 2);
    ASSERT_EQ(database.registerUser(registrationUuid(0)), 1);
    dropThePool(database);
    Server server(database);
    ASSERT_TRUE(server.start());
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(server.port()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Made now, and connected as the connection opens the database file.
    std::vector<int> newcomers;
    for (int i = 0; i < 8; ++i) newcomers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    FileFaults faults;
    faults.beforeNextOpen(path, [&] {
        for (int fd : newcomers) connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        // Long enough for the gate to take them, were it let.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    std::optional<int64_t> found;
    Failures failures(1);
    int shortageError = 0;
    {
        DescriptorShortage shortage;
        shortageError = shortage.error();
        try {
            found = database.findUser(registrationUuid(0));
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (int fd : newcomers) close(fd);
    server.stop();
    ASSERT_EQ(shortageError, EMFILE);
    EXPECT_EQ(firstFailure(failures), "");
    EXPECT_EQ(found, 1);
    // Once, for reading and writing: the descriptors given up were there.
    EXPECT_EQ(faults.opens(path), 1);
}

// SQLite syncs the folder of a write-ahead log it has opened, so that the
// log's name outlives a power cut, at the log's first sync; but it opens the
// folder only then, on the worker that commits, and skips the sync without a
// word when the open fails for want of a descriptor. Here the pool's last
// connection to close, at a drop, took the log away, and the next
// connection, made while the process has no descriptor left, creates it
// anew: the folder is synced before its first commit syncs the log, and
// the descriptor the folder took is kept aside again.
TEST_F(SqliteFile, TheFolderIsSyncedBeforeTheFirstCommitWhileNoDescriptorIsLeft) {
    const int limit = highestDescriptor() + 256;
    const int before = descriptorsOn("/dev/null", limit);
    SqliteDatabase database(path, 2);
    ASSERT_EQ(database.registerUser(registrationUuid(0)), 1);
    dropThePool(database);
    ASSERT_FALSE(std::filesystem::exists(path + "-wal")) << "the log outlived the pool's connections";
    int shortageError = 0;
    Failures failures(1);
    int64_t registered = 0;
    std::string seen;
    {
        DescriptorShortage shortage;
        shortageError = shortage.error();
        FolderSyncs syncs(folder(), path + "-wal");
        try {
            registered = database.registerUser(registrationUuid(1));
        } catch (...) {
            failures[0] = std::current_exception();
        }
        seen = syncs.seen();
    }
    ASSERT_EQ(shortageError, EMFILE);
    EXPECT_EQ(firstFailure(failures), "");
    EXPECT_EQ(registered, 2);
    ASSERT_NE(seen.find('L'), std::string::npos) << "the commit never synced the log";
    EXPECT_LT(seen.find('F'), seen.find('L')) << "the syncs, F the folder and L the log: " << seen;
    // The one connection holds the database, its log and its shared memory.
    EXPECT_EQ(descriptorsOn(folder(), limit), 0);
    EXPECT_EQ(descriptorsOn("/dev/null", limit) - before, 2 * 4 - 3);
}

// A sync of the database's folder that fails is a failure of the new
// connection's files, as a failed sync of the files themselves is: the
// registration that needed the connection is refused, with nothing
// committed, and succeeds once the folder can be synced.
TEST_F(SqliteFile, AConnectionWhoseFolderCouldNotBeSyncedCommitsNothing) {
    SqliteDatabase database(path, 2);
    ASSERT_EQ(database.registerUser(registrationUuid(0)), 1);
    dropThePool(database);
    FolderSyncs syncs(folder(), path + "-wal");
    syncs.failFolder(true);
    std::string refused;
    try {
        database.registerUser(registrationUuid(1));
    } catch (const DatabaseUnavailable& error) {
        refused = error.what();
    }
    EXPECT_NE(refused.find(folder()), std::string::npos) << refused;
    EXPECT_NE(syncs.seen().find('F'), std::string::npos) << "the folder was never synced";
    EXPECT_EQ(syncs.seen().find('L'), std::string::npos)
        << "a commit synced the log (F the folder, L the log): " << syncs.seen();
    syncs.failFolder(false);
    EXPECT_EQ(database.registerUser(registrationUuid(1)), 2);
}

// While no connection that can write can be made, a request gets 503 and
// the log says why, once; once one can, requests succeed again.
TEST_F(SqliteFile, RequestsGet503WhileNoConnectionCanBeMade) {
    SqliteDatabase database(path, 2);
    std::mutex logMutex;
    std::vector<std::string> logged;
    ServerOptions options;
    options.log = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        logged.push_back(line);
    };
    Server server(database, options);
    ASSERT_TRUE(server.start());

    FileFaults faults;
    faults.failNextWrite(path + "-wal");
    faults.failEveryOpen(path);
    Reply refused = post(server.port(), "/api/create_user.php", "uuid=" + registrationUuid(1));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "database unavailable, try again later\n");
    {
        std::lock_guard<std::mutex> lock(logMutex);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("velloria-server: POST /api/create_user.php failed: sqlite: ", 0), 0u) << logged[0];
    }

    faults.failEveryOpen("");
    Reply accepted = post(server.port(), "/api/create_user.php", "uuid=" + registrationUuid(1));
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, "1");
    server.stop();
}

// A connection to the test cluster of the test's own, closed at the end.
using PgConnection = std::unique_ptr<PGconn, void (*)(PGconn*)>;

PgConnection pgConnect(const std::string& address) {
    return PgConnection(PQconnectdb(address.c_str()), PQfinish);
}

// The first column of the first row of `sql` with `value` as its one
// parameter, as a number; -1 when it failed.
int pgCount(PGconn* connection, const char* sql, const std::string& value) {
    const char* values[] = {value.c_str()};
    PGresult* result = PQexecParams(connection, sql, 1, nullptr, values, nullptr, nullptr, 0);
    const int count = PQresultStatus(result) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(result, 0, 0)) : -1;
    PQclear(result);
    return count;
}

// A new PostgreSQL connection is wanted while the process has no descriptor
// left: the request that needs it is told that the database is unavailable,
// and once descriptors are back the pool makes it and every request
// succeeds. (One connection cannot be made, and one is lost, while
// descriptors are plenty before: that shows the sanitizers the failures
// raised, which they cannot look at without a descriptor.)
TEST(PostgresDescriptors, AConnectionWantedWhileNoDescriptorIsLeftIsMadeOnceThereAre) {
    if (postgresAddress().empty()) {
        GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    }
    Store store(Backend::Postgres);
    const std::string application = "velloria-descriptors-" + std::to_string(getpid());
    std::unique_ptr<Database> database = openDatabase(store.address() + "&application_name=" + application, 2);
    const int64_t first = database->registerUser(registrationUuid(0));
    ASSERT_GE(first, 1);
    std::string unreachable;
    try {
        openDatabase("postgresql:///postgres?host=/nonexistent-velloria-folder&user=postgres", 1);
    } catch (const DatabaseUnavailable& error) {
        unreachable = error.what();
    }
    ASSERT_NE(unreachable, "");
    PgConnection admin = pgConnect(postgresAddress());
    ASSERT_EQ(PQstatus(admin.get()), CONNECTION_OK) << PQerrorMessage(admin.get());
    // The pool's one connection. The database's start made one of its own
    // under the same name and closed it; its backend leaves the list as it
    // ends, which it does on its own time.
    const char* const backends = "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1";
    int held = 0;
    for (int i = 0; i < 3000 && (held = pgCount(admin.get(), backends, application)) > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(held, 1);
    ASSERT_EQ(pgCount(admin.get(),
                      "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = $1",
                      application),
              1);
    EXPECT_EQ(database->findUser(registrationUuid(0)), first);

    // The registration of UUID 1 waits, on a connection of the pool, for the
    // test's own uncommitted insert of that UUID.
    PgConnection holder = pgConnect(store.address());
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
    PQclear(PQexec(holder.get(), "BEGIN"));
    ASSERT_EQ(
        pgCount(holder.get(), "WITH made AS (INSERT INTO users(uuid) VALUES($1) RETURNING 1) SELECT count(*) FROM made",
                registrationUuid(1)),
        1);
    int64_t waited = 0;
    Crew waiting(1, [&](int) { waited = database->registerUser(registrationUuid(1)); });
    waiting.go();
    const char* const locked =
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1 AND wait_event_type = 'Lock'";
    int blocked = 0;
    for (int i = 0; i < 3000 && (blocked = pgCount(admin.get(), locked, application)) != 1 && waiting.ended() == 0;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(blocked, 1);

    int shortageError = 0;
    std::exception_ptr during;
    {
        DescriptorShortage shortage;
        shortageError = shortage.error();
        // With that one in use, this registration needs one more.
        try {
            database->registerUser(registrationUuid(2));
        } catch (...) {
            during = std::current_exception();
        }
    }
    PQclear(PQexec(holder.get(), "ROLLBACK"));
    EXPECT_EQ(firstFailure(waiting.finish()), "");
    ASSERT_EQ(shortageError, EMFILE);
    std::string unavailable;
    try {
        if (during) std::rethrow_exception(during);
    } catch (const DatabaseUnavailable& error) {
        unavailable = error.what();
    }
    EXPECT_NE(unavailable.find("postgresql: connect to"), std::string::npos) << unavailable;
    const int64_t second = database->registerUser(registrationUuid(2));
    EXPECT_GT(waited, first);
    EXPECT_GT(second, first);
    EXPECT_NE(waited, second);
}

}  // namespace
}  // namespace velloria::test
