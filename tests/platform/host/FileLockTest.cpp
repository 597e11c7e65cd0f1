#include "platform/host/FileLock.h"
#include "support/LockHoldingProcess.h"
#include "support/TestEnvironment.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ge::host::FileLock;
using ge::test::LockHoldingProcess;
using Removal = FileLock::Removal;


// Whoever wrote the file (and whether it still runs) decides whether it may be
// removed: a file that no process holds is one that a process left behind.
TEST(FileLockTest, AFileIsRemovedOnlyWhenNoProcessHoldsItsLock) {
    const fs::path dir = ge::test::makeTempDir("locks");
    struct Case {
        const char* name;
        // Sets up the file; what holds its lock lives as long as the returned object.
        std::function<std::shared_ptr<void>(const std::string&)> prepare;
        Removal expected;
    };
    const std::vector<Case> cases = {
        {"a file nothing holds",
         [](const std::string& path) {
             std::ofstream(path) << "left behind";
             return nullptr;
         },
         Removal::Removed},
        {"no file", [](const std::string&) { return nullptr; }, Removal::Missing},
        {"a file another process holds",
         [](const std::string& path) {
             auto other = std::make_shared<LockHoldingProcess>(path);
             EXPECT_TRUE(other->holdsLock());
             return other;
         },
         Removal::InUse},
        {"a file whose holder was killed",
         [](const std::string& path) {
             LockHoldingProcess other(path);
             EXPECT_TRUE(other.holdsLock());
             other.kill();
             return nullptr;
         },
         Removal::Removed},
        {"a file whose holder ended",
         [](const std::string& path) {
             LockHoldingProcess other(path);
             EXPECT_TRUE(other.holdsLock());
             other.release();
             return nullptr;
         },
         Removal::Removed},
        {"a file this process made and holds",
         [](const std::string& path) {
             std::shared_ptr<FileLock> lock = FileLock::create(path);
             EXPECT_NE(lock, nullptr);
             return lock;
         },
         Removal::InUse},
        {"a file this process made and let go",
         [](const std::string& path) {
             EXPECT_NE(FileLock::create(path), nullptr);
             return nullptr;
         },
         Removal::Removed},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / ("file-" + std::to_string(n++))).string();
        std::shared_ptr<void> holder = c.prepare(path);
        std::string reason;
        EXPECT_EQ(FileLock::removeUnlessLocked(path, &reason), c.expected) << reason;
        EXPECT_EQ(fs::exists(path), c.expected == Removal::InUse);
    }
}

// A new file is this process's alone: one that another process holds is
// refused and left as it is, one left behind is replaced by an empty one.
TEST(FileLockTest, CreatingTakesOverOnlyAFileLeftBehind) {
    const fs::path dir = ge::test::makeTempDir("locks");
    const std::string path = (dir / "part").string();
    {
        LockHoldingProcess other(path);
        ASSERT_TRUE(other.holdsLock());
        std::ofstream(path) << "theirs";
        std::string reason;
        EXPECT_EQ(FileLock::create(path, &reason), nullptr);
        EXPECT_EQ(reason, "another process is writing it");
        EXPECT_EQ(ge::test::readWholeFile(path), "theirs");
        other.kill();
    }
    std::unique_ptr<FileLock> lock = FileLock::create(path);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(fs::file_size(path), 0u);
    std::string reason;
    EXPECT_EQ(FileLock::create(path, &reason), nullptr) << "a second lock in the same process";
    EXPECT_EQ(reason, "another process is writing it");
    lock.reset();
    EXPECT_TRUE(fs::exists(path)) << "letting go keeps the file";

    EXPECT_EQ(FileLock::create((dir / "missing" / "part").string(), &reason), nullptr);
    EXPECT_FALSE(reason.empty());
}

// A program started while the lock is held (a web browser, say) does not keep it
// once this process lets go. The kernel lets the starting process go on before
// the new program has closed what it inherits: so the check waits until the
// program has run a line of its own, by when it has closed all it will.
TEST(FileLockTest, AProgramStartedMeanwhileDoesNotKeepTheLock) {
    if (!ge::test::programOnPath("sleep")) GTEST_SKIP() << "no sleep program";
    const fs::path dir = ge::test::makeTempDir("locks");
    const std::string path = (dir / "part").string();
    std::unique_ptr<FileLock> lock = FileLock::create(path);
    ASSERT_NE(lock, nullptr);
    const fs::path out = dir / "out.txt";
    const pid_t program =
        ge::test::spawnProgram({"sh", "-c", "echo started; exec sleep 60"}, out, ge::test::environmentWithout({}));
    ASSERT_GT(program, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ge::test::readWholeFile(out).empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ge::test::readWholeFile(out), "started\n");
    lock.reset();
    EXPECT_EQ(FileLock::removeUnlessLocked(path), Removal::Removed);
    kill(program, SIGKILL);
    ge::test::waitForExit(program, std::chrono::seconds(60));
}

}  // namespace
