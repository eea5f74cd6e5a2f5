// Restoring a board from a backup folder: the checks of the folder, of where
// its files lead and of what changed since the run, then the atomic
// replacements, the removal of the files the run created and of a journal
// it left, all through the file system seam.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/restore.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "formats/file_registry.h"
#include "platform/ascii.h"
#include "platform/board_lock.h"
#include "platform/native_file.h"
#include "vfs/backup_file_system.h"
#include "vfs/host_file_system.h"

namespace kvtocvl {

namespace {

namespace fs = std::filesystem;
namespace native = platform::native;
using vfs::BackupEntry;
using vfs::BackupManifest;
using vfs::FileSystem;

const char* const kNothingChanged = "; nothing was changed";

std::string text_of(const fs::path& path) {
    return native::utf8_of(path);
}

// The file systems of one restore: the backup folder's, by host paths and
// never through a symbolic link, and the board's: by DOS names through the
// run's own directory and drives, or (a folder of an older version) by the
// host paths its manifest names.
class Places {
  public:
    Places(const fs::path& folder, const RestoreOptions& options)
        : options_(options),
          calls_(options.calls != nullptr ? *options.calls : native::host_calls()),
          store_host_(vfs::HostFileSystem::of_host_paths(folder, calls_, false)),
          store_wrap_(options.wrap ? options.wrap(store_host_) : nullptr) {}

    FileSystem& store() { return store_wrap_ ? *store_wrap_ : store_host_; }

    // The board as the run found it; a failure when its directory or a drive
    // cannot be found.
    Status open_board(const BackupManifest& manifest) {
        if (manifest.version == 1) {
            board_host_.emplace(vfs::HostFileSystem::HostPaths{}, fs::path(), calls_, true);
        } else {
            board_host_.emplace(manifest.directory, manifest.mounts, nullptr, calls_);
            if (Status found = board_host_->places_found(); !found) {
                return found;
            }
        }
        board_wrap_ = options_.wrap ? options_.wrap(*board_host_) : nullptr;
        return {};
    }
    vfs::HostFileSystem& board_host() { return *board_host_; }
    FileSystem& board() { return board_wrap_ ? *board_wrap_ : *board_host_; }

  private:
    const RestoreOptions& options_;
    native::HostCalls& calls_;
    vfs::HostFileSystem store_host_;
    std::unique_ptr<FileSystem> store_wrap_;
    std::optional<vfs::HostFileSystem> board_host_;
    std::unique_ptr<FileSystem> board_wrap_;
};

// One file to put back: its entry, the name the board's file system knows it
// by, and where that leads on the host.
struct Planned {
    const BackupEntry* entry;
    std::string name;
    std::string where;  // "DOS name at host path", for the lines on standard error
};

// The lines a restore writes: failures always, the rest unless quiet.
class Told {
  public:
    Told(platform::Console& console, const fs::path& folder, bool quiet)
        : console_(console),
          refusal_("cannot restore from " + text_of(folder) + ": "),
          quiet_(quiet) {}

    void refuse(const std::string& why) { console_.warn(refusal_ + why + kNothingChanged); }
    void failure(const std::string& line) { console_.warn(line); }
    void done(const std::string& line) {
        if (!quiet_) {
            console_.warn(line);
        }
    }

  private:
    platform::Console& console_;
    std::string refusal_;
    bool quiet_;
};

// A folder another user could write is not trusted to say what a restore
// writes where, as ssh trusts no key file others can write: it and its
// manifest and copies must belong to this user (or root) and be writable by
// no one else. Hosts without modes (Windows) keep no such marks.
std::optional<std::string> untrusted(const fs::path& path, const std::string& what) {
    Result<native::FileFacts> facts = native::file_facts(path, false);
    if (!facts) {
        return facts.reason();
    }
    if (facts->owner < 0 || facts->kind == native::FileFacts::Kind::absent) {
        return std::nullopt;
    }
    if (facts->symbolic_link) {
        return what + " " + text_of(path) + " is a symbolic link";
    }
    const std::int64_t user = native::effective_user();
    if (facts->owner != user && facts->owner != 0) {
        return what + " " + text_of(path) + " belongs to user " + std::to_string(facts->owner) +
               ", not to this user (" + std::to_string(user) +
               ") or root, so that user could have changed what it restores and where; restore "
               "as that user, or make it this user's own first";
    }
    if ((facts->mode & 022) != 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts->mode & 07777));
        return what + " " + text_of(path) + " can be written by other users (mode " + mode +
               "), who could have changed what it restores and where; if you trust what it "
               "holds, make it writable by its owner alone (chmod go-w)";
    }
    return std::nullopt;
}

std::optional<std::string> untrusted_folder(const fs::path& folder) {
    if (std::optional<std::string> why = untrusted(folder, "the folder")) {
        return why;
    }
    if (std::optional<std::string> why = untrusted(folder / "files", "its folder")) {
        return why;
    }
    // An older folder names the board whose lock a restore takes in a file
    // of its own.
    if (std::optional<std::string> why = untrusted(folder / vfs::kBoardDirectoryName, "its file")) {
        return why;
    }
    return untrusted(folder / vfs::kManifestName, "its manifest");
}

// The run folders in `folder`, when it is the directory given to --backup
// rather than one of its runs' folders.
std::vector<std::string> run_folders_in(const fs::path& folder) {
    std::vector<std::string> runs;
    Result<std::vector<std::string>> names = native::list_directory(folder);
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        fs::path manifest = folder / native::path_from_utf8(name) / vfs::kManifestName;
        Result<native::FileFacts> facts = native::file_facts(manifest);
        if (facts && facts->kind == native::FileFacts::Kind::regular) {
            runs.push_back(name);
        }
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

// The manifest, after the folder's own checks; nullopt after a line.
std::optional<BackupManifest> read_manifest(const fs::path& folder, FileSystem& store, Told& told) {
    Result<vfs::Presence> manifest = store.presence(vfs::kManifestName);
    if (!manifest) {
        told.refuse(manifest.reason());
        return std::nullopt;
    }
    if (manifest->kind != vfs::Presence::Kind::regular_file) {
        std::vector<std::string> runs = run_folders_in(folder);
        if (runs.empty()) {
            told.refuse(std::string("it holds no ") + vfs::kManifestName +
                        " (is it a folder made by --backup?)");
            return std::nullopt;
        }
        std::string list;
        for (const std::string& run : runs) {
            list += (list.empty() ? "" : ", ") + run;
        }
        told.refuse("it holds the backups of " + std::to_string(runs.size()) +
                    (runs.size() == 1 ? " run: " : " runs: ") + list +
                    "; give --restore the folder of the run to undo");
        return std::nullopt;
    }
    if (std::optional<std::string> why = untrusted_folder(folder)) {
        told.refuse(*why);
        return std::nullopt;
    }
    Result<std::string> text = vfs::read_whole_file(store, vfs::kManifestName);
    if (!text) {
        told.refuse("its manifest cannot be read: " + text.reason());
        return std::nullopt;
    }
    Result<BackupManifest> parsed = vfs::parse_manifest(*text);
    if (!parsed) {
        told.refuse("its manifest is damaged: " + parsed.reason());
        return std::nullopt;
    }
    return *std::move(parsed);
}

// `path` lies at or below `root`, component by component.
bool lies_within(const fs::path& path, const fs::path& root) {
    fs::path normal = path.lexically_normal();
    fs::path top = root.lexically_normal();
    auto [top_end, path_end] = std::mismatch(top.begin(), top.end(), normal.begin(), normal.end());
    return top_end == top.end() || (std::next(top_end) == top.end() && top_end->empty());
}

// Where each file goes: found again by its DOS name through the run's
// directory and drives, never outside them, and where the run found it.
// nullopt after a line naming the first line at fault.
std::optional<std::vector<Planned>> plan(const BackupManifest& manifest, Places& places,
                                         Told& told) {
    std::vector<Planned> planned;
    std::set<std::string> places_seen;
    std::size_t line = 2 + (manifest.version == 2 ? 1 + manifest.mounts.size() : 0);
    for (const BackupEntry& entry : manifest.entries) {
        ++line;
        const std::string at_line =
            "line " + std::to_string(line) + " of its manifest (" + entry.dos_name + ") ";
        std::string name = manifest.version == 1 ? text_of(entry.host_path) : entry.dos_name;
        if (manifest.version == 2) {
            std::optional<fs::path> found = places.board_host().resolve(entry.dos_name);
            if (!found) {
                told.refuse(at_line + "does not lead to a file on the run's drives");
                return std::nullopt;
            }
            bool inside = lies_within(*found, manifest.directory);
            for (const auto& [letter, root] : manifest.mounts) {
                inside = inside || lies_within(*found, root);
            }
            if (entry.dos_name.size() >= 2 && entry.dos_name[1] == ':') {
                std::optional<fs::path> real =
                    native::real_drive_root(platform::ascii_upper(entry.dos_name[0]));
                inside = inside || (real && lies_within(*found, *real));
            }
            if (!inside) {
                told.refuse(at_line + "leads to " + text_of(*found) +
                            ", outside the run's directory and drives");
                return std::nullopt;
            }
            if (found->lexically_normal() != entry.host_path.lexically_normal()) {
                told.refuse(at_line + "leads to " + text_of(*found) + ", not to " +
                            text_of(entry.host_path) + " where the run found it");
                return std::nullopt;
            }
        }
        if (!places_seen.insert(text_of(entry.host_path.lexically_normal())).second) {
            told.refuse("its manifest is damaged: " + text_of(entry.host_path) + " stands twice");
            return std::nullopt;
        }
        planned.push_back({&entry, name, entry.dos_name + " at " + text_of(entry.host_path)});
    }
    return planned;
}

// Every saved copy matches its checksum; false after a line.
bool copies_match(const std::vector<Planned>& planned, FileSystem& store, Told& told) {
    for (const Planned& file : planned) {
        const BackupEntry& entry = *file.entry;
        if (!entry.existed) {
            continue;
        }
        Result<vfs::Digest> digest = vfs::digest_of(store, entry.copy);
        if (!digest || digest->sha256 != entry.sha256 || digest->size != entry.size) {
            told.refuse("the saved copy " + entry.copy + " of " + entry.dos_name +
                        (digest ? " does not match its checksum" : " is missing or unreadable"));
            return false;
        }
    }
    return true;
}

// The file as it is now, as the manifest's "after the run" tells it.
Result<vfs::FileContent> content_now(FileSystem& board, const std::string& name) {
    Result<vfs::Presence> there = board.presence(name);
    if (!there) {
        return there.failure();
    }
    if (!there->exists()) {
        return vfs::FileContent{};
    }
    Result<vfs::Digest> digest = vfs::digest_of(board, name);
    if (!digest) {
        return digest.failure();
    }
    return vfs::FileContent{true, digest->size, digest->sha256};
}

std::string described(const vfs::FileContent& content) {
    return content.exists ? std::to_string(content.size) + " bytes" : "not there";
}

// What a restore would throw away: each file that is not as the run left
// it. Without `force` that refuses the restore; false after the lines.
bool unchanged_since(const BackupManifest& manifest, const std::vector<Planned>& planned,
                     FileSystem& board, const RestoreOptions& options, Told& told) {
    const bool recorded = std::all_of(planned.begin(), planned.end(),
                                      [](const Planned& file) { return file.entry->after; });
    if (!recorded) {
        const std::string why =
            manifest.version == 1
                ? "its backup was made by an older kvtocvl, which did not record the files as "
                  "the run left them"
                : "the run it belongs to did not finish (it was stopped or killed), so it did "
                  "not record its files as it left them";
        if (!options.force) {
            told.refuse(why +
                        ", and whether they changed since cannot be told; --force puts "
                        "them back as they were before that run, throwing away whatever "
                        "was done to them since");
            return false;
        }
        told.failure("--force: " + why + "; whatever was done to its files since is thrown away");
        return true;
    }
    std::vector<std::string> changed;
    for (const Planned& file : planned) {
        Result<vfs::FileContent> now = content_now(board, file.name);
        if (!now) {
            told.refuse("it cannot be told whether " + file.where +
                        " changed since the run: " + now.reason());
            return false;
        }
        // A file a restore cut short has put back already is as it was.
        const BackupEntry& entry = *file.entry;
        const vfs::FileContent before{entry.existed, entry.size, entry.sha256};
        if (!(*now == *entry.after) && !(*now == before)) {
            changed.push_back(file.where + " (" + described(*file.entry->after) +
                              " when the run ended, " + described(*now) + " now)");
        }
    }
    if (changed.empty()) {
        return true;
    }
    const std::string count =
        std::to_string(changed.size()) + (changed.size() == 1 ? " file has" : " files have");
    if (!options.force) {
        told.refuse(count +
                    " changed since the run, and a restore would throw those changes "
                    "away (users who registered since, for one); --force restores "
                    "anyway");
    } else {
        told.failure("--force: " + count +
                     " changed since the run; those changes are thrown "
                     "away");
    }
    for (const std::string& file : changed) {
        told.failure("  " + file);
    }
    return options.force;
}

// A file the run created goes again; false after a line saying why it
// cannot. One that cannot be told to be there or gone is a failure.
bool remove_created(FileSystem& board, const Planned& file, Told& told, bool dry_run) {
    Result<vfs::Presence> there = board.presence(file.name);
    if (!there) {
        told.failure("could not remove " + file.where +
                     ", which the run created: " + there.reason());
        return false;
    }
    if (!there->exists()) {
        // A run cut short while writing it may have left its replacement.
        if (Status cleared = dry_run ? Status() : board.remove(file.name); !cleared) {
            told.failure("could not clear what a run cut short left of " + file.where + ": " +
                         cleared.reason());
            return false;
        }
        told.done((dry_run ? "would leave " : "left ") + file.where +
                  " alone: the run created it and it is gone already");
        return true;
    }
    if (dry_run) {
        told.done("would remove " + file.where + ", which the run created");
        return true;
    }
    if (Status removed = board.remove(file.name); !removed) {
        told.failure("could not remove " + file.where +
                     ", which the run created: " + removed.reason());
        return false;
    }
    told.done("removed " + file.where + ", which the run created");
    return true;
}

// One file back as it was; false after a line saying why.
bool restore_entry(FileSystem& store, FileSystem& board, const Planned& file, Told& told,
                   bool dry_run) {
    const BackupEntry& entry = *file.entry;
    if (!entry.existed) {
        return remove_created(board, file, told, dry_run);
    }
    if (dry_run) {
        told.done("would restore " + file.where + " (" + std::to_string(entry.size) + " bytes)");
        return true;
    }
    // The saved copy in place of the file by a replacement, whole or not at
    // all, with its mode, owner, group and time as they were (a file of an
    // older backup keeps what it has now).
    vfs::ReplaceOptions as_it_was;
    as_it_was.ownership = entry.ownership;
    Result<vfs::Digest> copied =
        vfs::copy_whole_file(store, entry.copy, board, file.name, as_it_was);
    if (!copied) {
        told.failure("could not restore " + file.where + ": " + copied.reason());
        return false;
    }
    board.sync_directories();
    Result<vfs::Digest> digest = vfs::digest_of(board, file.name);
    if (!digest || digest->sha256 != entry.sha256 || digest->size != entry.size) {
        told.failure("restored " + file.where +
                     ", but it does not match its checksum when read back" +
                     (digest ? std::string() : ": " + digest.reason()));
        return false;
    }
    told.done("restored " + file.where + " (" + std::to_string(entry.size) + " bytes)");
    return true;
}

// The journal a run cut short while adding link users left beside the user
// files: the files it names are put back, so that no later run cuts them
// again. It lies in the users file's directory, one of the directories of
// the files put back. False after a line when one cannot be removed.
bool remove_journals(const std::vector<Planned>& planned, FileSystem& board, Told& told,
                     bool dry_run) {
    const std::string journal(file_entry(FileId::journal).dos_name);
    std::set<std::string> directories;
    for (const Planned& file : planned) {
        std::size_t separator = file.name.find_last_of("\\/");
        if (separator != std::string::npos) {
            directories.insert(file.name.substr(0, separator + 1));
        }
    }
    bool removed_all = true;
    for (const std::string& directory : directories) {
        const std::string name = directory + journal;
        Result<vfs::Presence> there = board.presence(name);
        if (dry_run) {
            if (there && there->exists()) {
                told.done("would remove " + name + ", the journal of a run cut short");
            }
            continue;
        }
        // Removed also when it is not there: a run cut short while writing it
        // may have left its replacement.
        Status removed = there ? board.remove(name) : Status(there.failure());
        if (!removed) {
            told.failure("could not remove " + name + ", the journal of a run cut short: " +
                         removed.reason() + "; remove it by hand before the next run");
            removed_all = false;
            continue;
        }
        if (there->exists()) {
            told.done("removed " + name + ", the journal of a run cut short");
        }
    }
    return removed_all;
}

// The board lock of the board the backup was made on, as a run takes it (a
// dry restore creates no lock file): of its run's directory, or of the
// directory an older folder's `board` file names. An empty lock for an older
// folder that names none; nullopt after a line when another run holds the
// board.
std::optional<platform::BoardLock> lock_board(const BackupManifest& manifest, FileSystem& store,
                                              Told& told, bool dry_run) {
    fs::path board = manifest.directory;
    if (manifest.version == 1) {
        Result<std::string> named = vfs::read_whole_file(store, vfs::kBoardDirectoryName);
        board = named && !named->empty() && named->back() == '\n'
                    ? native::path_from_utf8(named->substr(0, named->size() - 1))
                    : fs::path();
        Result<native::FileFacts> there = board.empty()
                                              ? Result<native::FileFacts>(native::FileFacts{})
                                              : native::file_facts(board);
        if (!there || there->kind != native::FileFacts::Kind::directory) {
            return platform::BoardLock::none();
        }
    }
    Result<platform::BoardLock> lock =
        platform::BoardLock::take(board, dry_run ? platform::BoardLock::Mode::existing_file
                                                 : platform::BoardLock::Mode::create_file);
    if (!lock) {
        told.refuse(lock.reason());
        return std::nullopt;
    }
    return std::move(*lock);
}

}  // namespace

int restore_backup(const fs::path& folder, platform::Console& console,
                   const RestoreOptions& options) {
    Told told(console, folder, options.quiet);
    Places places(folder, options);
    std::optional<BackupManifest> manifest = read_manifest(folder, places.store(), told);
    if (!manifest) {
        return 1;
    }
    if (Status found = places.open_board(*manifest); !found) {
        told.refuse(found.reason());
        return 1;
    }
    std::optional<std::vector<Planned>> planned = plan(*manifest, places, told);
    if (!planned || !copies_match(*planned, places.store(), told)) {
        return 1;
    }
    std::optional<platform::BoardLock> lock =
        lock_board(*manifest, places.store(), told, options.dry_run);
    if (!lock || !unchanged_since(*manifest, *planned, places.board(), options, told)) {
        return 1;
    }
    std::size_t failures = 0;
    for (const Planned& file : *planned) {
        if (!restore_entry(places.store(), places.board(), file, told, options.dry_run)) {
            ++failures;
        }
    }
    if (failures == 0 && !remove_journals(*planned, places.board(), told, options.dry_run)) {
        ++failures;
    }
    if (Status released = lock->release(); !released) {
        console.warn(released.reason());
    }
    if (failures != 0) {
        told.failure(std::to_string(failures) + " of " + std::to_string(planned->size()) +
                     " files could not be put back from " + text_of(folder) +
                     "; running the same restore again finishes it");
        return 1;
    }
    told.done(std::string(options.dry_run ? "would put back " : "put back ") +
              std::to_string(planned->size()) + " files as they were before the run backed up in " +
              text_of(folder));
    return 0;
}

}  // namespace kvtocvl
