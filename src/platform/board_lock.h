// One run at a time per board: an advisory lock on a file in the board's main
// directory, held while the object lives.
// Platform layer: uses the standard library; the host calls are native_file.h's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kvtocvl::platform {

inline constexpr const char* kBoardLockName = "KVTOCVL.LCK";

class BoardLock {
  public:
    enum class Mode {
        // Creates the lock file when missing and removes it at the end.
        create_file,
        // Creates and removes nothing (a dry run): locks the lock file a run
        // holds or left behind; with none there, no run holds the board and
        // the lock holds nothing.
        existing_file,
    };

    // Takes the lock of `board_directory` without waiting. nullopt when
    // another run holds it or the lock file cannot be made; `reason` says
    // which.
    static std::optional<BoardLock> take(const std::filesystem::path& board_directory, Mode mode,
                                         std::string& reason);

    // A lock that holds nothing.
    static BoardLock none() { return BoardLock(-1, {}, false); }

    BoardLock(BoardLock&& other) noexcept;
    BoardLock& operator=(BoardLock&&) = delete;
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;
    // Removes the lock file (when this run made it its own) and lets the
    // lock go.
    ~BoardLock();

  private:
    BoardLock(int descriptor, std::filesystem::path path, bool owns_file);
    int descriptor_;
    std::filesystem::path path_;
    bool owns_file_;
};

}  // namespace kvtocvl::platform
