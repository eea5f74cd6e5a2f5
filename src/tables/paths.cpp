// The file-request paths: KRPATH.DAT, with the download directories of
// its conference entries, to FREQPATH.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#include "tables/paths.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/guard.h"
#include "core/table_file.h"
#include "formats/text_fields.h"
#include "platform/record_io.h"
#include "platform/text_file.h"

namespace kvtocvl {

namespace {

constexpr std::uint16_t kPlainEntry = 65535;
constexpr std::uint16_t kLargestRecordSize = 32767;

// The text of a download path list line, up to its first NUL.
std::string_view line_text(const std::string& line) {
    return std::string_view(line).substr(0, line.find('\0'));
}

int add_list_directories(RunContext& ctx, FreqPathList& paths, platform::File& list,
                         const std::string& list_name, const KAVRIN_FREQ_PATH& made_up) {
    platform::TextReader reader(list);
    std::string line;
    while (reader.next_line(line)) {
        // The zero-filled made-up record gives the directory its empty password.
        if (int status = rpath_1522(ctx, paths, made_up, line_text(line)); status != 0) {
            return status;
        }
    }
    // The reader ends at a read error as at the end; the file remembers it.
    if (list.failed()) {
        return input_failed(ctx, list, list_name);
    }
    return 0;
}

// Reads the conference's record from the conference record file into
// `record`; a record past the end of the file reads as zeros.
int read_conference_record(RunContext& ctx, unsigned conference, cvlconftype& record) {
    std::string name = ctx.cnames_path + ".@@@";
    std::unique_ptr<platform::File> file = open_input(ctx, name);
    if (!file) {
        return 1;
    }
    ctx.out.print("Reading %s.\n", name.c_str());
    std::optional<ule16> size_word = platform::read_record<ule16>(*file);
    if (!size_word) {
        return input_failed(ctx, *file, name);
    }
    std::uint16_t record_size = *size_word;
    if (record_size == 0 || record_size > kLargestRecordSize) {
        ctx.out.print("Invalid record size %u in %s.\n", static_cast<unsigned>(record_size),
                      name.c_str());
        return 1;
    }
    if (!file->seek(2 + std::uint64_t{conference} * record_size) ||
        !platform::read_record(*file, record)) {
        return input_failed(ctx, *file, name);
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
    std::string text(directory);
    if (text.empty() || text.back() != '\\') {
        text += '\\';
    }
    set_field(path->str, text);
    set_field(path->password, mailer_string(record.PwdLen, record.Pwd));
    ctx.out.print("%-65s %s\n", path->str, masked(path->password).c_str());
    return 0;
}

int rpath_1522(RunContext& ctx, FreqPathList& paths, const KAVRIN_FREQ_PATH& record) {
    return rpath_1522(ctx, paths, record, mailer_string(record.PathLen, record.Path));
}

int do_CVL_conference(RunContext& ctx, FreqPathList& paths, unsigned conference) {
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
    if (int status = read_conference_record(ctx, conference, *record); status != 0) {
        return status;
    }
    std::string list_name = field_text(record->PthNameLoc);
    if (list_name.empty()) {
        return 0;
    }
    std::unique_ptr<platform::File> list = open_input(ctx, list_name);
    if (!list) {
        return 1;
    }
    return add_list_directories(ctx, paths, *list, list_name, *made_up);
}

namespace {

int read_entries(RunContext& ctx, platform::File& input, const std::string& name,
                 KAVRIN_FREQ_PATH& record, FreqPathList& paths) {
    return read_each(ctx, input, name, record, [&](std::uint64_t) {
        return record.CVL_Conference == kPlainEntry
                   ? rpath_1522(ctx, paths, record)
                   : do_CVL_conference(ctx, paths, record.CVL_Conference);
    });
}

}  // namespace

int read_paths(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        FreqPathList paths(ctx.memory);
        Owned<KAVRIN_FREQ_PATH> record = allocate_zeroed<KAVRIN_FREQ_PATH>(ctx.memory);
        if (!record) {
            return 1;
        }
        std::string input_name = ctx.kvpath + "KRPATH.DAT";
        ctx.out.print("Reading %s\n", input_name.c_str());
        ctx.out.print("%-65s Password\n", "FREQ Path");
        {
            std::unique_ptr<platform::File> input = open_input(ctx, input_name);
            if (!input) {
                return 1;
            }
            std::optional<std::uint64_t> length = input_length(ctx, *input, input_name);
            if (!length) {
                return 1;
            }
            if (*length == 0) {
                return 0;
            }
            if (int status = read_entries(ctx, *input, input_name, *record, paths);
                status != 0) {
                return status;
            }
        }
        record.reset();
        return write_table(ctx, ctx.fcvl_path + "FREQPATH.DAT", "Could not open %s.\n",
                           "Writing file request paths to %s.\n", paths);
    });
}

}  // namespace kvtocvl
