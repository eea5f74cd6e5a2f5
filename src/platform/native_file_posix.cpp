// The POSIX host calls behind native_file.h.
// Platform layer: uses the standard library and POSIX file calls.
#include "platform/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

namespace kvtocvl::platform::native {

namespace fs = std::filesystem;

namespace {
bool fits_offset(std::uint64_t value) {
    return value <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}
}  // namespace

fs::path path_from_utf8(const std::string& text) {
    return fs::path(text);
}

std::string utf8_of(const fs::path& path) {
    return path.string();
}

std::FILE* open_stream(const fs::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

int make_temporary(char* pattern) {
    return mkstemp(pattern);
}

std::FILE* open_descriptor(int descriptor, const char* mode) {
    return fdopen(descriptor, mode);
}

void close_descriptor(int descriptor) {
    close(descriptor);
}

void copy_replacement_mode(int descriptor, const fs::path& target) {
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        fchmod(descriptor, info.st_mode & 07777);
        return;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
}

bool flush_to_disk(std::FILE* stream) {
    return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

void replace_file(const fs::path& from, const fs::path& to, std::error_code& error) {
    fs::rename(from, to, error);
}

bool stream_size(std::FILE* stream, std::uint64_t& size) {
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || info.st_size < 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool truncate(std::FILE* stream, std::uint64_t size) {
    return fits_offset(size) && ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
}

bool seek(std::FILE* stream, std::uint64_t offset) {
    return fits_offset(offset) && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::optional<fs::path> real_drive_root(char) {
    return std::nullopt;
}

fs::path home_directory() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? fs::path(home) : fs::path();
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    if (argc < 1) {
        return {};
    }
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace kvtocvl::platform::native
