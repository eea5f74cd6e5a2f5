/*
 * Runs a whole conversion, from the command line to the exit status. kvtocvl_main() answers help,
 * version and usage errors itself; for a run it builds the file system and the RunContext, calls
 * run() and then cleanup(). The steps share that context: discover_board() fills in the board's
 * paths and version from CORVALE.DAT and the configuration file it leads to, and the converters
 * get the same object afterwards. The first step with a non-zero status ends the run, and that
 * status becomes the result.
 */
#include "driver/kvtocvl.h"

#include <memory>

#include "driver/command_line.h"
#include "driver/guard.h"
#include "echo/echos.h"
#include "platform/host_file_system.h"
#include "platform/record_io.h"
#include "platform/text_file.h"
#include "tables/magic.h"
#include "tables/nodelist.h"
#include "tables/paths.h"
#include "tables/phones.h"

namespace kvtocvl {

namespace {

constexpr std::size_t kCorvaleLines = 324;

// `c:\kavrin` becomes `C:\KAVRIN\`, so that a file name can be appended directly. Only the letters
// a to z change case.
void normalise_mailer_directory(std::string& kvpath) {
    for (char& c : kvpath) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    // back() on an empty string is undefined, so emptiness is tested first; an empty path becomes
    // a single backslash.
    if (kvpath.empty() || kvpath.back() != '\\') {
        kvpath += '\\';
    }
}

// Lines 29, 31, 180 and 324 of CORVALE.DAT name the users file, the
// conference file, the users information file and the FidoNet directory.
int read_corvale(RunContext& ctx) {
    ctx.out.print("Reading CORVALE.DAT for location of FIDOCVL.CFG\n");
    std::unique_ptr<platform::File> file = ctx.fs.open("CORVALE.DAT", platform::OpenMode::read);
    if (!file) {
        ctx.out.print("Could not open CORVALE.DAT\n");
        return 1;
    }
    platform::TextReader reader(*file);
    std::string line;
    std::size_t number = 0;
    while (number < kCorvaleLines && reader.next_line(line)) {
        // Counting before the switch makes the first line number 1, which matches the case labels.
        switch (++number) {
            case 29:
                ctx.user_path = line;
                break;
            case 31:
                ctx.cnames_path = line;
                break;
            case 180:
                ctx.userinf_path = line;
                break;
            case 324:
                ctx.fcvl_path = line;
                break;
            default:
                break;
        }
    }
    // Less than 324 means the reader ran out early. With 200 lines, the first three paths are
    // already set but fcvl_path is not, so the run cannot go on.
    if (number < kCorvaleLines) {
        ctx.out.print("CORVALE.DAT has fewer than 324 lines.\n");
        return 1;
    }
    return 0;
}

int check_version(RunContext& ctx) {
    ctx.out.print("Reading %s for version.\n", ctx.fidocvl_path.c_str());
    std::unique_ptr<platform::File> file = ctx.fs.open(ctx.fidocvl_path, platform::OpenMode::read);
    if (!file) {
        ctx.out.print("Could not open %s.\n", ctx.fidocvl_path.c_str());
        return 1;
    }
    ctx.version = platform::read_record<sle16>(*file);
    if (ctx.version != 3) {
        ctx.out.print("This program will only work with Corvale V15.22. Aborting.\n");
        return 1;
    }
    return 0;
}

}  // namespace

// Keeps everything up to and including the last separator of either kind: `D:\CVL\USERS` gives
// `D:\CVL\`, and a bare `USERS` gives `.\`, so a name can be appended to the result.
std::string directory_of(const std::string& file_name) {
    std::size_t separator = file_name.find_last_of("\\/");
    if (separator == std::string::npos) {
        return ".\\";
    }
    return file_name.substr(0, separator + 1);
}

int discover_board(RunContext& ctx, const std::string& mailer_directory) {
    ctx.kvpath = mailer_directory;
    ctx.out.print("         Kavrin to Corvale Converter aid v1.05\n");
    normalise_mailer_directory(ctx.kvpath);
    if (int status = read_corvale(ctx); status != 0) {
        return status;
    }
    ctx.cvlndx_path = directory_of(ctx.user_path);
    ctx.fidocvl_path = ctx.fcvl_path + "CVLFIDO.CFG";
    return check_version(ctx);
}

int run(RunContext& ctx, const std::string& mailer_directory) {
    if (int status = guarded(ctx, [&] { return discover_board(ctx, mailer_directory); });
        status != 0) {
        return status;
    }
    for (int (*converter)(RunContext&) :
         {read_phones, read_paths, read_magic, read_nodelist, read_echos}) {
        if (int status = converter(ctx); status != 0) {
            return status;
        }
    }
    return 0;
}

int kvtocvl_main(const std::vector<std::string>& arguments,
                 const std::filesystem::path& current_directory, platform::Console& console,
                 Memory& memory) {
    CommandLine line = parse_command_line(arguments);
    switch (line.action) {
        case CommandLine::Action::help:
            console.print("%s", kHelp);
            return 0;
        case CommandLine::Action::version:
            console.print("kvtocvl %s\n", KVTOCVL_VERSION);
            return 0;
        case CommandLine::Action::usage_error:
            if (!line.bad_option.empty()) {
                console.warn("unknown option: " + line.bad_option);
            }
            console.print("%s", kUsage);
            return 1;
        case CommandLine::Action::run:
            break;
    }
    // Declared before ctx, which is built on it, so it is destroyed after ctx.
    platform::HostFileSystem file_system(current_directory, line.mounts, &console);
    RunContext ctx(file_system, console, memory);
    int status = run(ctx, line.paths.front());
    // Runs after a failed conversion too; the status is stored beforehand, so the cleanup does not
    // change the result.
    cleanup(ctx);
    return status;
}

}  // namespace kvtocvl
