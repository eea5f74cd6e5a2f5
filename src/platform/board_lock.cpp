// The board lock: KVTOCVL.LCK in the board's main directory, locked through
// native_file.h (flock on POSIX, a file opened with no sharing on Windows).
// The file is removed when the run ends. A dry run only locks a file that is
// there.
// Platform layer: uses the standard library, result.h and the host calls of native_file.h.

#include "platform/board_lock.h"

#include <system_error>
#include <utility>

#include "platform/native_file.h"

namespace kvtocvl::platform {

Result<BoardLock> BoardLock::take(const std::filesystem::path& board_directory, Mode mode) {
    std::filesystem::path path = board_directory / kBoardLockName;
    const bool create = mode == Mode::create_file;
    native::LockOutcome outcome = native::LockOutcome::failed;
    std::error_code error;
    int descriptor = native::lock_file(path, create, outcome, error);
    // The name is made only for a failure: a lock held is owned before
    // anything that may throw, so that its file goes with it.
    auto name = [&path] { return native::utf8_of(path); };
    switch (outcome) {
        case native::LockOutcome::held:
            return BoardLock(descriptor, std::move(path), create);
        case native::LockOutcome::absent:
            return BoardLock(-1, std::move(path), false);
        case native::LockOutcome::busy:
            return fail("another kvtocvl run is converting this board (" + name() +
                        " is locked); try again when it has finished");
        case native::LockOutcome::link:
            return fail("the lock file " + name() +
                        " is a symbolic link, which is never followed; remove the link and "
                        "run again");
        case native::LockOutcome::not_regular:
            return fail("the lock file " + name() +
                        " is not a regular file; remove it and run again");
        case native::LockOutcome::failed:
            break;
    }
    return fail(std::string(create ? "cannot create " : "cannot lock ") + name() + ": " +
                native::reason_of(error));
}

BoardLock::BoardLock(int descriptor, std::filesystem::path path, bool owns_file)
    : descriptor_(descriptor), path_(std::move(path)), owns_file_(owns_file) {}

BoardLock::BoardLock(BoardLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      owns_file_(other.owns_file_) {}

BoardLock::~BoardLock() {
    (void)let_go();  // quietly: a destructor has no one to tell
}

std::error_code BoardLock::let_go() noexcept {
    if (descriptor_ < 0) {
        return {};
    }
    return native::unlock_file(std::exchange(descriptor_, -1), path_, owns_file_);
}

Status BoardLock::release() {
    if (std::error_code error = let_go()) {
        return fail("could not remove the lock file " + native::utf8_of(path_) + ": " +
                    native::reason_of(error) + "; it holds no run and may be removed by hand");
    }
    return {};
}

}  // namespace kvtocvl::platform
