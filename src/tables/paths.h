// The file-request paths: KRPATH.DAT, with the download directories of
// its conference entries, to FREQPATH.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/run_context.h"
#include "core/table_file.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "vfs/file_system.h"

namespace kvtocvl {

// The file-request directories in the order they are found, written to
// FREQPATH.DAT as they are found.
using FreqPathList = TableWriter<FREQ_PATH_1522>;

// A download path list, each line kept only as far as it can make a
// difference to its directory.
struct DownloadList {
    std::string text;              // the lines one after the other
    std::vector<std::size_t> end;  // where each line ends in `text`
};

// What the conference entries of one run of read_paths share: the
// conference record file, opened at the first entry, and the download path
// lists by the names the conference records give. A list is listed as it is
// read and kept for the entries that name it again, while all that is kept
// stays within kKeptListBytes; a list too large for that is not held (lists
// named once cost no memory), and is read once more and then kept only when
// it is named again.
struct ConferenceSources {
    static constexpr std::size_t kKeptListBytes = std::size_t{1} << 20;

    std::unique_ptr<vfs::File> records;
    std::uint16_t record_size = 0;  // read from the file once it is found valid
    std::unordered_map<std::string, DownloadList> kept;
    std::size_t kept_bytes = 0;
    std::unordered_set<std::string> not_kept;
};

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
// password; files met before in `sources` are not opened again. 0, or the first
// non-zero status.
[[nodiscard]] int do_CVL_conference(RunContext& ctx, FreqPathList& paths, unsigned conference,
                                    ConferenceSources& sources);

}  // namespace kvtocvl
