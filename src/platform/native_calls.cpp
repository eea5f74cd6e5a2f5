// The host calls of HostCalls as the host makes them, through the C library
// and native_file.h.
// Platform layer: uses the standard library and native_file.h.
#include "platform/native_calls.h"

#include <cerrno>

namespace kvtocvl::platform::native {

namespace fs = std::filesystem;

std::optional<std::size_t> HostCalls::read(std::FILE* stream, const fs::path&, void* destination,
                                           std::size_t count) {
    std::size_t delivered = std::fread(destination, 1, count, stream);
    // fread returns a short count both at the end of the file and on an error; only ferror tells
    // them apart. A short count without an error is passed on as it is.
    if (delivered < count && std::ferror(stream) != 0) {
        return std::nullopt;
    }
    return delivered;
}

bool HostCalls::write(std::FILE* stream, const fs::path&, const void* source, std::size_t count) {
    return std::fwrite(source, 1, count, stream) == count;
}

bool HostCalls::flush(std::FILE* stream, const fs::path&) {
    // The error flag is sticky, so a write that failed earlier is still reported here even when
    // this flush has nothing left to do.
    return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

bool HostCalls::sync(std::FILE* stream, const fs::path&) {
    return flush_to_disk(stream);
}

// fclose writes out what is still buffered, so false can mean lost data and not just a failed
// close.
bool HostCalls::close(std::FILE* stream, const fs::path&) {
    return std::fclose(stream) == 0;
}

std::error_code HostCalls::rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    replace_file(from, to, error);
    return error;
}

Result<FileFacts> HostCalls::stat(const fs::path& path, bool follow_links) {
    return file_facts(path, follow_links);
}

void HostCalls::sync_directory(const fs::path& directory) {
    // The qualified name reaches the free function; unqualified, the call would find this method
    // and recurse without end.
    native::sync_directory(directory);
}

Result<fs::path> HostCalls::canonical(const fs::path& path) {
    std::error_code error;
    // Trailing components that do not exist are no error: they are appended to the resolved part
    // as they stand.
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) {
        return fail("cannot find " + utf8_of(path) + ": " + reason_of(error));
    }
    return resolved;
}

HostCalls& host_calls() {
    // Built on the first call and shared by all callers; the object holds no state of its own.
    static HostCalls calls;
    return calls;
}

}  // namespace kvtocvl::platform::native
