#pragma once

#include <memory>
#include <string>

#include "driver/run_context.h"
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
// list order, finish. Returns 0 or 1; the list is left to the caller.
template <typename List>
int write_table(RunContext& ctx, const std::string& name, const char* open_failure,
                const char* announcement, const List& records) {
    std::unique_ptr<platform::File> file = create_table(ctx, name, open_failure);
    if (!file) {
        return 1;
    }
    ctx.out.print(announcement, name.c_str());
    write_version(ctx, *file);
    for (const auto& record : records) {
        platform::write_record(*file, record);
    }
    return finish_table(ctx, *file, name);
}

}  // namespace kvtocvl
