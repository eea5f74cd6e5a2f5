// The file-request paths: KRPATH.DAT, with the download directories of
// its conference entries, to FREQPATH.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#include "tables/paths.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/guard.h"
#include "core/interruption.h"
#include "core/listing.h"
#include "core/table_file.h"
#include "formats/text_fields.h"
#include "vfs/record_io.h"
#include "vfs/text_file.h"

namespace kvtocvl {

namespace {

constexpr std::uint16_t kPlainEntry = 65535;
constexpr std::uint16_t kLargestRecordSize = 32767;

// The text of a download path list line, up to its first NUL.
std::string_view line_text(std::string_view line) {
    return line.substr(0, line.find('\0'));
}

// How much of a line rpath_1522 can use: the characters its field takes.
constexpr std::size_t kUsefulLineLength = sizeof FREQ_PATH_1522::str - 1;

// Calls `each` with every line of the list, up to its first NUL; 0, the
// first non-zero status of `each`, or 1 after "Could not open" when the list
// could not be read.
template <typename Each>
int for_each_list_line(RunContext& ctx, vfs::File& list, const std::string& list_name,
                       Each&& each) {
    // A line is read whole, however long; nothing past the useful length is
    // ever kept.
    vfs::TextReader reader(list, vfs::TextReader::kAnyLength);
    std::string_view line;
    while (reader.next_line(line, kUsefulLineLength)) {
        if (stop_requested()) {
            return 1;  // the step ends before FREQPATH.DAT is put in place
        }
        if (int status = each(line_text(line)); status != 0) {
            return status;
        }
    }
    // The reader ends at a read error as at the end; it keeps the failure.
    if (const Status& read = reader.read_status(); !read) {
        return input_failed(ctx, read.failure(), list_name);
    }
    return 0;
}

int add_directory(RunContext& ctx, FreqPathList& paths, const KAVRIN_FREQ_PATH& made_up,
                  std::string_view directory) {
    // The zero-filled made-up record gives the directory its empty password.
    return rpath_1522(ctx, paths, made_up, directory);
}

int add_list_directories(RunContext& ctx, FreqPathList& paths, const DownloadList& list,
                         const KAVRIN_FREQ_PATH& made_up) {
    std::size_t start = 0;
    for (std::size_t end : list.end) {
        std::string_view directory = std::string_view(list.text).substr(start, end - start);
        start = end;
        if (int status = add_directory(ctx, paths, made_up, directory); status != 0) {
            return status;
        }
    }
    return 0;
}

std::size_t kept_size(const DownloadList& list) {
    return list.text.size() + list.end.size() * sizeof(std::size_t);
}

// Lists the directories of the list named `list_name`, from what was kept of
// it or else as it is read, keeping it as sources allows. 1 after "Could not
// open" when it cannot be opened or read.
int add_named_list(RunContext& ctx, FreqPathList& paths, const std::string& list_name,
                   const KAVRIN_FREQ_PATH& made_up, ConferenceSources& sources) {
    auto kept = sources.kept.find(list_name);
    if (kept != sources.kept.end()) {
        return add_list_directories(ctx, paths, kept->second, made_up);
    }
    std::unique_ptr<vfs::File> file = open_input(ctx, list_name);
    if (!file) {
        return 1;
    }
    const bool named_before = sources.not_kept.count(list_name) != 0;
    std::optional<DownloadList> list(std::in_place);
    int status = for_each_list_line(ctx, *file, list_name, [&](std::string_view directory) {
        if (list) {
            list->text += directory;  // the reader keeps kUsefulLineLength at most
            list->end.push_back(list->text.size());
            if (!named_before &&
                sources.kept_bytes + kept_size(*list) > ConferenceSources::kKeptListBytes) {
                list.reset();
            }
        }
        return add_directory(ctx, paths, made_up, directory);
    });
    if (status != 0) {
        return status;
    }
    if (!list) {
        sources.not_kept.insert(list_name);
        return 0;
    }
    sources.not_kept.erase(list_name);
    sources.kept_bytes += kept_size(*list);
    sources.kept.emplace(list_name, std::move(*list));
    return 0;
}

// The record size word at the start of the conference record file; nullopt
// after the failure is listed.
std::optional<std::uint16_t> read_record_size(RunContext& ctx, vfs::File& file,
                                              const std::string& name) {
    if (Status sought = file.seek(0); !sought) {
        (void)input_failed(ctx, sought.failure(), name);
        return std::nullopt;
    }
    Result<ule16> size_word = vfs::read_record<ule16>(file);
    if (!size_word) {
        (void)input_failed(ctx, size_word.failure(), name);
        return std::nullopt;
    }
    std::uint16_t record_size = *size_word;
    if (record_size == 0 || record_size > kLargestRecordSize) {
        ctx.out.print("Invalid record size %u in %s.\n", static_cast<unsigned>(record_size),
                      name.c_str());
        return std::nullopt;
    }
    return record_size;
}

// Reads the conference's record from the conference record file into
// `record`; a record past the end of the file reads as zeros. The file is
// opened at the first conference entry and kept for the others, and its
// record size is read once.
int read_conference_record(RunContext& ctx, unsigned conference, cvlconftype& record,
                           ConferenceSources& sources) {
    const std::string& name = ctx.file_names[FileId::conference_records];
    if (!sources.records) {
        sources.records = open_input(ctx, name);
        if (!sources.records) {
            return 1;
        }
    }
    vfs::File& file = *sources.records;
    ctx.out.print("Reading %s.\n", name.c_str());
    if (sources.record_size == 0) {
        std::optional<std::uint16_t> record_size = read_record_size(ctx, file, name);
        if (!record_size) {
            return 1;
        }
        sources.record_size = *record_size;
    }
    const std::uint16_t record_size = sources.record_size;
    Status read = file.seek(2 + std::uint64_t{conference} * record_size);
    if (read) {
        read = vfs::read_record(file, record);
    }
    if (!read) {
        return input_failed(ctx, read.failure(), name);
    }
    return 0;
}

}  // namespace

int rpath_1522(RunContext& ctx, FreqPathList& paths, const KAVRIN_FREQ_PATH& record,
               std::string_view directory) {
    FREQ_PATH_1522* path = paths.append();
    if (path == nullptr) {
        ctx.out.print("Could not allocate memory for pPaths");
        return 1;
    }
    // The field takes the directory as far as it can, however long the line;
    // a directory that fills it gets no backslash.
    std::size_t length = put_field(path->str, directory).size();
    if (length < kUsefulLineLength && (directory.empty() || directory.back() != '\\')) {
        path->str[length++] = '\\';
    }
    const std::string_view password =
        put_field(path->password, mailer_view(record.PwdLen, record.Pwd));
    // "%-65s %s\n" with the directory and the masked password.
    ListingLine(ctx.out)
        .padded(std::string_view(path->str, length), 65)
        .text(" ")
        .masked(password)
        .text("\n")
        .print();
    return 0;
}

int rpath_1522(RunContext& ctx, FreqPathList& paths, const KAVRIN_FREQ_PATH& record) {
    return rpath_1522(ctx, paths, record, mailer_view(record.PathLen, record.Path));
}

int do_CVL_conference(RunContext& ctx, FreqPathList& paths, unsigned conference,
                      ConferenceSources& sources) {
    Owned<cvlconftype> record = allocate_zeroed<cvlconftype>(ctx.memory);
    if (!record) {
        ctx.out.print("Could not allocate memory for ConfRec (%d bytes).\n",
                      static_cast<int>(sizeof(cvlconftype)));
        return 1;
    }
    Owned<KAVRIN_FREQ_PATH> made_up = allocate_zeroed<KAVRIN_FREQ_PATH>(ctx.memory);
    if (!made_up) {
        return 1;
    }
    if (int status = read_conference_record(ctx, conference, *record, sources); status != 0) {
        return status;
    }
    std::string list_name = field_text(record->PthNameLoc);
    if (list_name.empty()) {
        return 0;
    }
    return add_named_list(ctx, paths, list_name, *made_up, sources);
}

namespace {

int read_entries(RunContext& ctx, vfs::File& input, const std::string& name,
                 KAVRIN_FREQ_PATH& record, FreqPathList& paths) {
    ConferenceSources sources;
    return read_each(ctx, input, name, record, [&](std::uint64_t) {
        return record.CVL_Conference == kPlainEntry
                   ? rpath_1522(ctx, paths, record)
                   : do_CVL_conference(ctx, paths, record.CVL_Conference, sources);
    });
}

}  // namespace

int read_paths(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        Owned<KAVRIN_FREQ_PATH> record = allocate_zeroed<KAVRIN_FREQ_PATH>(ctx.memory);
        if (!record) {
            return 1;
        }
        const std::string& input_name = ctx.file_names[FileId::krpath_dat];
        ctx.out.print("Reading %s\n", input_name.c_str());
        ctx.out.print("%-65s Password\n", "FREQ Path");
        SizedInput input = open_sized_input(ctx, input_name);
        if (!input.file) {
            return 1;
        }
        if (input.length == 0) {
            return 0;
        }
        FreqPathList paths(ctx, ctx.file_names[FileId::freqpath_dat]);
        if (int status = read_entries(ctx, *input.file, input_name, *record, paths); status != 0) {
            return status;
        }
        input.file.reset();
        record.reset();
        return paths.finish("Could not open %s.\n", "Writing file request paths to %s.\n");
    });
}

}  // namespace kvtocvl
