// The board lock: KVTOCVL.LCK in the board's main directory, locked through
// native_file.h (flock on POSIX, a file opened with no sharing on Windows).
// The file is removed when the run ends. A dry run only locks a file that is
// there.
// Platform layer: uses the standard library and the host calls of native_file.h.

#include "platform/board_lock.h"

#include <system_error>
#include <utility>

#include "platform/native_file.h"

namespace kvtocvl::platform {

std::optional<BoardLock> BoardLock::take(const std::filesystem::path& board_directory, Mode mode,
                                         std::string& reason) {
    std::filesystem::path path = board_directory / kBoardLockName;
    const bool create = mode == Mode::create_file;
    native::LockOutcome outcome = native::LockOutcome::failed;
    std::error_code error;
    int descriptor = native::lock_file(path, create, outcome, error);
    switch (outcome) {
        case native::LockOutcome::held:
            return BoardLock(descriptor, std::move(path), create);
        case native::LockOutcome::absent:
            return BoardLock(-1, std::move(path), false);
        case native::LockOutcome::busy:
            reason = "another kvtocvl run is converting this board (" + native::utf8_of(path) +
                     " is locked); try again when it has finished";
            return std::nullopt;
        case native::LockOutcome::failed:
            break;
    }
    reason = std::string(create ? "cannot create " : "cannot lock ") + native::utf8_of(path) +
             ": " + native::reason_of(error);
    return std::nullopt;
}

BoardLock::BoardLock(int descriptor, std::filesystem::path path, bool owns_file)
    : descriptor_(descriptor), path_(std::move(path)), owns_file_(owns_file) {}

BoardLock::BoardLock(BoardLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      owns_file_(other.owns_file_) {}

BoardLock::~BoardLock() {
    if (descriptor_ >= 0) {
        native::unlock_file(descriptor_, path_, owns_file_);
    }
}

}  // namespace kvtocvl::platform
