// The program's entry point: makes the standard streams safe, hands the
// arguments (UTF-8, from the wide command line on Windows), the current
// directory and the console to kvtocvl_main, and lets no exception out.
// Standard output stays in the C runtime's default mode, which is text mode
// on Windows: the listing has CR LF line ends there.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "app/run.h"
#include "platform/console.h"
#include "platform/native_file.h"
#include "platform/signals.h"

namespace {

namespace platform = kvtocvl::platform;

int run_program(int argc, char** argv, const platform::ClosedStandardStreams& closed) {
    std::vector<std::string> arguments = platform::native::program_arguments(argc, argv);
    platform::Console console(stdout, stderr);
    if (closed.output) {
        // The listing could go nowhere: nothing is done, as for a listing
        // whose first write fails.
        console.standard_output_was_closed();
        return 1;
    }
    kvtocvl::Memory memory;
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (error) {
        console.warn("cannot tell the current directory: " + error.message());
        return 1;
    }
    int status = kvtocvl::kvtocvl_main(arguments, here, console, memory);
    // A listing that did not reach standard output in full is a failed run.
    bool listed = console.finish();
    // Stopped by a signal: end by it, so that the shell sees 128 + its number.
    platform::end_by_stop_signal();
    if (!listed) {
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed descriptor 0, 1 or 2 would be
    // taken by the next file opened, and the listing or a warning written
    // into it.
    const platform::ClosedStandardStreams closed = platform::open_closed_standard_streams();
    if (closed.left_closed) {
        if (!closed.error) {
            std::fputs(
                "kvtocvl: a standard stream is closed, and the null device cannot be "
                "opened in its place\n",
                stderr);
        }
        return 1;
    }
    platform::catch_stop_signals();
    // Whatever is open or held is released on the way out here: the
    // temporaries are removed and the board's lock let go.
    try {
        return run_program(argc, argv, closed);
    } catch (const std::bad_alloc&) {
        std::fputs("kvtocvl: out of memory\n", stderr);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kvtocvl: unexpected failure: %s\n",
                     platform::printable(failure.what()).c_str());
    } catch (...) {
        std::fputs("kvtocvl: unexpected failure\n", stderr);
    }
    return 1;
}
