// The backup layer: copies of files before their first change, the
// manifest with SHA-256 checksums, and the host file helpers restore uses.
// File-system layer: uses the standard library and the platform layer (host calls in
// native_file.h).
#include "vfs/backup_file_system.h"

#include "platform/native_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <system_error>

namespace kvtocvl::vfs {

namespace native = platform::native;

namespace fs = std::filesystem;

namespace {

bool has_line_break_or_tab(const std::string& text) {
    return text.find_first_of("\t\n\r") != std::string::npos;
}

// The file's mode, owner, group and modification time where the host keeps
// them (not on Windows).
std::optional<FileOwnership> ownership_of(const fs::path& path) {
    Result<native::FileFacts> facts = native::file_facts(path);
    if (!facts || facts->owner < 0) {
        return std::nullopt;
    }
    return FileOwnership{facts->mode, facts->owner, facts->group, facts->modified};
}

}  // namespace

namespace {

constexpr std::size_t kCopyBuffer = std::size_t{1} << 16;

// "cannot write NAME: REASON", for a failed write or finish().
Failure write_failed(const std::string& name, const Status& failed) {
    return fail("cannot write " + name + ": " + failed.reason());
}

Failure no_digest() {
    return fail("cannot compute a SHA-256: the host's library failed");
}

// Reads `source` to its end into `hash` and, when given, `copy`; the bytes
// read, or why the read or the write failed.
Result<std::uint64_t> pass_through(File& source, const std::string& source_name,
                                   native::Sha256& hash, File* copy, const std::string& copy_name) {
    std::vector<char> buffer(kCopyBuffer);
    std::uint64_t total = 0;
    for (;;) {
        Result<std::size_t> got = source.read(buffer.data(), buffer.size());
        if (!got) {
            return fail("cannot read " + source_name + ": " + got.reason());
        }
        if (*got == 0) {
            return total;
        }
        hash.add(buffer.data(), *got);
        total += *got;
        if (copy == nullptr) {
            continue;
        }
        if (Status written = copy->write(buffer.data(), *got); !written) {
            return write_failed(copy_name, written);
        }
    }
}

}  // namespace

Result<Digest> digest_of(FileSystem& file_system, const std::string& name) {
    Result<std::unique_ptr<File>> opened = file_system.open(name, OpenMode::read);
    if (!opened) {
        return opened.failure();
    }
    std::unique_ptr<File> file = *std::move(opened);
    file->expect_sequential_reads();
    native::Sha256 hash;
    if (!hash.ok()) {
        return no_digest();
    }
    Result<std::uint64_t> size = pass_through(*file, name, hash, nullptr, {});
    if (!size) {
        return size.failure();
    }
    std::optional<std::string> hex = hash.hex();
    if (!hex) {
        return no_digest();
    }
    return Digest{*hex, *size};
}

Result<std::string> read_whole_file(FileSystem& file_system, const std::string& name,
                                    std::uint64_t limit) {
    Result<std::unique_ptr<File>> opened = file_system.open(name, OpenMode::read);
    if (!opened) {
        return opened.failure();
    }
    std::unique_ptr<File> file = *std::move(opened);
    Result<std::uint64_t> length = file->length();
    if (!length) {
        return fail("cannot tell the size of " + name + ": " + length.reason());
    }
    if (*length > limit) {
        return fail(name + " is larger than the " + std::to_string(limit) + " bytes it may have");
    }
    std::string text(static_cast<std::size_t>(*length), '\0');
    Result<std::size_t> got = file->read(text.data(), text.size());
    if (!got) {
        return fail("cannot read " + name + ": " + got.reason());
    }
    text.resize(*got);
    return text;
}

Status write_whole_file(FileSystem& file_system, const std::string& name, const std::string& text) {
    Result<std::unique_ptr<File>> replaced =
        file_system.replace(name, ReplaceOptions{{}, /*owner_only=*/true});
    if (!replaced) {
        return replaced.failure();
    }
    std::unique_ptr<File> file = *std::move(replaced);
    if (Status written = file->write(text.data(), text.size()); !written) {
        return write_failed(name, written);
    }
    if (Status finished = file->finish(); !finished) {
        return write_failed(name, finished);
    }
    return {};
}

Result<Digest> copy_whole_file(FileSystem& from, const std::string& from_name, FileSystem& to,
                               const std::string& to_name, const ReplaceOptions& options) {
    Result<std::unique_ptr<File>> opened = from.open(from_name, OpenMode::read);
    if (!opened) {
        return opened.failure();
    }
    std::unique_ptr<File> source = *std::move(opened);
    source->expect_sequential_reads();
    Result<std::unique_ptr<File>> replaced = to.replace(to_name, options);
    if (!replaced) {
        return replaced.failure();
    }
    std::unique_ptr<File> copy = *std::move(replaced);
    native::Sha256 hash;
    if (!hash.ok()) {
        return no_digest();
    }
    Result<std::uint64_t> size = pass_through(*source, from_name, hash, copy.get(), to_name);
    if (!size) {
        return size.failure();
    }
    // The whole file, not what a file that changed meanwhile left to read.
    Result<std::uint64_t> length = source->length();
    if (!length) {
        return fail("cannot tell the size of " + from_name + ": " + length.reason());
    }
    if (*length != *size) {
        return fail(from_name + " changed while it was copied");
    }
    if (Status finished = copy->finish(); !finished) {
        return write_failed(to_name, finished);
    }
    std::optional<std::string> hex = hash.hex();
    if (!hex) {
        return no_digest();
    }
    return Digest{*hex, *size};
}

// ---- the layer ----

BackupFileSystem::BackupFileSystem(FileSystem& lower, Resolver resolve, FileSystem& store,
                                   fs::path directory, std::string stamp, BackupRun run)
    : lower_(lower),
      resolve_(std::move(resolve)),
      store_(store),
      directory_(std::move(directory)),
      stamp_(std::move(stamp)) {
    std::error_code code;
    manifest_.directory = fs::absolute(run.directory, code);
    for (const auto& [letter, root] : run.mounts) {
        manifest_.mounts[letter] = fs::absolute(root, code);
    }
}

Result<std::unique_ptr<File>> BackupFileSystem::open(const std::string& dos_name, OpenMode mode) {
    if (mode == OpenMode::read) {
        return lower_.open(dos_name, mode);
    }
    Result<Saved> saved = save(dos_name);
    if (!saved) {
        return saved.failure();
    }
    // A file this open creates is listed first: a run cut short right after
    // leaves nothing a restore does not know of. Updating one that is not
    // there fails below and creates nothing.
    if (*saved == Saved::missing && mode != OpenMode::update) {
        if (Status noted = note_created(dos_name); !noted) {
            return noted.failure();
        }
    }
    return lower_.open(dos_name, mode);
}

Result<std::unique_ptr<File>> BackupFileSystem::replace(const std::string& dos_name,
                                                        const ReplaceOptions& options) {
    Result<Saved> saved = save(dos_name);
    if (!saved) {
        return saved.failure();
    }
    // Listed before its replacement is begun, for a restore to clear.
    if (*saved == Saved::missing) {
        if (Status noted = note_created(dos_name); !noted) {
            return noted.failure();
        }
    }
    return lower_.replace(dos_name, options);
}

Status BackupFileSystem::rename(const std::string& from, const std::string& to) {
    Result<Saved> source = save(from);
    if (!source) {
        return source.failure();
    }
    if (*source == Saved::missing) {
        return lower_.rename(from, to);  // nothing to move: the file system below says so
    }
    Result<Saved> target = save(to);
    if (!target) {
        return target.failure();
    }
    if (*target == Saved::missing) {
        if (Status noted = note_created(to); !noted) {
            return noted;
        }
    }
    return lower_.rename(from, to);
}

Status BackupFileSystem::remove(const std::string& dos_name) {
    Result<Saved> saved = save(dos_name);
    if (!saved) {
        return saved.failure();
    }
    return lower_.remove(dos_name);
}

std::string BackupFileSystem::in_folder(const std::string& relative) const {
    return native::utf8_of(*folder_ / native::path_from_utf8(relative));
}

// The run's own folder, new: readable by its owner alone, since it holds
// copies of the board's files and tells a restore where to write.
Status BackupFileSystem::make_folder() {
    if (folder_) {
        return {};
    }
    std::error_code code;
    fs::create_directories(directory_, code);
    for (int suffix = 0; suffix < 1000; ++suffix) {
        fs::path candidate =
            directory_ / (suffix == 0 ? stamp_ : stamp_ + "-" + std::to_string(suffix));
        code = native::make_directory(candidate, true);
        if (code == std::errc::file_exists) {
            continue;
        }
        if (code) {
            return fail("cannot create " + native::utf8_of(candidate) + ": " +
                        native::reason_of(code));
        }
        if (code = native::make_directory(candidate / "files", true); code) {
            return fail("cannot create " + native::utf8_of(candidate / "files") + ": " +
                        native::reason_of(code));
        }
        folder_ = candidate;
        return {};
    }
    return fail("every backup folder name for " + stamp_ + " is taken");
}

Status BackupFileSystem::copy_file(const std::string& dos_name, BackupEntry& entry) {
    char number[16];
    std::snprintf(number, sizeof number, "%04zu", manifest_.entries.size() + 1);
    entry.copy = std::string("files/") + number + "-" + native::utf8_of(entry.host_path.filename());
    Result<Digest> copied = copy_whole_file(lower_, dos_name, store_, in_folder(entry.copy),
                                            ReplaceOptions{{}, /*owner_only=*/true});
    if (!copied) {
        return copied.failure();
    }
    entry.size = copied->size;
    entry.sha256 = copied->sha256;
    return {};
}

// The checksums and the manifest, then their directory on the disk: the
// copy is there for good before its file changes.
Status BackupFileSystem::write_manifest() {
    std::string sums;
    for (const BackupEntry& entry : manifest_.entries) {
        if (entry.existed) {
            sums += entry.sha256 + "  " + entry.copy + "\n";
        }
    }
    if (Status written = write_whole_file(store_, in_folder(kChecksumsName), sums); !written) {
        return written;
    }
    if (Status written =
            write_whole_file(store_, in_folder(kManifestName), manifest_text(manifest_));
        !written) {
        return written;
    }
    store_.sync_directories();
    return {};
}

// A file that cannot be placed on the host (an unmounted drive, a directory
// on the way the host cannot tell about) is not changed: nothing of it could
// be kept or listed for a restore.
Failure BackupFileSystem::unplaced(const std::string& dos_name) {
    Result<Presence> there = lower_.presence(dos_name);
    return fail("cannot back up " + dos_name + ": " +
                (there ? std::string("it has no place on the host (is its drive mounted?)")
                       : there.reason()) +
                "; it is left unchanged");
}

std::optional<fs::path> BackupFileSystem::host_path_of(const std::string& dos_name) {
    std::optional<fs::path> path = resolve_(dos_name);
    if (!path) {
        return std::nullopt;
    }
    std::error_code code;
    fs::path absolute = fs::absolute(*path, code);
    return code ? *path : absolute;
}

Status BackupFileSystem::record(BackupEntry entry, const std::string& dos_name) {
    Status done;
    bool plain = !has_line_break_or_tab(dos_name) &&
                 !has_line_break_or_tab(native::utf8_of(entry.host_path)) &&
                 !has_line_break_or_tab(native::utf8_of(manifest_.directory));
    for (const auto& [letter, root] : manifest_.mounts) {
        plain = plain && !has_line_break_or_tab(native::utf8_of(root));
    }
    if (!plain) {
        done = fail(
            "its name or a directory of the run holds a tab or a line break, which the "
            "manifest cannot hold");
    }
    if (done) {
        done = make_folder();
    }
    if (done && entry.existed) {
        done = copy_file(dos_name, entry);
    }
    if (done) {
        manifest_.entries.push_back(entry);
        done = write_manifest();
        if (!done) {
            manifest_.entries.pop_back();
        }
    }
    if (!done) {
        return fail("cannot back up " + dos_name + ": " + done.reason() + "; it is left unchanged");
    }
    saved_.insert(native::utf8_of(entry.host_path));
    return {};
}

Result<BackupFileSystem::Saved> BackupFileSystem::save(const std::string& dos_name) {
    std::optional<fs::path> path = host_path_of(dos_name);
    if (!path) {
        return unplaced(dos_name);
    }
    if (saved_.count(native::utf8_of(*path)) != 0) {
        return Saved::done;
    }
    // Whether the file existed decides what a restore does with it: when
    // that cannot be told, the file is not changed.
    Result<Presence> there = lower_.presence(dos_name);
    if (!there) {
        return fail("cannot back up " + dos_name + ": " + there.reason() +
                    "; it is left unchanged");
    }
    if (there->kind == Presence::Kind::other) {
        return Saved::done;  // nothing to keep: a change of a directory fails below
    }
    if (!there->exists()) {
        return Saved::missing;  // listed once the run has created it
    }
    BackupEntry entry;
    entry.host_path = *path;
    entry.dos_name = dos_name;
    entry.existed = true;
    entry.ownership = ownership_of(*path);
    if (Status recorded = record(entry, dos_name); !recorded) {
        return recorded.failure();
    }
    return Saved::done;
}

Status BackupFileSystem::record_the_end() {
    if (!folder_) {
        return {};
    }
    std::string unknown;
    for (BackupEntry& entry : manifest_.entries) {
        Result<Presence> there = lower_.presence(entry.dos_name);
        Result<Digest> digest = there && there->kind == Presence::Kind::regular_file
                                    ? digest_of(lower_, entry.dos_name)
                                    : Result<Digest>(Digest{});
        if (!there || !digest || there->kind == Presence::Kind::other) {
            unknown += (unknown.empty() ? "" : "; ") +
                       (!there    ? there.reason()
                        : !digest ? digest.reason()
                                  : entry.dos_name + " is no regular file");
            continue;
        }
        entry.after =
            there->exists() ? FileContent{true, digest->size, digest->sha256} : FileContent{};
    }
    if (Status written = write_manifest(); !written) {
        return fail("cannot record in the backup how the run left its files: " + written.reason());
    }
    if (!unknown.empty()) {
        return fail("cannot record in the backup how the run left every file (" + unknown + ")");
    }
    return {};
}

// A file this run creates: the manifest lists it as new, so that a restore
// removes it.
Status BackupFileSystem::note_created(const std::string& dos_name) {
    std::optional<fs::path> path = host_path_of(dos_name);
    if (!path) {
        return unplaced(dos_name);
    }
    if (saved_.count(native::utf8_of(*path)) != 0) {
        return {};
    }
    BackupEntry entry;
    entry.host_path = *path;
    entry.dos_name = dos_name;
    entry.existed = false;
    return record(entry, dos_name);
}

}  // namespace kvtocvl::vfs
