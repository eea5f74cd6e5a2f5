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

const char* const kManifestHeader =
    "# kvtocvl backup manifest 1\n"
    "# copy\texisted\tsize\tsha256\thost path\tDOS name\n";
const char* const kManifestEnd = "# end sha256 ";

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

bool is_hex_digest(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool is_plain_copy_name(const std::string& copy) {
    const std::string prefix = "files/";
    return copy.size() > prefix.size() && copy.rfind(prefix, 0) == 0 &&
           copy.find('/', prefix.size()) == std::string::npos &&
           copy.substr(prefix.size()) != "." && copy.substr(prefix.size()) != "..";
}

std::optional<BackupEntry> parse_entry(const std::string& line) {
    std::vector<std::string> fields = split_tabs(line);
    if (fields.size() != 6 || (fields[1] != "yes" && fields[1] != "no") || fields[4].empty() ||
        fields[5].empty() || fields[2].empty() ||
        fields[2].find_first_not_of("0123456789") != std::string::npos || fields[2].size() > 19) {
        return std::nullopt;
    }
    BackupEntry entry;
    entry.existed = fields[1] == "yes";
    entry.size = std::stoull(fields[2]);
    entry.host_path = native::path_from_utf8(fields[4]);
    entry.dos_name = fields[5];
    if (entry.existed) {
        if (!is_plain_copy_name(fields[0]) || !is_hex_digest(fields[3])) {
            return std::nullopt;
        }
        entry.copy = fields[0];
        entry.sha256 = fields[3];
    } else if (fields[0] != "-" || fields[3] != "-" || entry.size != 0) {
        return std::nullopt;
    }
    if (!entry.host_path.is_absolute()) {
        return std::nullopt;
    }
    return entry;
}

bool has_line_break_or_tab(const std::string& text) {
    return text.find_first_of("\t\n\r") != std::string::npos;
}

}  // namespace

std::string sha256_hex(const std::string& bytes) {
    native::Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hex().value_or("");
}

std::string manifest_text(const std::vector<BackupEntry>& entries) {
    std::string text = kManifestHeader;
    for (const BackupEntry& entry : entries) {
        text += (entry.existed ? entry.copy : "-") + "\t" + (entry.existed ? "yes" : "no") + "\t" +
                std::to_string(entry.size) + "\t" + (entry.existed ? entry.sha256 : "-") + "\t" +
                native::utf8_of(entry.host_path) + "\t" + entry.dos_name + "\n";
    }
    return text + kManifestEnd + sha256_hex(text) + "\n";
}

Result<std::vector<BackupEntry>> parse_manifest(const std::string& text) {
    std::size_t end = text.rfind(kManifestEnd);
    if (text.rfind(kManifestHeader, 0) != 0 || end == std::string::npos ||
        (end != 0 && text[end - 1] != '\n')) {
        return fail("it is not a kvtocvl backup manifest, or it is cut short");
    }
    std::string body = text.substr(0, end);
    std::string trailer = text.substr(end + std::strlen(kManifestEnd));
    if (trailer != sha256_hex(body) + "\n") {
        return fail("its checksum line does not match its contents");
    }
    std::vector<BackupEntry> entries;
    std::istringstream lines(body.substr(std::strlen(kManifestHeader)));
    std::string line;
    while (std::getline(lines, line)) {
        std::optional<BackupEntry> entry = parse_entry(line);
        if (!entry) {
            return fail("a line of it cannot be read: " + line);
        }
        entries.push_back(*entry);
    }
    return entries;
}

namespace {

constexpr std::size_t kCopyBuffer = std::size_t{1} << 16;

Failure write_failed(File& file, const std::string& name) {
    std::string reason = file.error();
    return fail("cannot write " + name + ": " + (reason.empty() ? "input/output error" : reason));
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
        std::optional<std::size_t> got = source.read(buffer.data(), buffer.size());
        if (!got) {
            return fail("cannot read " + source_name + ": " + source.error());
        }
        if (*got == 0) {
            return total;
        }
        hash.add(buffer.data(), *got);
        total += *got;
        if (copy != nullptr && !copy->write(buffer.data(), *got)) {
            return write_failed(*copy, copy_name);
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
    std::optional<std::uint64_t> length = file->length();
    if (!length) {
        return fail("cannot tell the size of " + name + ": " + file->error());
    }
    if (*length > limit) {
        return fail(name + " is larger than the " + std::to_string(limit) + " bytes it may have");
    }
    std::string text(static_cast<std::size_t>(*length), '\0');
    std::optional<std::size_t> got = file->read(text.data(), text.size());
    if (!got) {
        return fail("cannot read " + name + ": " + file->error());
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
    if (!file->write(text.data(), text.size()) || !file->finish()) {
        return write_failed(*file, name);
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
    std::optional<std::uint64_t> length = source->length();
    if (!length) {
        return fail("cannot tell the size of " + from_name + ": " + source->error());
    }
    if (*length != *size) {
        return fail(from_name + " changed while it was copied");
    }
    if (!copy->finish()) {
        return write_failed(*copy, to_name);
    }
    std::optional<std::string> hex = hash.hex();
    if (!hex) {
        return no_digest();
    }
    return Digest{*hex, *size};
}

// ---- the layer ----

BackupFileSystem::BackupFileSystem(FileSystem& lower, Resolver resolve, FileSystem& store,
                                   fs::path directory, std::string stamp, fs::path board_directory)
    : lower_(lower),
      resolve_(std::move(resolve)),
      store_(store),
      directory_(std::move(directory)),
      stamp_(std::move(stamp)),
      board_directory_(std::move(board_directory)) {}

Result<std::unique_ptr<File>> BackupFileSystem::open(const std::string& dos_name, OpenMode mode) {
    if (mode == OpenMode::read) {
        return lower_.open(dos_name, mode);
    }
    Result<Saved> saved = save(dos_name);
    if (!saved) {
        return saved.failure();
    }
    Result<std::unique_ptr<File>> file = lower_.open(dos_name, mode);
    if (file && *saved == Saved::missing) {
        if (Status noted = note_created(dos_name); !noted) {
            return noted.failure();  // the new file stays empty: its writes never start
        }
    }
    return file;
}

Result<std::unique_ptr<File>> BackupFileSystem::replace(const std::string& dos_name,
                                                        const ReplaceOptions& options) {
    Result<Saved> saved = save(dos_name);
    if (!saved) {
        return saved.failure();
    }
    Result<std::unique_ptr<File>> file = lower_.replace(dos_name, options);
    if (file && *saved == Saved::missing) {
        if (Status noted = note_created(dos_name); !noted) {
            return noted.failure();
        }
    }
    return file;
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
        if (!board_directory_.empty()) {
            std::string board = native::utf8_of(fs::absolute(board_directory_, code)) + "\n";
            if (Status written = write_whole_file(store_, in_folder(kBoardDirectoryName), board);
                !written) {
                folder_.reset();
                return written;
            }
        }
        return {};
    }
    return fail("every backup folder name for " + stamp_ + " is taken");
}

Status BackupFileSystem::copy_file(const std::string& dos_name, BackupEntry& entry) {
    char number[16];
    std::snprintf(number, sizeof number, "%04zu", entries_.size() + 1);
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
    for (const BackupEntry& entry : entries_) {
        if (entry.existed) {
            sums += entry.sha256 + "  " + entry.copy + "\n";
        }
    }
    if (Status written = write_whole_file(store_, in_folder(kChecksumsName), sums); !written) {
        return written;
    }
    if (Status written =
            write_whole_file(store_, in_folder(kManifestName), manifest_text(entries_));
        !written) {
        return written;
    }
    store_.sync_directories();
    return {};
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
    if (has_line_break_or_tab(dos_name) ||
        has_line_break_or_tab(native::utf8_of(entry.host_path))) {
        done = fail("its name holds a tab or a line break, which the manifest cannot hold");
    }
    if (done) {
        done = make_folder();
    }
    if (done && entry.existed) {
        done = copy_file(dos_name, entry);
    }
    if (done) {
        entries_.push_back(entry);
        done = write_manifest();
        if (!done) {
            entries_.pop_back();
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
    if (!path || saved_.count(native::utf8_of(*path)) != 0) {
        return Saved::done;  // nothing to keep: an unmounted drive fails below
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
    if (Status recorded = record(entry, dos_name); !recorded) {
        return recorded.failure();
    }
    return Saved::done;
}

// A file this run creates: the manifest lists it as new, so that a restore
// removes it.
Status BackupFileSystem::note_created(const std::string& dos_name) {
    std::optional<fs::path> path = host_path_of(dos_name);
    if (!path || saved_.count(native::utf8_of(*path)) != 0) {
        return {};
    }
    BackupEntry entry;
    entry.host_path = *path;
    entry.dos_name = dos_name;
    entry.existed = false;
    return record(entry, dos_name);
}

}  // namespace kvtocvl::vfs
