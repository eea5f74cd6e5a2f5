// The host file system: DOS name resolution, host files and the
// atomic replacement of a finished file.
// Platform layer: uses the standard library and the host calls of native_file.h.
#include "platform/host_file_system.h"

#include "platform/ascii.h"

#include "platform/native_file.h"

#include <cstdio>
#include <system_error>
#include <vector>

namespace kvtocvl::platform {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Empty parts are dropped, so repeated separators and one at either end leave no trace:
// "\BBS//MSG\" gives BBS and MSG.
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

// The entry of `directory` that `name` stands for: the exact name when it
// exists, else the first entry equal to it but for ASCII case, else `name`.
fs::path match_component(const fs::path& directory, const std::string& name) {
    const fs::path given = native::path_from_utf8(name);
    std::error_code error;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as an
    // exact match.
    if (name == "." || name == ".." || fs::exists(fs::symlink_status(directory / given, error))) {
        return directory / given;
    }
    // When the directory cannot be listed, for instance because it does not exist, the loop is
    // skipped and the name stays as given. Entries come in the host's order, so of two that differ
    // only in case either may win.
    fs::directory_iterator entries(directory, error);
    if (!error) {
        for (const auto& entry : entries) {
            std::string candidate = native::utf8_of(entry.path().filename());
            if (equal_ignoring_case(candidate, name)) {
                return directory / entry.path().filename();
            }
        }
    }
    return directory / given;
}

// The stream is owned here and closed by finish() or the destructor, whichever comes first. An
// empty temporary_ marks a plain file; otherwise the writes go to temporary_ until finish() moves
// it over target_.
class HostFile : public File {
  public:
    HostFile(std::FILE* stream, fs::path replacement_target = {}, fs::path temporary = {})
        : stream_(stream),
          target_(std::move(replacement_target)),
          temporary_(std::move(temporary)) {}

    ~HostFile() override {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
        // A successful finish() has emptied temporary_, so this removes only a replacement that
        // failed or was abandoned.
        if (!temporary_.empty()) {
            std::error_code ignored;
            fs::remove(temporary_, ignored);
        }
    }

    std::size_t read(void* destination, std::size_t count) override {
        return std::fread(destination, 1, count, stream_);
    }

    void write(const void* source, std::size_t count) override {
        if (std::fwrite(source, 1, count, stream_) != count) {
            failed_ = true;
        }
    }

    // A failed seek counts as a failed write, because the bytes that follow would land at the
    // wrong position.
    void seek(std::uint64_t offset) override {
        if (!native::seek(stream_, offset)) {
            failed_ = true;
        }
    }

    std::uint64_t length() override {
        // Bytes still in the stream's buffer are not part of the host's size yet, hence the flush.
        // The result 0 also stands for a size that could not be read.
        std::fflush(stream_);
        std::uint64_t size = 0;
        if (!native::stream_size(stream_, size)) {
            return 0;
        }
        return size;
    }

    bool truncate(std::uint64_t size) override {
        // Buffered bytes must go out before the cut, or they would be written after it and could
        // lengthen the file again.
        if (std::fflush(stream_) != 0 || size > length()) {
            return false;
        }
        return native::truncate(stream_, size);
    }

    // To be called once at most and as the last call, since stream_ is null afterwards.
    bool finish() override {
        bool ok = !failed_ && std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
        // A replacement's data must be on the disk before the rename, else a power cut could leave
        // the target's name on an incomplete file. Plain files skip this wait.
        if (ok && !temporary_.empty()) {
            ok = native::flush_to_disk(stream_);
        }
        // fclose stands on the left so that it runs even when ok is already false. It comes before
        // the move because Windows normally refuses to rename an open file.
        ok = (std::fclose(stream_) == 0) && ok;
        stream_ = nullptr;
        if (!temporary_.empty()) {
            if (ok) {
                std::error_code error;
                native::replace_file(temporary_, target_, error);
                ok = !error;
            }
            if (ok) {
                temporary_.clear();
            }
        }
        return ok;
    }

  private:
    std::FILE* stream_;
    fs::path target_;
    fs::path temporary_;
    bool failed_ = false;
};

// The "b" keeps Windows from translating line ends. "r+b" fails on a missing file, where "wb" and
// "ab" create one.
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

}  // namespace

// hints may be null, which turns the hints off; it is not owned and must outlive this object. The
// keys of mounts must be upper-case, since base_for() looks up the upper-cased letter.
HostFileSystem::HostFileSystem(fs::path current_directory, Mounts mounts, Console* hints)
    : current_directory_(std::move(current_directory)), mounts_(std::move(mounts)), hints_(hints) {}

fs::path HostFileSystem::deepest_mount_of_current_directory() const {
    std::error_code error;
    fs::path here = fs::weakly_canonical(current_directory_, error);
    fs::path best = here.has_root_path() ? here.root_path() : fs::path("/");
    std::size_t best_length = 0;
    for (const auto& [letter, root] : mounts_) {
        fs::path mount = fs::weakly_canonical(root, error);
        // Paths are compared by component, so a mount at /srv/bbs does not hold /srv/bbs2. With
        // the current directory /srv/bbs/msg, a mount at /srv counts 2 components (the root is
        // one) and /srv/bbs counts 3, so the latter wins.
        auto [mount_end, here_end] =
            std::mismatch(mount.begin(), mount.end(), here.begin(), here.end());
        std::size_t length = static_cast<std::size_t>(std::distance(mount.begin(), mount.end()));
        if (mount_end == mount.end() && length > best_length) {
            best = root;
            best_length = length;
        }
    }
    return best;
}

void HostFileSystem::hint_unmounted(char letter) {
    // insert() reports true only for a letter not seen before, so a drive is hinted at once
    // however many names use it.
    if (hints_ != nullptr && hinted_.insert(letter).second) {
        hints_->warn(std::string("drive ") + letter +
                     ": is not mounted; give it a directory with --drive " + letter + ":=DIR");
    }
}

// Splits off the drive and leaves the part to walk in rest: "c:\MSG\A.DAT" looks up C and leaves
// "\MSG\A.DAT". With a drive letter the walk starts at the mount's root even without a separator,
// so "C:A.DAT" and "C:\A.DAT" are the same file.
std::optional<fs::path> HostFileSystem::base_for(const std::string& dos_name, std::string& rest) {
    bool has_drive = dos_name.size() >= 2 && dos_name[1] == ':' && is_ascii_letter(dos_name[0]);
    if (has_drive) {
        char letter = ascii_upper(dos_name[0]);
        rest = dos_name.substr(2);
        auto mount = mounts_.find(letter);
        if (mount == mounts_.end()) {
            std::optional<fs::path> real_drive = native::real_drive_root(letter);
            if (!real_drive) {
                hint_unmounted(letter);
            }
            return real_drive;
        }
        return mount->second;
    }
    rest = dos_name;
    if (!dos_name.empty() && is_separator(dos_name[0])) {
        return deepest_mount_of_current_directory();
    }
    return current_directory_;
}

std::optional<fs::path> HostFileSystem::resolve(const std::string& dos_name) {
    std::string rest;
    std::optional<fs::path> path = base_for(dos_name, rest);
    if (!path) {
        return std::nullopt;
    }
    // Each component is looked up in the directory matched so far, so a wrong case in an early
    // folder does not hide the later ones.
    for (const std::string& component : components_of(rest)) {
        *path = match_component(*path, component);
    }
    return path;
}

std::unique_ptr<File> HostFileSystem::open(const std::string& dos_name, OpenMode mode) {
    std::optional<fs::path> path = resolve(dos_name);
    // An empty name resolves to the current directory itself, which is no file.
    if (!path || dos_name.empty()) {
        return nullptr;
    }
    std::error_code error;
    // On POSIX, fopen can succeed in read mode on a directory, so it is refused beforehand.
    if (fs::is_directory(*path, error)) {
        return nullptr;
    }
    std::FILE* stream = native::open_stream(*path, mode_string(mode));
    if (stream == nullptr) {
        return nullptr;
    }
    return std::make_unique<HostFile>(stream);
}

std::unique_ptr<File> HostFileSystem::replace(const std::string& dos_name) {
    std::optional<fs::path> target = resolve(dos_name);
    // components_of() drops a trailing separator, so without this check "OUT\" would create a file
    // named OUT.
    if (!target || dos_name.empty() || is_separator(dos_name.back())) {
        return nullptr;
    }
    std::error_code error;
    if (fs::is_directory(*target, error)) {
        return nullptr;
    }
    // The temporary file lies beside the target, because a rename is atomic only within one file
    // system. For OUT.TXT the pattern is ".OUT.TXT.XXXXXX".
    std::string temporary_name = ".";
    temporary_name += native::utf8_of(target->filename());
    temporary_name += ".XXXXXX";
    std::string pattern =
        native::utf8_of(target->parent_path() / native::path_from_utf8(temporary_name));
    // make_temporary() writes the chosen name into this buffer, so it must be writable and end in
    // a null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = native::make_temporary(name.data());
    if (descriptor < 0) {
        return nullptr;
    }
    fs::path temporary = native::path_from_utf8(name.data());
    native::copy_replacement_mode(descriptor, *target);
    std::FILE* stream = native::open_descriptor(descriptor, "wb");
    // No HostFile exists yet to clean up, so the descriptor and the temporary file are released by
    // hand.
    if (stream == nullptr) {
        native::close_descriptor(descriptor);
        fs::remove(temporary, error);
        return nullptr;
    }
    return std::make_unique<HostFile>(stream, *target, temporary);
}

bool HostFileSystem::rename(const std::string& from, const std::string& to) {
    std::optional<fs::path> source = resolve(from);
    // The target is matched without regard to case too, so renaming to NEW.DAT where only new.dat
    // exists replaces new.dat.
    std::optional<fs::path> target = resolve(to);
    if (!source || !target) {
        return false;
    }
    std::error_code error;
    fs::rename(*source, *target, error);
    return !error;
}

}  // namespace kvtocvl::platform
