// The backup layer: copies of files before their first change, the
// manifest with SHA-256 checksums, and the host file helpers restore uses.
// File-system layer: uses the standard library and the platform layer (host calls in
// native_file.h).
#include "vfs/backup_file_system.h"

#include "platform/native_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

namespace kvtocvl::vfs {

namespace native = platform::native;
using platform::Console;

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

std::optional<Digest> digest_of_host_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    native::Sha256 hash;
    Digest digest;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::size_t got = static_cast<std::size_t>(in.gcount());
        hash.add(buffer.data(), got);
        digest.size += got;
    }
    if (in.bad()) {
        return std::nullopt;
    }
    std::optional<std::string> hex = hash.hex();
    if (!hex) {
        return std::nullopt;
    }
    digest.sha256 = *hex;
    return digest;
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

std::optional<std::vector<BackupEntry>> parse_manifest(const std::string& text,
                                                       std::string& error) {
    std::size_t end = text.rfind(kManifestEnd);
    if (text.rfind(kManifestHeader, 0) != 0 || end == std::string::npos ||
        (end != 0 && text[end - 1] != '\n')) {
        error = "it is not a kvtocvl backup manifest, or it is cut short";
        return std::nullopt;
    }
    std::string body = text.substr(0, end);
    std::string trailer = text.substr(end + std::strlen(kManifestEnd));
    if (trailer != sha256_hex(body) + "\n") {
        error = "its checksum line does not match its contents";
        return std::nullopt;
    }
    std::vector<BackupEntry> entries;
    std::istringstream lines(body.substr(std::strlen(kManifestHeader)));
    std::string line;
    while (std::getline(lines, line)) {
        std::optional<BackupEntry> entry = parse_entry(line);
        if (!entry) {
            error = "a line of it cannot be read: " + line;
            return std::nullopt;
        }
        entries.push_back(*entry);
    }
    return entries;
}

bool write_host_file_atomically(const fs::path& path, const std::string& text) {
    std::string pattern =
        native::utf8_of(path.parent_path() /
                        native::path_from_utf8("." + native::utf8_of(path.filename()) + ".XXXXXX"));
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = native::make_temporary(name.data());
    if (descriptor < 0) {
        return false;
    }
    bool ok = native::write_all(descriptor, text.data(), text.size()) &&
              native::sync_descriptor(descriptor);
    ok = native::close_descriptor(descriptor) && ok;
    fs::path temporary = native::path_from_utf8(name.data());
    std::error_code error;
    if (ok) {
        native::replace_file(temporary, path, error);
        ok = !error;
    }
    if (!ok) {
        fs::remove(temporary, error);
    }
    return ok;
}

// ---- the layer ----

BackupFileSystem::BackupFileSystem(FileSystem& lower, Resolver resolve, fs::path directory,
                                   std::string stamp, Console& console, fs::path board_directory)
    : lower_(lower),
      resolve_(std::move(resolve)),
      directory_(std::move(directory)),
      stamp_(std::move(stamp)),
      console_(console),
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

bool BackupFileSystem::make_folder(std::string& error) {
    if (folder_) {
        return true;
    }
    std::error_code code;
    fs::create_directories(directory_, code);
    for (int suffix = 0; suffix < 1000; ++suffix) {
        fs::path candidate =
            directory_ / (suffix == 0 ? stamp_ : stamp_ + "-" + std::to_string(suffix));
        if (fs::create_directory(candidate, code)) {
            fs::create_directory(candidate / "files", code);
            if (code) {
                error = "cannot create " + native::utf8_of(candidate / "files") + ": " +
                        native::reason_of(code);
                return false;
            }
            if (!board_directory_.empty() &&
                !write_host_file_atomically(
                    candidate / kBoardDirectoryName,
                    native::utf8_of(fs::absolute(board_directory_, code)) + "\n")) {
                error = "cannot write " + native::utf8_of(candidate / kBoardDirectoryName);
                return false;
            }
            folder_ = candidate;
            return true;
        }
        if (code) {
            error = "cannot create " + native::utf8_of(candidate) + ": " + native::reason_of(code);
            return false;
        }
    }
    error = "every backup folder name for " + stamp_ + " is taken";
    return false;
}

bool BackupFileSystem::copy_file(const std::string& dos_name, BackupEntry& entry,
                                 std::string& error) {
    Result<std::unique_ptr<File>> opened = lower_.open(dos_name, OpenMode::read);
    if (!opened) {
        error = "it cannot be read: " + opened.reason();
        return false;
    }
    std::unique_ptr<File> source = *std::move(opened);
    char number[16];
    std::snprintf(number, sizeof number, "%04zu", entries_.size() + 1);
    entry.copy = std::string("files/") + number + "-" + native::utf8_of(entry.host_path.filename());
    fs::path copy = *folder_ / native::path_from_utf8(entry.copy);
    int descriptor = native::create_exclusive(copy);
    if (descriptor < 0) {
        error = "cannot create " + native::utf8_of(copy) + ": " + std::strerror(errno);
        return false;
    }
    native::Sha256 hash;
    std::vector<char> buffer(1 << 16);
    bool ok = hash.ok();
    while (ok) {
        std::optional<std::size_t> got = source->read(buffer.data(), buffer.size());
        if (!got) {
            error = "it cannot be read: " + source->error();
            ok = false;
            break;
        }
        if (*got == 0) {
            break;
        }
        hash.add(buffer.data(), *got);
        entry.size += *got;
        ok = native::write_all(descriptor, buffer.data(), *got);
    }
    ok = ok && native::sync_descriptor(descriptor);
    ok = native::close_descriptor(descriptor) && ok;
    std::optional<std::string> hex = hash.hex();
    if (!ok || !hex || entry.size != source->length()) {
        if (error.empty()) {
            error = "cannot write " + native::utf8_of(copy) +
                    (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
        }
        std::error_code ignored;
        fs::remove(copy, ignored);
        return false;
    }
    entry.sha256 = *hex;
    return true;
}

bool BackupFileSystem::write_manifest(std::string& error) {
    std::string sums;
    for (const BackupEntry& entry : entries_) {
        if (entry.existed) {
            sums += entry.sha256 + "  " + entry.copy + "\n";
        }
    }
    if (!write_host_file_atomically(*folder_ / kChecksumsName, sums) ||
        !write_host_file_atomically(*folder_ / kManifestName, manifest_text(entries_))) {
        error = "cannot write the manifest in " + native::utf8_of(*folder_);
        return false;
    }
    return true;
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
    std::string error;
    bool ok = true;
    if (has_line_break_or_tab(dos_name) ||
        has_line_break_or_tab(native::utf8_of(entry.host_path))) {
        error = "its name holds a tab or a line break, which the manifest cannot hold";
        ok = false;
    }
    ok = ok && make_folder(error) && (!entry.existed || copy_file(dos_name, entry, error));
    if (ok) {
        entries_.push_back(entry);
        ok = write_manifest(error);
        if (!ok) {
            entries_.pop_back();
        }
    }
    if (!ok) {
        return fail("cannot back up " + dos_name + ": " + error + "; it is left unchanged");
    }
    saved_.insert(native::utf8_of(entry.host_path));
    return {};
}

Result<BackupFileSystem::Saved> BackupFileSystem::save(const std::string& dos_name) {
    std::optional<fs::path> path = host_path_of(dos_name);
    std::error_code code;
    if (!path || saved_.count(native::utf8_of(*path)) != 0 || fs::is_directory(*path, code)) {
        return Saved::done;  // nothing to keep: a directory or an unmounted drive fails below
    }
    if (!fs::is_regular_file(*path, code)) {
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
