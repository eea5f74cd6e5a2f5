// The command line: options (--drive, --dry-run, --backup, --restore,
// --quiet, --help, --version ...), the mailer directory and the usage texts.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "vfs/host_file_system.h"

namespace kvtocvl {

struct CommandLine {
    enum class Action { run, restore, help, version, usage_error };
    Action action = Action::usage_error;
    vfs::HostFileSystem::Mounts mounts;
    std::vector<std::string> dosbox_configs;  // --dosbox-conf FILE, in order
    std::vector<std::string> directories;     // -C DIR / --directory DIR, in order
    std::vector<std::string> paths;
    bool dry_run = false;                   // -n / --dry-run
    bool quiet = false;                     // -q / --quiet: no closing summary
    std::vector<std::string> backup_dirs;   // --backup DIR (the last one counts)
    std::vector<std::string> restore_dirs;  // --restore DIR (the last one counts)
    bool force = false;                     // --force: restore files changed since the run
    std::string error;                      // usage_error: why, for standard error
};

// Whether "/?" asks for the help, as on the Windows command line.
#ifdef _WIN32
inline constexpr bool kSlashQuestionIsHelp = true;
#else
inline constexpr bool kSlashQuestionIsHelp = false;
#endif

// `kvtocvl [options] <Kavrin directory path>`: options are the arguments
// before the first path that begin with '-' (but are not "-" alone); "--"
// ends them. They are read as GNU tools read theirs: -nq, -C DIR, -CDIR,
// --backup DIR, --backup=DIR, --dry for --dry-run. A run needs exactly one
// path; --restore DIR takes none. Help and version end the reading at once.
CommandLine parse_command_line(const std::vector<std::string>& arguments,
                               bool slash_question_is_help = kSlashQuestionIsHelp);

// Where a run works: the drive mounts and the directory it runs in.
struct RunPlace {
    vfs::HostFileSystem::Mounts mounts;
    std::filesystem::path current_directory;
};

// The mounts of the DOSBox configurations (the later file wins per letter),
// the --drive mounts over them, and the directory of the last -C (a host
// directory, or a DOS name with a drive letter resolved through the mounts;
// a relative one taken from the one before). Relative host directories are
// taken from `start_directory`. nullopt, after a line on standard error, when
// a configuration cannot be read or a -C directory does not exist.
std::optional<RunPlace> place_of_run(const CommandLine& line,
                                     const std::filesystem::path& start_directory,
                                     platform::Console& console);

// The DOS name of `name` when it is a host path (absolute, without a drive
// letter) inside the directory of a mount: "/srv/dosc/MAILER" with C: on
// /srv/dosc is "C:\MAILER". nullopt for any other name.
std::optional<std::string> dos_name_of_host_path(const std::string& name,
                                                 const vfs::HostFileSystem::Mounts& mounts);

// Lines for standard error after a run that failed, where one may help: no
// CORVALE.DAT where the run ran (run it in the board's directory, or give
// -C); a host path given for the Kavrin directory that the board's DOS names
// do not reach (the DOS name to give).
std::vector<std::string> hints_after_failure(const CommandLine& line, const RunPlace& place);

// kUsage is printed for a wrong command line, exactly as the DOS tool did;
// kHelp is the text of --help.
extern const char* const kUsage;
extern const char* const kHelp;

}  // namespace kvtocvl
