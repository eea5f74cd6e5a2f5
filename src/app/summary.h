// What a run changed, told on standard error: the closing summary of a
// real run and the account of a dry run.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#pragma once

#include <filesystem>
#include <optional>

#include "core/run_context.h"
#include "platform/console.h"
#include "vfs/overlay_file_system.h"

namespace kvtocvl {

// A few lines: the tables written with their record counts, the conference
// types set, the link users added and refused (and why), and where the
// backup went when one was asked for.
void print_summary(platform::Console& console, const RunReport& report, bool backup_asked,
                   const std::optional<std::filesystem::path>& backup_folder);

// One line per file a real run would change, in the order of the first
// change; the three user files that take the link users share one line.
// After a dry run that failed (`status` not 0), a first line says in which
// step, and that a real run fails there too; the lines after it are what it
// changes up to then.
void print_dry_run_report(platform::Console& console, vfs::OverlayFileSystem& overlay,
                          const RunContext& ctx, int status);

}  // namespace kvtocvl
