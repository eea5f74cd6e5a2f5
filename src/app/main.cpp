// The program's entry point: hands the arguments (UTF-8, from the wide
// command line on Windows), the current directory and the console to
// kvtocvl_main. Standard output stays in the C runtime's default mode, which
// is text mode on Windows: the listing has CR LF line ends there.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/run.h"
#include "platform/native_file.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
    kvtocvl::platform::catch_stop_signals();
    std::vector<std::string> arguments = kvtocvl::platform::native::program_arguments(argc, argv);
    kvtocvl::platform::Console console(stdout, stderr);
    kvtocvl::Memory memory;
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    int status = kvtocvl::kvtocvl_main(arguments, here, console, memory);
    // A listing that did not reach standard output in full is a failed run.
    bool listed = console.finish();
    // Stopped by a signal: end by it, so that the shell sees 128 + its number.
    kvtocvl::platform::end_by_stop_signal();
    if (!listed) {
        return 1;
    }
    return status;
}
