// Creating, finishing and opening table and input files, with their
// listing messages.
// Core layer: uses core, formats and platform.
#include "core/table_file.h"

namespace kvtocvl {

std::unique_ptr<platform::File> create_table(RunContext& ctx, const std::string& name,
                                             const char* open_failure) {
    std::unique_ptr<platform::File> file = ctx.fs.replace(name);
    if (!file) {
        ctx.out.print(open_failure, name.c_str());
    }
    return file;
}

void write_version(RunContext& ctx, platform::File& file) {
    platform::write_record(file, sle16(ctx.version));
}

int finish_table(RunContext& ctx, platform::File& file, const std::string& name) {
    RunReport::Table written{name, file.length()};
    if (!file.finish()) {
        ctx.out.print("Could not write %s.\n", name.c_str());
        return 1;
    }
    ctx.report.tables_written.push_back(written);
    return 0;
}

std::unique_ptr<platform::File> open_input(RunContext& ctx, const std::string& name,
                                           platform::OpenMode mode) {
    std::unique_ptr<platform::File> file = ctx.fs.open(name, mode);
    if (!file) {
        ctx.out.print("Could not open %s.\n", name.c_str());
    }
    return file;
}

}  // namespace kvtocvl
