// --restore: puts a board back as it was before a run made with --backup,
// from that run's backup folder, after checking the folder whole.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/console.h"
#include "platform/native_calls.h"
#include "vfs/file_system.h"

namespace kvtocvl {

struct RestoreOptions {
    // Only checks, and tells what a restore would do.
    bool dry_run = false;
    // Wraps each file system the restore reads the folder and writes the
    // board through (tests fail their calls); unset, they are the host's.
    std::function<std::unique_ptr<vfs::FileSystem>(vfs::FileSystem&)> wrap;
    // The host calls beneath those file systems (tests watch or fail them);
    // the host's own when unset.
    platform::native::HostCalls* calls = nullptr;
};

// Checks the manifest and every saved copy against its checksum first, and
// changes nothing (status 1, a line on standard error) when any check fails.
// Then each saved file replaces the file in its place atomically and is
// checked again; each file the run created is removed. Lists every file on
// standard error; status 1 when any could not be put back.
[[nodiscard]] int restore_backup(const std::filesystem::path& folder, platform::Console& console,
                                 const RestoreOptions& options = {});

}  // namespace kvtocvl
