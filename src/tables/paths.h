// The file-request paths: KRPATH.DAT, with the download directories of
// its conference entries, to FREQPATH.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#pragma once

#include <string_view>

#include "core/record_list.h"
#include "core/run_context.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"

namespace kvtocvl {

// The file-request directories in the order they are found; FREQPATH.DAT.
using FreqPathList = RecordList<FREQ_PATH_1522>;

// KRPATH.DAT to FREQPATH.DAT, with the download directories of conference entries. 0 on success, 1
// on a failure.
[[nodiscard]] int read_paths(RunContext& ctx) noexcept;

// Appends one file-request directory, taken from the record's Path, with the
// record's password: the directory ends in a backslash unless the 65-character
// field cuts it. 0, or 1 when the node cannot be allocated.
[[nodiscard]] int rpath_1522(RunContext& ctx, FreqPathList& paths, const KAVRIN_FREQ_PATH& record);

// The same with the directory given as text: a download path list line is
// taken whole, whatever the size of the record's Path field.
[[nodiscard]] int rpath_1522(RunContext& ctx, FreqPathList& paths, const KAVRIN_FREQ_PATH& record,
                             std::string_view directory);

// Appends every download directory of a board conference, each with an empty
// password. 0, or the first non-zero status.
[[nodiscard]] int do_CVL_conference(RunContext& ctx, FreqPathList& paths, unsigned conference);

}  // namespace kvtocvl
