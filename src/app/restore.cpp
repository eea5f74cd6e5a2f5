// Restoring a board from a backup folder: the checks, the atomic
// replacements and the removal of files the run created, all through the
// file system seam.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/restore.h"

#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/board_lock.h"
#include "platform/native_file.h"
#include "vfs/backup_file_system.h"
#include "vfs/host_file_system.h"

namespace kvtocvl {

namespace {

namespace fs = std::filesystem;
namespace native = platform::native;
using vfs::BackupEntry;
using vfs::FileSystem;

// The file systems of one restore: the backup folder's files and the
// board's, both named by host paths.
class Places {
  public:
    Places(const fs::path& folder, const RestoreOptions& options)
        : calls_(options.calls != nullptr ? *options.calls : native::host_calls()),
          store_host_(vfs::HostFileSystem::of_host_paths(folder, calls_)),
          board_host_(vfs::HostFileSystem::of_host_paths({}, calls_)),
          store_wrap_(options.wrap ? options.wrap(store_host_) : nullptr),
          board_wrap_(options.wrap ? options.wrap(board_host_) : nullptr) {}

    FileSystem& store() { return store_wrap_ ? *store_wrap_ : store_host_; }
    FileSystem& board() { return board_wrap_ ? *board_wrap_ : board_host_; }

  private:
    native::HostCalls& calls_;
    vfs::HostFileSystem store_host_;
    vfs::HostFileSystem board_host_;
    std::unique_ptr<FileSystem> store_wrap_;
    std::unique_ptr<FileSystem> board_wrap_;
};

// Every check before anything changes: nullopt after a line saying why.
std::optional<std::vector<BackupEntry>> checked_entries(const fs::path& folder, FileSystem& store,
                                                        platform::Console& console) {
    const std::string refusal = "cannot restore from " + native::utf8_of(folder) + ": ";
    const std::string nothing = "; nothing was changed";
    Result<vfs::Presence> manifest = store.presence(vfs::kManifestName);
    if (!manifest) {
        console.warn(refusal + manifest.reason() + nothing);
        return std::nullopt;
    }
    if (manifest->kind != vfs::Presence::Kind::regular_file) {
        console.warn(refusal + "it holds no " + vfs::kManifestName +
                     " (is it a folder made by --backup?)" + nothing);
        return std::nullopt;
    }
    Result<std::string> text = vfs::read_whole_file(store, vfs::kManifestName);
    if (!text) {
        console.warn(refusal + "its manifest cannot be read: " + text.reason() + nothing);
        return std::nullopt;
    }
    Result<std::vector<BackupEntry>> entries = vfs::parse_manifest(*text);
    if (!entries) {
        console.warn(refusal + "its manifest is damaged: " + entries.reason() + nothing);
        return std::nullopt;
    }
    std::set<std::string> places;
    for (const BackupEntry& entry : *entries) {
        if (!places.insert(native::utf8_of(entry.host_path)).second) {
            console.warn(refusal + "its manifest is damaged: " + native::utf8_of(entry.host_path) +
                         " stands twice" + nothing);
            return std::nullopt;
        }
        if (!entry.existed) {
            continue;
        }
        Result<vfs::Digest> digest = vfs::digest_of(store, entry.copy);
        if (!digest || digest->sha256 != entry.sha256 || digest->size != entry.size) {
            console.warn(refusal + "the saved copy " + entry.copy + " of " + entry.dos_name +
                         (digest ? " does not match its checksum" : " is missing") + nothing);
            return std::nullopt;
        }
    }
    return *std::move(entries);
}

// A file the run created goes again; false after a line saying why it
// cannot. One that cannot be told to be there or gone is a failure.
bool remove_created(FileSystem& board, const BackupEntry& entry, const std::string& where,
                    platform::Console& console, bool dry_run) {
    const std::string name = native::utf8_of(entry.host_path);
    Result<vfs::Presence> there = board.presence(name);
    if (!there) {
        console.warn("could not remove " + where + ", which the run created: " + there.reason());
        return false;
    }
    if (!there->exists()) {
        console.warn((dry_run ? "would leave " : "left ") + where +
                     " alone: the run created it and it is gone already");
        return true;
    }
    if (dry_run) {
        console.warn("would remove " + where + ", which the run created");
        return true;
    }
    if (Status removed = board.remove(name); !removed) {
        console.warn("could not remove " + where + ", which the run created: " + removed.reason());
        return false;
    }
    console.warn("removed " + where + ", which the run created");
    return true;
}

// One file back as it was; false after a line saying why.
bool restore_entry(FileSystem& store, FileSystem& board, const BackupEntry& entry,
                   platform::Console& console, bool dry_run) {
    const std::string where = entry.dos_name + " at " + native::utf8_of(entry.host_path);
    if (!entry.existed) {
        return remove_created(board, entry, where, console, dry_run);
    }
    if (dry_run) {
        console.warn("would restore " + where + " (" + std::to_string(entry.size) + " bytes)");
        return true;
    }
    // The saved copy in place of the file by a replacement, whole or not at
    // all; a file that is there keeps its permissions.
    const std::string name = native::utf8_of(entry.host_path);
    Result<vfs::Digest> copied = vfs::copy_whole_file(store, entry.copy, board, name);
    if (!copied) {
        console.warn("could not restore " + where + ": " + copied.reason());
        return false;
    }
    board.sync_directories();
    Result<vfs::Digest> digest = vfs::digest_of(board, name);
    if (!digest || digest->sha256 != entry.sha256 || digest->size != entry.size) {
        console.warn("restored " + where + ", but it does not match its checksum when read back" +
                     (digest ? std::string() : ": " + digest.reason()));
        return false;
    }
    console.warn("restored " + where + " (" + std::to_string(entry.size) + " bytes)");
    return true;
}

// The board lock of the board the backup was made on, as a run takes it (a
// dry restore creates no lock file). An empty lock for a folder that does not
// name its board; nullopt after a line when another run holds the board.
std::optional<platform::BoardLock> lock_board(const fs::path& folder, FileSystem& store,
                                              platform::Console& console, bool dry_run) {
    Result<std::string> named = vfs::read_whole_file(store, vfs::kBoardDirectoryName);
    fs::path board = named && !named->empty() && named->back() == '\n'
                         ? native::path_from_utf8(named->substr(0, named->size() - 1))
                         : fs::path();
    std::error_code code;
    if (board.empty() || !fs::is_directory(board, code)) {
        return platform::BoardLock::none();
    }
    Result<platform::BoardLock> lock =
        platform::BoardLock::take(board, dry_run ? platform::BoardLock::Mode::existing_file
                                                 : platform::BoardLock::Mode::create_file);
    if (!lock) {
        console.warn("cannot restore from " + native::utf8_of(folder) + ": " + lock.reason() +
                     "; nothing was changed");
        return std::nullopt;
    }
    return std::move(*lock);
}

}  // namespace

int restore_backup(const fs::path& folder, platform::Console& console,
                   const RestoreOptions& options) {
    Places places(folder, options);
    std::optional<std::vector<BackupEntry>> entries =
        checked_entries(folder, places.store(), console);
    if (!entries) {
        return 1;
    }
    std::optional<platform::BoardLock> lock =
        lock_board(folder, places.store(), console, options.dry_run);
    if (!lock) {
        return 1;
    }
    std::size_t failures = 0;
    for (const BackupEntry& entry : *entries) {
        if (!restore_entry(places.store(), places.board(), entry, console, options.dry_run)) {
            ++failures;
        }
    }
    if (Status released = lock->release(); !released) {
        console.warn(released.reason());
    }
    if (failures != 0) {
        console.warn(std::to_string(failures) + " of " + std::to_string(entries->size()) +
                     " files could not be put back from " + native::utf8_of(folder));
        return 1;
    }
    console.warn(std::string(options.dry_run ? "would put back " : "put back ") +
                 std::to_string(entries->size()) +
                 " files as they were before the run backed up in " + native::utf8_of(folder));
    return 0;
}

}  // namespace kvtocvl
