// The board lock on its own: a lock file only a plain file can be, made for
// its owner alone, and a removal at the end that says when it fails.
// May use platform and GoogleTest (and tests/support for a scratch folder).
#include "platform/board_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/board.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using platform::BoardLock;

fs::path lock_path(const testing::Board& scratch) {
    return scratch.root() / platform::kBoardLockName;
}

#ifndef _WIN32
// Whatever stands in the lock file's place that is not a plain file is
// refused by a run and by a dry run alike, and left as it is: a symbolic link
// is never followed, so the file it points at is neither made nor opened.
TEST(BoardLockTest, OnlyAPlainFileIsTakenAsTheLock) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& lock, const fs::path& target);
        const char* refusal;
    };
    for (const Case& c : std::vector<Case>{
             {"a link to nowhere",
              [](const fs::path&lock, const fs::path&target) { fs::create_symlink(target, lock); },
              "is a symbolic link, which is never followed; remove the link and run again"},
             {"a link to a file",
              [](const fs::path&lock, const fs::path&target) {
                  std::ofstream(target) << "kept";
                  fs::create_symlink(target, lock);
              },
              "is a symbolic link, which is never followed; remove the link and run again"},
             {"a FIFO",
              [](const fs::path&lock, const fs::path&) {
                  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
              },
              "is not a regular file; remove it and run again"},
         }) {
        for (BoardLock::Mode mode :
             {BoardLock::Mode::create_file, BoardLock::Mode::existing_file}) {
            testing::Board scratch;
            const fs::path target = scratch.root() / "elsewhere";
            c.make(lock_path(scratch), target);
            const bool target_was_there = fs::exists(target);
            Result<BoardLock> lock = BoardLock::take(scratch.root(), mode);
            ASSERT_FALSE(lock) << c.name;
            EXPECT_NE(lock.reason().find(c.refusal), std::string::npos) << c.name << lock.reason();
            EXPECT_NE(lock.reason().find(lock_path(scratch).string()), std::string::npos) << c.name;
            EXPECT_EQ(fs::exists(target), target_was_there) << c.name;
            if (target_was_there) {
                EXPECT_EQ(fs::file_size(target), 4u) << c.name;
            }
            EXPECT_TRUE(fs::exists(fs::symlink_status(lock_path(scratch)))) << c.name;
        }
    }
}

// The lock file a run makes is its owner's alone, whatever the umask lets
// through.
TEST(BoardLockTest, LockFileIsMadeForItsOwnerAlone) {
    testing::Board scratch;
    const mode_t old_mask = umask(0);
    Result<BoardLock> lock = BoardLock::take(scratch.root(), BoardLock::Mode::create_file);
    umask(old_mask);
    ASSERT_TRUE(lock) << lock.reason();
    struct stat info {};
    ASSERT_EQ(stat(lock_path(scratch).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(lock->release());
    EXPECT_FALSE(fs::exists(lock_path(scratch)));
}

// A lock file that cannot be removed at the end is told of, with the
// reason; the lock goes all the same, and a second release says nothing.
TEST(BoardLockTest, ReleaseSaysWhyTheFileStays) {
    testing::Board scratch;
    Result<BoardLock> lock = BoardLock::take(scratch.root(), BoardLock::Mode::create_file);
    ASSERT_TRUE(lock) << lock.reason();
    // Something else in its place that unlink will not take.
    fs::remove(lock_path(scratch));
    fs::create_directory(lock_path(scratch));
    Status released = lock->release();
    ASSERT_FALSE(released);
    EXPECT_NE(released.reason().find("could not remove the lock file " +
                                     lock_path(scratch).string() + ": "),
              std::string::npos)
        << released.reason();
    EXPECT_TRUE(lock->release());
    fs::remove(lock_path(scratch));
    Result<BoardLock> again = BoardLock::take(scratch.root(), BoardLock::Mode::create_file);
    EXPECT_TRUE(again) << again.reason();
}
#endif

#ifndef _WIN32
// The lock holds across processes: another process that asks for it while
// this one holds it is refused, and gets it once it is released.
TEST(BoardLockTest, HoldsAgainstAnotherProcess) {
    testing::Board scratch;
    Result<BoardLock> held = BoardLock::take(scratch.root(), BoardLock::Mode::create_file);
    ASSERT_TRUE(held) << held.reason();
    auto take_in_a_child = [&](BoardLock::Mode mode) {
        pid_t pid = fork();
        if (pid == 0) {
            Result<BoardLock> lock = BoardLock::take(scratch.root(), mode);
            _exit(lock                                                             ? 0
                  : lock.reason().find("another kvtocvl run") != std::string::npos ? 3
                                                                                   : 4);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(take_in_a_child(BoardLock::Mode::create_file), 3);
    EXPECT_EQ(take_in_a_child(BoardLock::Mode::existing_file), 3);
    ASSERT_TRUE(held->release());
    EXPECT_EQ(take_in_a_child(BoardLock::Mode::create_file), 0);
}
#endif

// A lock file that went missing meanwhile (removed by hand) is no failure
// to remove it; one left by a killed run is taken over and removed.
TEST(BoardLockTest, LockFileGoneOrLeftOverIsNoFailure) {
    testing::Board scratch;
    {
        Result<BoardLock> lock = BoardLock::take(scratch.root(), BoardLock::Mode::create_file);
        ASSERT_TRUE(lock) << lock.reason();
#ifndef _WIN32  // Windows holds the file with no sharing: it cannot be removed meanwhile
        fs::remove(lock_path(scratch));
        EXPECT_TRUE(lock->release());
#endif
    }
    std::ofstream(lock_path(scratch)) << "";
    Result<BoardLock> lock = BoardLock::take(scratch.root(), BoardLock::Mode::create_file);
    ASSERT_TRUE(lock) << lock.reason();
    EXPECT_TRUE(lock->release());
    EXPECT_FALSE(fs::exists(lock_path(scratch)));
}

}  // namespace
}  // namespace kvtocvl
