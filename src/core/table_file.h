// Table files (the version word, then fixed-size records), written to a
// replacement and put in place when whole; opening a converter's inputs.
// Core layer: uses core, formats and platform.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/run_context.h"
#include "platform/record_io.h"

namespace kvtocvl {

// A table file is the version word followed by fixed-size records. It is
// written to a temporary file and put in place of the old one only when
// complete, so a failure leaves the earlier table as it was.

// Creates the replacement of `name`; on failure prints `open_failure` (a
// format with one %s, the name) and returns nullptr.
std::unique_ptr<platform::File> create_table(RunContext& ctx, const std::string& name,
                                             const char* open_failure);

// Writes the version word.
void write_version(RunContext& ctx, platform::File& file);

// Puts the table in place; on a failed write prints "Could not write %s.\n"
// and returns 1, else 0.
int finish_table(RunContext& ctx, platform::File& file, const std::string& name);

// The whole cycle for a list: create, announce, version word, every record in
// list order, finish; then the list is released. Returns 0, or 1 with the
// list left in place for cleanup.
template <typename Record>
[[nodiscard]] int write_table(RunContext& ctx, const std::string& name, const char* open_failure,
                              const char* announcement, RecordList<Record>& records) {
    std::unique_ptr<platform::File> file = create_table(ctx, name, open_failure);
    if (!file) {
        return 1;
    }
    ctx.out.print(announcement, name.c_str());
    write_version(ctx, *file);
    for (const Record& record : records) {
        platform::write_record(*file, record);
    }
    if (int status = finish_table(ctx, *file, name); status != 0) {
        return status;
    }
    records.release();
    return 0;
}

// Opens a file the converter reads (or updates); when it cannot be opened,
// prints "Could not open %s.\n" with its name and returns nullptr.
std::unique_ptr<platform::File> open_input(RunContext& ctx, const std::string& name,
                                           platform::OpenMode mode = platform::OpenMode::read);

// An input whose read, seek or size query failed fails its step as a failed
// open does: prints "Could not open %s.\n" with its name, warns with the
// system's reason, and returns 1.
[[nodiscard]] int input_failed(RunContext& ctx, const platform::File& file,
                               const std::string& name);

// Only the warning of input_failed(), for steps whose failed open prints
// nothing on standard output.
void warn_read_failure(RunContext& ctx, const platform::File& file, const std::string& name);

// The size of an input; on failure as input_failed() (without the status).
[[nodiscard]] std::optional<std::uint64_t> input_length(RunContext& ctx, platform::File& file,
                                                        const std::string& name);

// for_each_record over an input, with an I/O error reported by input_failed().
template <typename Record, typename Body>
[[nodiscard]] int read_each(RunContext& ctx, platform::File& file, const std::string& name,
                            Record& record, Body&& body) {
    std::optional<int> status = platform::for_each_record(file, record, body);
    if (!status) {
        return input_failed(ctx, file, name);
    }
    return *status;
}

}  // namespace kvtocvl
