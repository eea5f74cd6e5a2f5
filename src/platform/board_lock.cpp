// The board lock: flock on KVTOCVL.LCK in the board's main directory. The
// file is removed when the run ends; a run that locked a file another run had
// just removed notices it and tries again. A dry run only locks a file that
// is there.
// Platform layer: uses the standard library and POSIX.

#include "platform/board_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kvtocvl::platform {

namespace {

// True when `descriptor` is still the file that `path` names.
bool still_named(int descriptor, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(descriptor, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::optional<BoardLock> BoardLock::take(const std::filesystem::path& board_directory, Mode mode,
                                         std::string& reason) {
    std::filesystem::path path = board_directory / kBoardLockName;
    const bool create = mode == Mode::create_file;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // flock needs no write access, so a dry run opens for reading only.
        int descriptor = create ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                                : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0 && !create && errno == ENOENT) {
            return BoardLock(-1, std::move(path), false);
        }
        if (descriptor < 0) {
            reason = "cannot create " + path.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            ::close(descriptor);
            reason = error == EWOULDBLOCK
                         ? "another kvtocvl run is converting this board (" + path.string() +
                               " is locked); try again when it has finished"
                         : "cannot lock " + path.string() + ": " + std::strerror(error);
            return std::nullopt;
        }
        if (still_named(descriptor, path)) {
            return BoardLock(descriptor, std::move(path), create);
        }
        ::close(descriptor);  // the run before removed it meanwhile
    }
    reason = "cannot lock " + path.string() + ": it keeps being removed";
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
        // Removed while still locked, so that no run locks it in between.
        if (owns_file_) {
            ::unlink(path_.c_str());
        }
        ::close(descriptor_);
    }
}

}  // namespace kvtocvl::platform
