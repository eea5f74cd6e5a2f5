// The run: banner, CORVALE.DAT, the version gate, the repair of a run
// cut short, then the step table; the modes a run is made in.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/run.h"

#include <ctime>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/restore.h"
#include "app/steps.h"
#include "app/summary.h"
#include "core/guard.h"
#include "core/interruption.h"
#include "core/table_file.h"
#include "platform/ascii.h"
#include "platform/board_lock.h"
#include "platform/native_file.h"
#include "platform/signals.h"
#include "users/user_journal.h"
#include "vfs/backup_file_system.h"
#include "vfs/host_file_system.h"
#include "vfs/overlay_file_system.h"
#include "vfs/record_io.h"
#include "vfs/text_file.h"

namespace kvtocvl {

namespace {

constexpr std::size_t kCorvaleLines = 324;

void normalise_mailer_directory(std::string& kvpath) {
    platform::to_ascii_upper(kvpath);
    if (kvpath.empty() || kvpath.back() != '\\') {
        kvpath += '\\';
    }
}

// Lines 29, 31, 180 and 324 of CORVALE.DAT name the users file, the
// conference file, the users information file and the FidoNet directory.
int read_corvale(RunContext& ctx) {
    ctx.out.print("Reading CORVALE.DAT for location of FIDOCVL.CFG\n");
    const std::string name(file_entry(FileId::corvale_dat).dos_name);  // in the current directory
    Result<std::unique_ptr<vfs::File>> opened = ctx.fs.open(name, vfs::OpenMode::read);
    if (!opened) {
        ctx.out.print("Could not open CORVALE.DAT\n");
        ctx.out.warn(opened.reason());
        return 1;
    }
    std::unique_ptr<vfs::File> file = *std::move(opened);
    vfs::TextReader reader(*file, vfs::kLongestConfigurationLine);
    std::string line;
    std::size_t number = 0;
    while (number < kCorvaleLines && reader.next_line(line)) {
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
    // The reader stops at a read error as at the end; it keeps the failure.
    if (const Status& read = reader.read_status(); !read) {
        ctx.out.print("Could not open CORVALE.DAT\n");
        warn_read_failure(ctx, read.failure(), name);
        return 1;
    }
    if (reader.too_long()) {
        ctx.out.warn(reader.too_long_message("CORVALE.DAT") + "; nothing was converted");
        return 1;
    }
    if (number < kCorvaleLines) {
        ctx.out.print("CORVALE.DAT has fewer than 324 lines.\n");
        return 1;
    }
    return 0;
}

int check_version(RunContext& ctx) {
    ctx.out.print("Reading %s for version.\n", ctx.fidocvl_path.c_str());
    std::unique_ptr<vfs::File> file = open_input(ctx, ctx.fidocvl_path);
    if (!file) {
        return 1;
    }
    Result<sle16> version = vfs::read_record<sle16>(*file);
    if (!version) {
        return input_failed(ctx, version.failure(), ctx.fidocvl_path);
    }
    ctx.version = *version;
    if (ctx.version != 3) {
        ctx.out.print("This program will only work with Corvale V15.22. Aborting.\n");
        return 1;
    }
    return 0;
}

// The name of a run's backup folder: its local start time.
std::string run_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    platform::native::local_time(now, local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// The run over the file system the options ask for: the host's, an
// in-memory layer over it (--dry-run) or a backup layer over it (--backup);
// then what the run changed, on standard error.
int run_in_mode(const CommandLine& line, const RunPlace& place,
                const std::filesystem::path& start_directory, platform::Console& console,
                Memory& memory) {
    // One run at a time per board, before anything is read. A dry run
    // creates no lock file: it locks the one a run left, if any.
    Result<platform::BoardLock> lock = platform::BoardLock::take(
        place.current_directory, line.dry_run ? platform::BoardLock::Mode::existing_file
                                              : platform::BoardLock::Mode::create_file);
    if (!lock) {
        console.warn(lock.reason());
        return 1;
    }
    vfs::HostFileSystem host(place.current_directory, place.mounts, &console);
    // Names are never resolved against a directory that could not be found.
    if (Status found = host.places_found(); !found) {
        console.warn(found.reason());
        return 1;
    }
    vfs::HostFileSystem backup_store = vfs::HostFileSystem::of_host_paths();
    vfs::Resolver resolve = [&host](const std::string& name) { return host.resolve(name); };
    std::optional<vfs::OverlayFileSystem> overlay;
    std::optional<vfs::BackupFileSystem> backup;
    vfs::FileSystem* file_system = &host;
    if (line.dry_run) {
        if (!line.backup_dirs.empty()) {
            console.warn("a dry run changes no file, so --backup makes no backup");
        }
        file_system = &overlay.emplace(host, resolve);
    } else if (!line.backup_dirs.empty()) {
        file_system = &backup.emplace(
            host, resolve, backup_store,
            start_directory / platform::native::path_from_utf8(line.backup_dirs.back()),
            run_stamp(), vfs::BackupRun{place.current_directory, place.mounts});
    }
    RunContext ctx(*file_system, console, memory);
    if (backup) {
        ctx.own_fs = &host;  // the journal is no board file to back up
    }
    // A listing that cannot be written (a pipe whose reader has gone, a full
    // disk) stops the run as a signal does; its one line says so.
    console.set_listing_loss_consequence(
        line.dry_run ? "; the dry run stops at its next safe point"
                     : "; the run stops at its next safe point: what was finished before is "
                       "kept, and running kvtocvl again completes the conversion");
    int status = run(ctx, line.paths.front());
    console.set_listing_loss_consequence({});
    cleanup(ctx);
    host.sync_directories();  // every table replaced is on the disk before the run reports
    if (backup) {
        // How the run left its files, for a restore to see what changed since.
        if (Status recorded = backup->record_the_end(); !recorded) {
            console.warn(recorded.reason() + "; a restore of it will ask for --force");
        }
    }
    if (Status released = lock->release(); !released) {
        console.warn(released.reason());
    }
    if (stop_requested() && status != 0) {
        return platform::stop_signal() != 0 ? 128 + platform::stop_signal() : status;
    }
    if (status != 0) {
        for (const std::string& hint : hints_after_failure(line, place)) {
            console.warn(hint);
        }
    }
    if (overlay) {
        print_dry_run_report(console, *overlay, ctx, status);
    } else if (!line.quiet) {
        print_summary(console, ctx.report, backup.has_value(),
                      backup ? backup->folder() : std::nullopt);
    }
    return status;
}

}  // namespace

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
    ctx.file_names = FileNames(FilePlaces{ctx.kvpath, ctx.fcvl_path, ctx.cvlndx_path,
                                          ctx.cnames_path, ctx.user_path, ctx.userinf_path});
    ctx.fidocvl_path = ctx.file_names[FileId::cvlfido_cfg];
    return check_version(ctx);
}

int run(RunContext& ctx, const std::string& mailer_directory) {
    if (int status = guarded(ctx, [&] { return discover_board(ctx, mailer_directory); });
        status != 0) {
        ctx.report.failed_step = "reading the board's configuration";
        return status;
    }
    if (int status = repair_user_files(ctx); status != 0) {
        ctx.report.failed_step = "the repair of the user files a cut-short run left";
        return status;
    }
    return run_steps(ctx, steps());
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
            // The DOS tool's usage on standard output, as it always was;
            // why, and where to read more, on standard error.
            console.print("%s", kUsage);
            console.warn(line.error);
            console.warn("Try 'kvtocvl --help' for more information.");
            return 1;
        case CommandLine::Action::restore: {
            RestoreOptions restore;
            restore.dry_run = line.dry_run;
            restore.quiet = line.quiet;
            restore.force = line.force;
            return restore_backup(
                current_directory / platform::native::path_from_utf8(line.restore_dirs.back()),
                console, restore);
        }
        case CommandLine::Action::run:
            break;
    }
    std::optional<RunPlace> place = place_of_run(line, current_directory, console);
    if (!place) {
        return 1;
    }
    return run_in_mode(line, *place, current_directory, console, memory);
}

}  // namespace kvtocvl
