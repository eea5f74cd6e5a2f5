// One run at a time per board: an advisory lock on a file in the board's main
// directory, held while the object lives.
// Platform layer: uses the standard library and result.h; the host calls are native_file.h's.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/result.h"

namespace kvtocvl::platform {

inline constexpr const char* kBoardLockName = "KVTOCVL.LCK";

class BoardLock {
  public:
    enum class Mode {
        // Creates the lock file when missing (for its owner alone) and
        // removes it at the end.
        create_file,
        // Creates and removes nothing (a dry run): locks the lock file a run
        // holds or left behind; with none there, no run holds the board and
        // the lock holds nothing.
        existing_file,
    };

    // Takes the lock of `board_directory` without waiting, or says why not:
    // another run holds it, the lock file cannot be made, or the name is
    // taken by something that is no plain file (a symbolic link is never
    // followed).
    static Result<BoardLock> take(const std::filesystem::path& board_directory, Mode mode);

    // A lock that holds nothing.
    static BoardLock none() { return BoardLock(-1, {}, false); }

    BoardLock(BoardLock&& other) noexcept;
    BoardLock& operator=(BoardLock&&) = delete;
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;
    // Releases the lock when release() has not.
    ~BoardLock();

    // Removes the lock file (when this run made it its own) and lets the
    // lock go; a failure when the file could not be removed (the lock is let
    // go all the same). Once only: later calls do nothing.
    Status release();

  private:
    BoardLock(int descriptor, std::filesystem::path path, bool owns_file);
    std::error_code let_go() noexcept;
    int descriptor_;
    std::filesystem::path path_;
    bool owns_file_;
};

}  // namespace kvtocvl::platform
