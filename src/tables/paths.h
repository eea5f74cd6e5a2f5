// The file-request paths: KRPATH.DAT, with the download directories of
// its conference entries, to FREQPATH.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#pragma once

#include <string_view>

#include "core/run_context.h"
#include "formats/mailer_records.h"

namespace kvtocvl {

// KRPATH.DAT to FREQPATH.DAT, with the download directories of conference entries. 0 on success, 1
// on a failure.
int read_paths(RunContext& ctx) noexcept;

// Appends one file-request directory, taken from the record's Path, with the
// record's password: the directory ends in a backslash unless the 65-character
// field cuts it. 0, or 1 when the node cannot be allocated.
int rpath_1522(RunContext& ctx, const KAVRIN_FREQ_PATH& record);

// The same with the directory given as text: a download path list line is
// taken whole, whatever the size of the record's Path field.
int rpath_1522(RunContext& ctx, const KAVRIN_FREQ_PATH& record, std::string_view directory);

// Appends every download directory of a board conference, each with an empty
// password. 0, or the first non-zero status.
int do_CVL_conference(RunContext& ctx, unsigned conference);

}  // namespace kvtocvl
