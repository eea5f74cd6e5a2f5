// The host file system: DOS name resolution, host files and the
// atomic replacement of a finished file.
// Platform layer: uses the standard library and POSIX file calls.
#include "platform/host_file_system.h"

#include "platform/ascii.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace kvtocvl::platform {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> components_of(const std::string& rest) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : rest) {
        if (is_separator(c)) {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}

std::string folded(std::string name) {
    to_ascii_upper(name);
    return name;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The files appended to are the board's user files: what a finished append
// reports written is on the disk.
bool opened_for_append(std::FILE* stream) {
    int flags = fcntl(fileno(stream), F_GETFL);
    return flags >= 0 && (flags & O_APPEND) != 0;
}

class HostFile : public File {
  public:
    HostFile(std::FILE* stream, fs::path replacement_target = {}, fs::path temporary = {})
        : stream_(stream),
          target_(std::move(replacement_target)),
          temporary_(std::move(temporary)) {}
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // Takes the stream once nothing that may throw is left.
    void adopt(std::FILE* stream) { stream_ = stream; }

    ~HostFile() override {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
        if (!temporary_.empty()) {
            std::error_code ignored;
            fs::remove(temporary_, ignored);
        }
    }

    std::optional<std::size_t> read(void* destination, std::size_t count) override {
        std::size_t delivered = std::fread(destination, 1, count, stream_);
        if (delivered < count && std::ferror(stream_) != 0) {
            remember(errno);
            return std::nullopt;
        }
        return delivered;
    }

    bool write(const void* source, std::size_t count) override {
        if (std::fwrite(source, 1, count, stream_) != count) {
            remember(errno);
            write_failed_ = true;
            return false;
        }
        return true;
    }

    bool seek(std::uint64_t offset) override {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            remember(EOVERFLOW);
            return false;
        }
        if (fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) != 0) {
            remember(errno);
            return false;
        }
        return true;
    }

    std::optional<std::uint64_t> length() override {
        if (std::fflush(stream_) != 0) {
            remember(errno);
            write_failed_ = true;
            return std::nullopt;
        }
        struct stat info {};
        if (fstat(fileno(stream_), &info) != 0) {
            remember(errno);
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(info.st_size);
    }

    bool truncate(std::uint64_t size) override {
        std::optional<std::uint64_t> current = length();
        if (!current || size > *current) {
            return false;
        }
        if (ftruncate(fileno(stream_), static_cast<off_t>(size)) != 0) {
            remember(errno);
            return false;
        }
        return true;
    }

    std::string error() const override { return error_; }

    bool finish() override {
        bool ok = !write_failed_ && flushed();
        // A replacement, and an append to a user file, are on the disk when
        // finished: the journal of the user files counts on it.
        bool durable = !temporary_.empty() || opened_for_append(stream_);
        if (ok && durable && fsync(fileno(stream_)) != 0) {
            remember(errno);
            ok = false;
        }
        if (std::fclose(stream_) != 0) {
            remember(errno);
            ok = false;
        }
        stream_ = nullptr;
        if (!temporary_.empty()) {
            if (ok) {
                std::error_code error;
                fs::rename(temporary_, target_, error);
                ok = !error;
                if (error) {
                    remember(error.value());
                }
            }
            if (ok) {
                temporary_.clear();
                sync_directory_of(target_);
            }
        }
        return ok;
    }

  private:
    bool flushed() {
        if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
            remember(errno);
            return false;
        }
        return true;
    }

    // Keeps the first failure's reason.
    void remember(int code) {
        if (error_.empty()) {
            error_ = code != 0 ? std::strerror(code) : "input/output error";
        }
    }

    std::FILE* stream_;
    fs::path target_;
    fs::path temporary_;
    bool write_failed_ = false;
    std::string error_;
};

// A temporary file from mkstemp that is closed and removed again on every
// way out until it is handed on.
class TemporaryFile {
  public:
    TemporaryFile(int descriptor, const char* name) : descriptor_(descriptor), name_(name) {}
    ~TemporaryFile() {
        if (name_ == nullptr) {
            return;
        }
        if (stream_ != nullptr) {
            std::fclose(stream_);
        } else {
            close(descriptor_);
        }
        unlink(name_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool open_stream() {
        stream_ = fdopen(descriptor_, "wb");
        return stream_ != nullptr;
    }
    std::FILE* release() {
        name_ = nullptr;
        return stream_;
    }

  private:
    int descriptor_;
    const char* name_;
    std::FILE* stream_ = nullptr;
};

constexpr std::string_view kReplacementMark = ".kvtocvl-";
constexpr std::size_t kUniqueLength = 6;  // the XXXXXX of mkstemp

const char* mode_string(OpenMode mode) {
    switch (mode) {
        case OpenMode::read:
            return "rb";
        case OpenMode::write:
            return "wb";
        case OpenMode::append:
            return "ab";
        case OpenMode::update:
            return "r+b";
    }
    return "rb";
}

// Keeps the permissions of a file being replaced; a new file gets the usual
// permissions of the user's umask.
void set_replacement_mode(int descriptor, const fs::path& target) {
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        fchmod(descriptor, info.st_mode & 07777);
        return;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
}

}  // namespace

void sync_directory_of(const fs::path& file) {
    fs::path directory = file.parent_path();
    int descriptor = ::open(directory.empty() ? "." : directory.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)fsync(descriptor);
        close(descriptor);
    }
}

std::string replacement_prefix(const std::string& file_name) {
    return "." + file_name + std::string(kReplacementMark);
}

HostFileSystem::HostFileSystem(fs::path current_directory, Mounts mounts, Console* hints)
    : current_directory_(std::move(current_directory)), mounts_(std::move(mounts)), hints_(hints) {}

// The entry of `directory` that `name` stands for: the exact name when it
// exists, else the first entry equal to it but for ASCII case, else `name`.
fs::path HostFileSystem::match_component(const fs::path& directory, const std::string& name) {
    std::error_code error;
    if (name == "." || name == ".." || fs::exists(fs::symlink_status(directory / name, error))) {
        return directory / name;
    }
    if (const Listing* listing = listing_of(directory)) {
        auto entry = listing->entries.find(folded(name));
        if (entry != listing->entries.end()) {
            return directory / entry->second;
        }
    }
    return directory / name;
}

// The kept listing of `directory`, read anew when the directory changed
// since; nullptr when it cannot be listed.
const HostFileSystem::Listing* HostFileSystem::listing_of(const fs::path& directory) {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) {
        listings_.erase(directory.native());
        return nullptr;
    }
    auto kept = listings_.find(directory.native());
    if (kept != listings_.end() && same_time(kept->second.modified, info.st_mtim) &&
        same_time(kept->second.changed, info.st_ctim)) {
        return &kept->second;
    }
    Listing listing;
    listing.modified = info.st_mtim;
    listing.changed = info.st_ctim;
    try {
        // Not the error_code form: that one cannot report a failed allocation.
        for (const auto& entry : fs::directory_iterator(directory)) {
            std::string entry_name = entry.path().filename().string();
            listing.entries.emplace(folded(entry_name), entry_name);
        }
    } catch (const fs::filesystem_error&) {
        listings_.erase(directory.native());
        return nullptr;
    }
    return &(listings_[directory.native()] = std::move(listing));
}

void HostFileSystem::note_created(const fs::path& path) {
    auto kept = listings_.find(path.parent_path().native());
    if (kept != listings_.end()) {
        std::string entry_name = path.filename().string();
        kept->second.entries.emplace(folded(entry_name), entry_name);
    }
}

void HostFileSystem::note_removed(const fs::path& path) {
    auto kept = listings_.find(path.parent_path().native());
    if (kept == listings_.end()) {
        return;
    }
    auto entry = kept->second.entries.find(folded(path.filename().string()));
    if (entry != kept->second.entries.end() && entry->second == path.filename().string()) {
        kept->second.entries.erase(entry);
    }
}

HostFileSystem::Start HostFileSystem::start_of_current_directory() const {
    std::error_code error;
    fs::path here = fs::weakly_canonical(current_directory_, error);
    Start best{"/", {}};
    std::size_t best_length = 0;
    bool found = false;
    for (const auto& [letter, root] : mounts_) {
        fs::path mount = fs::weakly_canonical(root, error);
        auto [mount_end, here_end] =
            std::mismatch(mount.begin(), mount.end(), here.begin(), here.end());
        std::size_t length = static_cast<std::size_t>(std::distance(mount.begin(), mount.end()));
        if (mount_end == mount.end() && (!found || length > best_length)) {
            best = Start{root, {}};
            for (auto part = here_end; part != here.end(); ++part) {
                if (!part->empty()) {
                    best.below.push_back(part->string());
                }
            }
            best_length = length;
            found = true;
        }
    }
    if (!found) {
        for (const fs::path& part : here.relative_path()) {
            if (!part.empty()) {
                best.below.push_back(part.string());
            }
        }
    }
    return best;
}

void HostFileSystem::hint_unmounted(char letter) {
    if (hints_ != nullptr && hinted_.insert(letter).second) {
        hints_->warn(std::string("drive ") + letter +
                     ": is not mounted; give it a directory with --drive " + letter + ":=DIR");
    }
}

std::optional<HostFileSystem::Start> HostFileSystem::start_for(const std::string& dos_name,
                                                                std::string& rest) {
    bool has_drive = dos_name.size() >= 2 && dos_name[1] == ':' && is_ascii_letter(dos_name[0]);
    if (has_drive) {
        char letter = ascii_upper(dos_name[0]);
        rest = dos_name.substr(2);
        auto mount = mounts_.find(letter);
        if (mount == mounts_.end()) {
            hint_unmounted(letter);
            return std::nullopt;
        }
        return Start{mount->second, {}};
    }
    rest = dos_name;
    Start start = start_of_current_directory();
    if (!dos_name.empty() && is_separator(dos_name[0])) {
        start.below.clear();
    }
    return start;
}

// Walks the components from the start below its root; ".." at the root stays
// there, so that no name leaves its drive.
std::optional<fs::path> HostFileSystem::resolve(const std::string& dos_name) {
    std::string rest;
    std::optional<Start> start = start_for(dos_name, rest);
    if (!start) {
        return std::nullopt;
    }
    std::vector<fs::path> trail{start->root};
    for (const std::string& part : start->below) {
        trail.push_back(trail.back() / part);
    }
    for (const std::string& component : components_of(rest)) {
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            if (trail.size() > 1) {
                trail.pop_back();
            }
            continue;
        }
        trail.push_back(match_component(trail.back(), component));
    }
    return trail.back();
}

std::unique_ptr<File> HostFileSystem::open(const std::string& dos_name, OpenMode mode) {
    std::optional<fs::path> path = resolve(dos_name);
    if (!path || dos_name.empty()) {
        return nullptr;
    }
    std::error_code error;
    if (fs::is_directory(*path, error)) {
        return nullptr;
    }
    auto file = std::make_unique<HostFile>(nullptr);
    std::FILE* stream = std::fopen(path->c_str(), mode_string(mode));
    if (stream == nullptr) {
        return nullptr;
    }
    file->adopt(stream);
    if (mode == OpenMode::write || mode == OpenMode::append) {
        note_created(*path);
    }
    return file;
}

std::unique_ptr<File> HostFileSystem::replace(const std::string& dos_name) {
    std::optional<fs::path> target = resolve(dos_name);
    if (!target || dos_name.empty() || is_separator(dos_name.back())) {
        return nullptr;
    }
    std::error_code error;
    if (fs::is_directory(*target, error)) {
        return nullptr;
    }
    remove_stale_replacements(*target);
    std::string temporary_name = replacement_prefix(target->filename().string()) + "XXXXXX";
    std::string pattern = (target->parent_path() / temporary_name).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        return nullptr;
    }
    TemporaryFile guard(descriptor, name.data());
    set_replacement_mode(descriptor, *target);
    if (!guard.open_stream()) {
        return nullptr;
    }
    fs::path temporary(name.data());
    auto file = std::make_unique<HostFile>(nullptr, *target, temporary);
    file->adopt(guard.release());
    note_created(*target);
    return file;
}

std::size_t remove_stale_replacements(const fs::path& target) {
    const std::string prefix = replacement_prefix(target.filename().string());
    std::vector<fs::path> stale;
    try {
        fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            std::string name = entry.path().filename().string();
            if (name.size() == prefix.size() + kUniqueLength && name.rfind(prefix, 0) == 0 &&
                entry.is_regular_file()) {
                stale.push_back(entry.path());
            }
        }
    } catch (const fs::filesystem_error&) {
        // an unreadable directory: the replacement itself will say what fails
    }
    std::size_t removed = 0;
    for (const fs::path& path : stale) {
        std::error_code error;
        removed += fs::remove(path, error) ? 1 : 0;
    }
    return removed;
}

bool HostFileSystem::rename(const std::string& from, const std::string& to) {
    std::optional<fs::path> source = resolve(from);
    std::optional<fs::path> target = resolve(to);
    if (!source || !target) {
        return false;
    }
    std::error_code error;
    fs::rename(*source, *target, error);
    if (error) {
        return false;
    }
    note_removed(*source);
    note_created(*target);
    return true;
}

bool HostFileSystem::remove(const std::string& dos_name) {
    std::optional<fs::path> path = resolve(dos_name);
    if (!path || dos_name.empty()) {
        return false;
    }
    std::error_code error;
    if (fs::remove(*path, error)) {
        note_removed(*path);
        sync_directory_of(*path);  // the journal's removal is the last step of the links
    }
    return !error;
}

std::optional<std::uint64_t> HostFileSystem::free_space(const std::string& dos_name) {
    std::optional<fs::path> path = resolve(dos_name);
    if (!path) {
        return std::nullopt;
    }
    struct statvfs info {};
    if (statvfs(path->c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::uint64_t{info.f_bavail} * std::uint64_t{info.f_frsize};
}

}  // namespace kvtocvl::platform
