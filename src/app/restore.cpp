// Restoring a board from a backup folder: the checks, the atomic
// replacements and the removal of files the run created.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/backup_file_system.h"
#include "platform/board_lock.h"
#include "platform/host_file_system.h"

namespace kvtocvl {

namespace {

namespace fs = std::filesystem;
using platform::BackupEntry;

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
    const std::string refusal = "cannot restore from " + folder.string() + ": ";
    const std::string nothing = "; nothing was changed";
    fs::path manifest = folder / platform::kManifestName;
    std::error_code code;
    if (!fs::is_regular_file(manifest, code)) {
        console.warn(refusal + "it holds no " + platform::kManifestName +
                     " (is it a folder made by --backup?)" + nothing);
        return std::nullopt;
    }
    std::optional<std::string> text = read_text(manifest);
    std::string error = "it cannot be read";
    std::optional<std::vector<BackupEntry>> entries =
        text ? platform::parse_manifest(*text, error) : std::nullopt;
    if (!entries) {
        console.warn(refusal + "its manifest is damaged: " + error + nothing);
        return std::nullopt;
    }
    std::set<std::string> places;
    for (const BackupEntry& entry : *entries) {
        if (!places.insert(entry.host_path.string()).second) {
            console.warn(refusal + "its manifest is damaged: " + entry.host_path.string() +
                         " stands twice" + nothing);
            return std::nullopt;
        }
        if (!entry.existed) {
            continue;
        }
        std::optional<platform::Digest> digest = platform::digest_of_host_file(folder / entry.copy);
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
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        const char* data = buffer.data();
        std::size_t left = static_cast<std::size_t>(got);
        while (left > 0) {
            ssize_t written = ::write(to, data, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
}

// The saved copy in place of `target`, through a temporary file in the same
// directory that is renamed over it when whole. The file keeps the
// permissions it has; one that is gone gets those of the user's umask.
bool put_back(const fs::path& copy, const fs::path& target, std::string& error) {
    int source = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        error = std::strerror(errno);
        return false;
    }
    // What a restore killed before left beside the file; the lock keeps any
    // run from writing there meanwhile.
    platform::remove_stale_replacements(target);
    // The run's own temporary name: a replacement there removes one that a
    // restore cut short left.
    std::string pattern =
        (target.parent_path() /
         (platform::replacement_prefix(target.filename().string()) + "XXXXXX"))
            .string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int temporary = mkstemp(name.data());
    if (temporary < 0) {
        error = std::strerror(errno);
        close(source);
        return false;
    }
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        fchmod(temporary, info.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(temporary, 0666 & ~mask);
    }
    bool ok = copy_all(source, temporary) && fsync(temporary) == 0;
    if (!ok) {
        error = std::strerror(errno);
    }
    ok = close(temporary) == 0 && ok;
    close(source);
    std::error_code code;
    if (ok) {
        fs::rename(name.data(), target, code);
        ok = !code;
        error = code.message();
    }
    if (ok) {
        platform::sync_directory_of(target);
    }
    if (!ok) {
        fs::remove(name.data(), code);
    }
    return ok;
}

// One file back as it was; false after a line saying why.
bool restore_entry(const fs::path& folder, const BackupEntry& entry, platform::Console& console,
                   bool dry_run) {
    std::error_code code;
    const std::string where = entry.dos_name + " at " + entry.host_path.string();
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
                         ", which the run created: " + code.message());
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
    if (!put_back(folder / entry.copy, entry.host_path, error)) {
        console.warn("could not restore " + where + ": " + error);
        return false;
    }
    std::optional<platform::Digest> digest = platform::digest_of_host_file(entry.host_path);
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
    std::optional<std::string> named = read_text(folder / platform::kBoardDirectoryName);
    fs::path board = named && !named->empty() && named->back() == '\n'
                         ? fs::path(named->substr(0, named->size() - 1))
                         : fs::path();
    std::error_code code;
    if (board.empty() || !fs::is_directory(board, code)) {
        return platform::BoardLock::none();
    }
    std::string refusal;
    std::optional<platform::BoardLock> lock = platform::BoardLock::take(
        board, dry_run ? platform::BoardLock::Mode::existing_file
                       : platform::BoardLock::Mode::create_file,
        refusal);
    if (!lock) {
        console.warn("cannot restore from " + folder.string() + ": " + refusal +
                     "; nothing was changed");
    }
    return lock;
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
    if (failures != 0) {
        console.warn(std::to_string(failures) + " of " + std::to_string(entries->size()) +
                     " files could not be put back from " + folder.string());
        return 1;
    }
    console.warn(std::string(dry_run ? "would put back " : "put back ") +
                 std::to_string(entries->size()) +
                 " files as they were before the run backed up in " + folder.string());
    return 0;
}

}  // namespace kvtocvl
