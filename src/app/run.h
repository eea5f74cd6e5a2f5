// The run: the board's discovery, the steps of the step table and the
// whole program (kvtocvl_main).
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/run_context.h"
#include "platform/console.h"

namespace kvtocvl {

// The whole program: the command line (without the program name), the
// directory it runs in, where it prints. Returns the exit status.
[[nodiscard]] int kvtocvl_main(const std::vector<std::string>& arguments,
                               const std::filesystem::path& current_directory,
                               platform::Console& console, Memory& memory);

// From the mailer directory on: banner, board configuration, version gate and
// the steps of the step table. Returns the exit status.
[[nodiscard]] int run(RunContext& ctx, const std::string& mailer_directory);

// The steps before the converters; 0 when the version gate has passed.
[[nodiscard]] int discover_board(RunContext& ctx, const std::string& mailer_directory);

// The directory part of a users file name, ending in its separator; ".\"
// when there is none.
std::string directory_of(const std::string& file_name);

}  // namespace kvtocvl
