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
    // Tells only what went wrong.
    bool quiet = false;
    // Puts the files back even when they changed since the run, or when
    // that cannot be told.
    bool force = false;
    // Wraps each file system the restore reads the folder and writes the
    // board through (tests fail their calls); unset, they are the host's.
    std::function<std::unique_ptr<vfs::FileSystem>(vfs::FileSystem&)> wrap;
    // The host calls beneath those file systems (tests watch or fail them);
    // the host's own when unset.
    platform::native::HostCalls* calls = nullptr;
};

// Refuses, changing nothing (status 1, lines on standard error saying why),
// a folder that another user could have written, a manifest or a saved copy
// that does not match its checksum, a file the manifest names that is not
// where its DOS name leads through the run's own drives, and, without
// `force`, a file that changed since the run (or a run that did not finish).
// Then each saved file replaces the file in its place atomically with its
// mode, owner, group and time as they were, and is checked again; each file
// the run created is removed, and so is a journal of the user files that a
// cut-short run left. Lists every file on standard error; status 1 when any
// could not be put back. A folder that holds run folders is listed.
[[nodiscard]] int restore_backup(const std::filesystem::path& folder, platform::Console& console,
                                 const RestoreOptions& options = {});

}  // namespace kvtocvl
