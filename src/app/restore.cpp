// Restoring a board from a backup folder: the checks, the atomic
// replacements and the removal of files the run created.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/restore.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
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

std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

// Every check before anything changes: nullopt after a line saying why.
std::optional<std::vector<BackupEntry>> checked_entries(const fs::path& folder,
                                                        platform::Console& console) {
    const std::string refusal = "cannot restore from " + native::utf8_of(folder) + ": ";
    const std::string nothing = "; nothing was changed";
    fs::path manifest = folder / vfs::kManifestName;
    std::error_code code;
    if (!fs::is_regular_file(manifest, code)) {
        console.warn(refusal + "it holds no " + vfs::kManifestName +
                     " (is it a folder made by --backup?)" + nothing);
        return std::nullopt;
    }
    std::optional<std::string> text = read_text(manifest);
    std::string error = "it cannot be read";
    std::optional<std::vector<BackupEntry>> entries =
        text ? vfs::parse_manifest(*text, error) : std::nullopt;
    if (!entries) {
        console.warn(refusal + "its manifest is damaged: " + error + nothing);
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
        std::optional<vfs::Digest> digest =
            vfs::digest_of_host_file(folder / native::path_from_utf8(entry.copy));
        if (!digest || digest->sha256 != entry.sha256 || digest->size != entry.size) {
            console.warn(refusal + "the saved copy " + entry.copy + " of " + entry.dos_name +
                         (digest ? " does not match its checksum" : " is missing") + nothing);
            return std::nullopt;
        }
    }
    return entries;
}

bool copy_all(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        long long got = native::read_some(from, buffer.data(), buffer.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!native::write_all(to, buffer.data(), static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

// The saved copy in place of `target`, through a temporary file in the same
// directory that is renamed over it when whole. The file keeps the
// permissions it has; one that is gone gets those of the user's umask.
bool put_back(const fs::path& copy, const fs::path& target, std::string& error) {
    int source = native::open_for_reading(copy);
    if (source < 0) {
        error = std::strerror(errno);
        return false;
    }
    // What a restore killed before left beside the file; the lock keeps any
    // run from writing there meanwhile.
    vfs::remove_stale_replacements(target);
    // The run's own temporary name: a replacement there removes one that a
    // restore cut short left.
    std::string pattern = native::utf8_of(
        target.parent_path() /
        native::path_from_utf8(vfs::replacement_prefix(native::utf8_of(target.filename())) +
                               "XXXXXX"));
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int temporary = native::make_temporary(name.data());
    if (temporary < 0) {
        error = std::strerror(errno);
        native::close_descriptor(source);
        return false;
    }
    (void)native::set_replacement_permissions(temporary, target, {}, false);
    bool ok = copy_all(source, temporary) && native::sync_descriptor(temporary);
    if (!ok) {
        error = std::strerror(errno);
    }
    ok = native::close_descriptor(temporary) && ok;
    native::close_descriptor(source);
    fs::path temporary_path = native::path_from_utf8(name.data());
    std::error_code code;
    if (ok) {
        native::replace_file(temporary_path, target, code);
        ok = !code;
        error = native::reason_of(code);
    }
    if (ok) {
        vfs::sync_directory_of(target);
    }
    if (!ok) {
        fs::remove(temporary_path, code);
    }
    return ok;
}

// One file back as it was; false after a line saying why.
bool restore_entry(const fs::path& folder, const BackupEntry& entry, platform::Console& console,
                   bool dry_run) {
    std::error_code code;
    const std::string where = entry.dos_name + " at " + native::utf8_of(entry.host_path);
    if (!entry.existed) {
        bool there = fs::is_regular_file(fs::symlink_status(entry.host_path, code)) ||
                     fs::is_symlink(fs::symlink_status(entry.host_path, code));
        if (!there) {
            console.warn((dry_run ? "would leave " : "left ") + where +
                         " alone: the run created it and it is gone already");
            return true;
        }
        if (dry_run) {
            console.warn("would remove " + where + ", which the run created");
            return true;
        }
        if (!fs::remove(entry.host_path, code) || code) {
            console.warn("could not remove " + where +
                         ", which the run created: " + native::reason_of(code));
            return false;
        }
        console.warn("removed " + where + ", which the run created");
        return true;
    }
    if (dry_run) {
        console.warn("would restore " + where + " (" + std::to_string(entry.size) + " bytes)");
        return true;
    }
    std::string error;
    if (!put_back(folder / native::path_from_utf8(entry.copy), entry.host_path, error)) {
        console.warn("could not restore " + where + ": " + error);
        return false;
    }
    std::optional<vfs::Digest> digest = vfs::digest_of_host_file(entry.host_path);
    if (!digest || digest->sha256 != entry.sha256 || digest->size != entry.size) {
        console.warn("restored " + where + ", but it does not match its checksum when read back");
        return false;
    }
    console.warn("restored " + where + " (" + std::to_string(entry.size) + " bytes)");
    return true;
}

// The board lock of the board the backup was made on, as a run takes it (a
// dry restore creates no lock file). An empty lock for a folder that does not
// name its board; nullopt after a line when another run holds the board.
std::optional<platform::BoardLock> lock_board(const fs::path& folder, platform::Console& console,
                                              bool dry_run) {
    std::optional<std::string> named = read_text(folder / vfs::kBoardDirectoryName);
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

int restore_backup(const fs::path& folder, platform::Console& console, bool dry_run) {
    std::optional<std::vector<BackupEntry>> entries = checked_entries(folder, console);
    if (!entries) {
        return 1;
    }
    std::optional<platform::BoardLock> lock = lock_board(folder, console, dry_run);
    if (!lock) {
        return 1;
    }
    std::size_t failures = 0;
    for (const BackupEntry& entry : *entries) {
        if (!restore_entry(folder, entry, console, dry_run)) {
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
    console.warn(std::string(dry_run ? "would put back " : "put back ") +
                 std::to_string(entries->size()) +
                 " files as they were before the run backed up in " + native::utf8_of(folder));
    return 0;
}

}  // namespace kvtocvl
