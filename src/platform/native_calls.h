// HostCalls: the host calls a host file system's files and names go
// through, as one object that a test can replace to fail any of them or to
// see in which order files and directories reach the disk.
// Platform layer: uses the standard library and native_file.h.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/native_file.h"
#include "platform/result.h"

namespace kvtocvl::platform::native {

// Each call says which host path it is for. Failures leave their reason in
// errno, as the C library's calls do, unless the call returns it.
class HostCalls {
  public:
    virtual ~HostCalls() = default;

    // fread: the bytes read, fewer only at the end of the file; nullopt on
    // a read error.
    virtual std::optional<std::size_t> read(std::FILE* stream, const std::filesystem::path& path,
                                            void* destination, std::size_t count);
    // fwrite: false unless every byte was taken.
    virtual bool write(std::FILE* stream, const std::filesystem::path& path, const void* source,
                       std::size_t count);
    // fflush: the stream's buffer handed to the host.
    virtual bool flush(std::FILE* stream, const std::filesystem::path& path);
    // The stream's buffer and the file's data on the disk (flush_to_disk).
    virtual bool sync(std::FILE* stream, const std::filesystem::path& path);
    // fclose; the stream is gone afterwards either way.
    virtual bool close(std::FILE* stream, const std::filesystem::path& path);
    // replace_file: `to` is the old file or the new one, never neither.
    virtual std::error_code rename(const std::filesystem::path& from,
                                   const std::filesystem::path& to);
    // What is at `path` (file_facts).
    virtual Result<FileFacts> stat(const std::filesystem::path& path, bool follow_links);
    // The directory's entries on the disk (sync_directory).
    virtual void sync_directory(const std::filesystem::path& directory);
    // The path with every symbolic link, "." and ".." of its existing part
    // resolved (std::filesystem::weakly_canonical).
    virtual Result<std::filesystem::path> canonical(const std::filesystem::path& path);
};

// The calls as the host makes them.
HostCalls& host_calls();

}  // namespace kvtocvl::platform::native
