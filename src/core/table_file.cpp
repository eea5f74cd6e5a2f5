// Creating, finishing and opening table and input files, with their
// listing messages.
// Core layer: uses core, formats and platform.
#include "core/table_file.h"

namespace kvtocvl {

// Only permissions_of is set; the rest of the options keep their defaults. fidocvl_path has to be
// filled in before the first table is created.
vfs::ReplaceOptions new_table_permissions(const RunContext& ctx) {
    vfs::ReplaceOptions options;
    options.permissions_of = ctx.fidocvl_path;
    return options;
}

std::unique_ptr<vfs::File> create_table(RunContext& ctx, const std::string& name,
                                        FileNameLine open_failure) {
    Result<std::unique_ptr<vfs::File>> file = ctx.fs.replace(name, new_table_permissions(ctx));
    if (!file) {
        open_failure.print(ctx.out, name);
        ctx.out.warn(file.reason());
        return nullptr;
    }
    // The pointer is moved out of the Result, since a unique_ptr cannot be copied; the caller then
    // owns the file.
    return *std::move(file);
}

void write_version(RunContext& ctx, vfs::File& file) {
    (void)vfs::write_record(file, sle16(ctx.version));  // finish() reports it
}

int finish_table(RunContext& ctx, vfs::File& file, const std::string& name) {
    // The length is asked for before finish() puts the file in place. A failed query is recorded
    // as 0 and does not fail the table.
    RunReport::Table written{name, file.length().value_or(0)};
    if (Status finished = file.finish(); !finished) {
        return write_failed(ctx, name, finished.failure());
    }
    // Reached only after finish() succeeded, so a table that failed is not listed in the report.
    ctx.report.tables_written.push_back(written);
    return 0;
}

int write_failed(RunContext& ctx, const std::string& name, const Failure& failure) {
    ctx.out.print("Could not write %s.\n", name.c_str());
    // An empty reason would leave the warning ending at the colon, so a general text takes its
    // place.
    ctx.out.warn("could not write " + name + ": " +
                 (failure.reason.empty() ? std::string("input/output error") : failure.reason));
    return 1;
}

std::unique_ptr<vfs::File> open_input(RunContext& ctx, const std::string& name,
                                      vfs::OpenMode mode) {
    Result<std::unique_ptr<vfs::File>> file = ctx.fs.open(name, mode);
    if (!file) {
        ctx.out.print("Could not open %s.\n", name.c_str());
        ctx.out.warn(file.reason());
        return nullptr;
    }
    return *std::move(file);
}

void warn_read_failure(RunContext& ctx, const Failure& failure, const std::string& name) {
    const std::string& reason = failure.reason;
    ctx.out.warn("could not read " + name + ": " +
                 (reason.empty() ? std::string("input/output error") : reason));
}

int input_failed(RunContext& ctx, const Failure& failure, const std::string& name) {
    ctx.out.print("Could not open %s.\n", name.c_str());
    warn_read_failure(ctx, failure, name);
    return 1;
}

Result<std::uint64_t> input_length(RunContext& ctx, vfs::File& file, const std::string& name) {
    Result<std::uint64_t> length = file.length();
    if (!length) {
        (void)input_failed(ctx, length.failure(), name);
    }
    // A failed result has already been reported here, so callers only have to stop; reporting it
    // again would print the messages twice.
    return length;
}

SizedInput open_sized_input(RunContext& ctx, const std::string& name) {
    SizedInput input{open_input(ctx, name)};
    if (input.file) {
        input.file->expect_sequential_reads();
        Result<std::uint64_t> length = input_length(ctx, *input.file, name);
        if (!length) {
            // Dropping the file makes a failed size query look like a failed open, so callers need
            // to test only `file`; the length is 0 in both cases.
            input.file.reset();
        }
        input.length = length.value_or(0);
    }
    return input;
}

}  // namespace kvtocvl
