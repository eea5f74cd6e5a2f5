// --restore: puts a board back as it was before a run made with --backup,
// from that run's backup folder, after checking the folder whole.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#pragma once

#include <filesystem>

#include "platform/console.h"

namespace kvtocvl {

// Checks the manifest and every saved copy against its checksum first, and
// changes nothing (status 1, a line on standard error) when any check fails.
// Then each saved file replaces the file in its place atomically and is
// checked again; each file the run created is removed. Lists every file on
// standard error. With `dry_run` only checks and tells what it would do.
[[nodiscard]] int restore_backup(const std::filesystem::path& folder, platform::Console& console,
                                 bool dry_run);

}  // namespace kvtocvl
