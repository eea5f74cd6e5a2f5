// Parses the command line and holds the usage and option texts.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/command_line.h"

#include "platform/ascii.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/dosbox_config.h"
#include "formats/file_registry.h"
#include "platform/native_file.h"

namespace kvtocvl {

// Turns the program's arguments into a CommandLine, and that into the place where a run works.
// parse_command_line hands each option to an OptionReader, which looks it up in kOptions and lets
// the entry's function change the shared CommandLine; reading goes on only while the action is
// still run. place_of_run then needs that parsed line: it puts the --drive mounts over those of
// the DOSBox configurations and only afterwards settles the directory, because a DOS name can be
// resolved only through finished mounts. After a failed run, hints_after_failure takes the same
// line and place to work out advice.
const char* const kUsage =
    "\n\nUsage: kvtocvl <Kavrin directory path>\n Example: kvtocvl C:\\KAVRIN\n\n";

// --help and -h. New options get one line each here, an entry in
// docs/kvtocvl.1 and one in the README's usage block (a test checks both).
const char* const kHelp =
    "Usage: kvtocvl [options] <Kavrin directory path>\n"
    "Converts the Kavrin mailer's configuration in that directory into the FidoNet\n"
    "tables of the Corvale board in the current directory.\n"
    "\n"
    "Options:\n"
    "  --drive X:=DIR  the board's drive X: is host directory DIR (repeatable)\n"
    "  --dosbox-conf FILE\n"
    "                  mount the drives as the [autoexec] mount lines of DOSBox configuration\n"
    "                  FILE do (repeatable; a later file wins per drive, --drive over all)\n"
    "  -C DIR, --directory DIR\n"
    "                  run as if started in DIR, a host directory or a DOS name as C:\\CVL\n"
    "  -n, --dry-run   run every step and print the listing, but change no file; tell on\n"
    "                  standard error what a real run would change\n"
    "  --backup DIR    before a file is first changed, keep a copy of it in a new folder\n"
    "                  DIR/YYYYMMDD-HHMMSS with a manifest of checksums\n"
    "  --restore DIR   put the board back as it was before the run backed up in DIR (a\n"
    "                  folder made by --backup); no Kavrin directory is given\n"
    "  --force         with --restore: put the files back even when they changed since\n"
    "                  the run, throwing those changes away\n"
    "  -q, --quiet     leave out the summary of what the run changed (with --restore,\n"
    "                  every line but the failures)\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of options\n"
    "\n"
    "Exit status:\n"
    "  0  every table was converted, or a restore put every file back\n"
    "  1  a usage error, or a conversion, backup or restore that failed\n"
    "  2  KTRANS.DAT is empty\n"
    "  128+N  stopped by signal N (Ctrl-C: 130, a closed pipe: 141); a re-run completes\n"
    "         the conversion. On Windows a stop by Ctrl-C is 0xC000013A, a closed pipe 1\n"
    "\n"
    "Example: kvtocvl --drive C:=/srv/bbs 'C:\\KAVRIN'\n"
    "See kvtocvl(1) for the whole description.\n";

namespace {

// "X:=DIR" with a drive letter and a non-empty directory.
bool add_mount(const std::string& value, vfs::HostFileSystem::Mounts& mounts) {
    // The size test comes first so that the characters at 1 and 2 exist. "C:=" has three
    // characters and no directory, so it is refused; "C:=/" is the shortest value that passes.
    if (value.size() < 4 || value[1] != ':' || value[2] != '=') {
        return false;
    }
    if (!platform::is_ascii_letter(value[0])) {
        return false;
    }
    // The letter is the key in upper case, so c:=/a and C:=/b name one drive and the later one
    // wins. The directory is not checked here: place_of_run takes it from the start directory and
    // refuses it if it is not there.
    mounts[platform::ascii_upper(value[0])] = platform::native::path_from_utf8(value.substr(3));
    return true;
}

// One option: its long name (without "--"), its one-letter name (0 for none),
// whether it takes a value, and what it does to the command line; that
// returns why the value is wrong, or nothing.
struct Option {
    std::string_view long_name;
    char short_name;
    bool takes_value;
    // A plain function pointer, so the functions in kOptions can capture nothing and reach the
    // result only through `line`. For an option without a value, `value` is empty.
    std::string (*apply)(CommandLine& line, const std::string& value);
};

// Appends, so a repeated option keeps its values in the order given, and returns the empty string
// that means "no error" so that an entry can return the call directly.
std::string add_to(std::vector<std::string>& values, const std::string& value) {
    values.push_back(value);
    return {};
}

// The options in the order of --help.
constexpr Option kOptions[] = {
    {"drive", 0, true,
     [](CommandLine& line, const std::string& value) -> std::string {
         if (add_mount(value, line.mounts)) {
             return {};
         }
         return "invalid argument '" + value +
                "' for '--drive': give X:=DIR, a drive letter and a host directory";
     }},
    {"dosbox-conf", 0, true,
     [](CommandLine& line, const std::string& value) {
         return add_to(line.dosbox_configs, value);
     }},
    {"directory", 'C', true,
     [](CommandLine& line, const std::string& value) { return add_to(line.directories, value); }},
    {"dry-run", 'n', false,
     [](CommandLine& line, const std::string&) {
         line.dry_run = true;
         return std::string();
     }},
    {"backup", 0, true,
     [](CommandLine& line, const std::string& value) { return add_to(line.backup_dirs, value); }},
    {"restore", 0, true,
     [](CommandLine& line, const std::string& value) { return add_to(line.restore_dirs, value); }},
    {"force", 0, false,
     [](CommandLine& line, const std::string&) {
         line.force = true;
         return std::string();
     }},
    {"quiet", 'q', false,
     [](CommandLine& line, const std::string&) {
         line.quiet = true;
         return std::string();
     }},
    {"help", 'h', false,
     [](CommandLine& line, const std::string&) {
         // An action other than run makes OptionReader::apply return false, which ends the
         // reading. So `--help --bogus` shows the help, while `--bogus --help` is a usage error.
         line.action = CommandLine::Action::help;
         return std::string();
     }},
    {"version", 0, false,
     [](CommandLine& line, const std::string&) {
         line.action = CommandLine::Action::version;
         return std::string();
     }},
};

// The option a long name stands for: the one of that name, or the only one
// whose name begins with it. nullptr after setting `error`.
const Option* long_option_named(std::string_view name, const std::string& argument,
                                std::string& error) {
    std::vector<const Option*> matches;
    for (const Option& option : kOptions) {
        // An exact name returns at once, even when an earlier entry already matched as a longer
        // name, so an option stays reachable if its name is also the beginning of another's.
        if (option.long_name == name) {
            return &option;
        }
        // "dry" matches only dry-run, but "dr" matches both drive and dry-run and is ambiguous. An
        // empty name, as in `--=x`, is the beginning of every name and so ambiguous too.
        if (option.long_name.substr(0, name.size()) == name) {
            matches.push_back(&option);
        }
    }
    if (matches.size() == 1) {
        return matches.front();
    }
    if (matches.empty()) {
        error = "unrecognized option '" + argument + "'";
        return nullptr;
    }
    error = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const Option* option : matches) {
        error += " '--" + std::string(option->long_name) + "'";
    }
    return nullptr;
}

const Option* short_option_named(char name) {
    for (const Option& option : kOptions) {
        // Entries without a letter hold 0; the first test keeps them from matching a NUL character
        // in an argument.
        if (option.short_name != 0 && option.short_name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Reads the options in order, as GNU tools do: bundled one-letter options
// (-nq), values attached (-C., --backup=DIR) or in the next argument
// (-C DIR, --backup DIR), long names shortened to any unambiguous beginning.
class OptionReader {
  public:
    // Keeps references only, so the arguments and the command line must outlive the reader.
    OptionReader(const std::vector<std::string>& arguments, CommandLine& line)
        : arguments_(arguments), line_(line) {}

    // Reads the option at `index` (a long one, or a bundle of short ones)
    // and the value it takes from the next argument, moving `index` past
    // them. False when the reading stops there: help, version or an error.
    bool read(std::size_t& index) {
        // The caller passes only arguments that looks_like_option accepted, so there is a
        // character at 1 to test.
        const std::string& argument = arguments_[index];
        if (argument[1] == '-') {
            return read_long(index);
        }
        // Walks the bundle until a letter takes a value: -nqC. sets two flags and then gives "."
        // to -C.
        for (std::size_t letter = 1; letter < argument.size(); ++letter) {
            const Option* option = short_option_named(argument[letter]);
            if (option == nullptr) {
                return fail("invalid option -- '" + std::string(1, argument[letter]) + "'");
            }
            if (!option->takes_value) {
                if (!apply(*option, "-" + std::string(1, option->short_name), {})) {
                    return false;
                }
                continue;
            }
            std::string name = "-" + std::string(1, option->short_name);
            // Whatever follows the letter is its value, even if it could be read as more options:
            // -nCq runs dry in the directory "q".
            if (letter + 1 < argument.size()) {
                return apply(*option, name, argument.substr(letter + 1));
            }
            if (index + 1 >= arguments_.size()) {
                return fail("option requires an argument -- '" +
                            std::string(1, option->short_name) + "'");
            }
            // Leaves `index` on the value, and the loop in parse_command_line then steps past it.
            // The next argument is taken whatever it looks like, so `-C -n` names a directory
            // "-n".
            return apply(*option, name, arguments_[++index]);
        }
        return true;
    }

  private:
    bool read_long(std::size_t& index) {
        const std::string& argument = arguments_[index];
        std::size_t equals = argument.find('=');
        // For --backup=DIR the '=' is at 8, so the name is the 6 characters after the dashes.
        // Without '=' the count stays huge and substr takes the rest. Only the first '=' splits,
        // so --drive=C:=/srv has the value "C:=/srv".
        std::string_view name = std::string_view(argument).substr(2, equals - 2);
        std::string error;
        const Option* option = long_option_named(name, argument, error);
        if (option == nullptr) {
            return fail(error);
        }
        // Messages show the full name even when a shortened one was typed: --dry=1 is reported as
        // '--dry-run'.
        std::string shown = "--" + std::string(option->long_name);
        if (!option->takes_value) {
            if (equals != std::string::npos) {
                return fail("option '" + shown + "' doesn't allow an argument");
            }
            return apply(*option, shown, {});
        }
        if (equals != std::string::npos) {
            return apply(*option, shown, argument.substr(equals + 1));
        }
        if (index + 1 >= arguments_.size()) {
            return fail("option '" + shown + "' requires an argument");
        }
        return apply(*option, shown, arguments_[++index]);
    }

    bool apply(const Option& option, const std::string& shown, const std::string& value) {
        // Checked here for short and long options alike, so `--backup=` and `-C ""` are both
        // refused before an entry sees an empty value.
        if (option.takes_value && value.empty()) {
            return fail("option '" + shown + "' requires a non-empty argument");
        }
        if (std::string error = option.apply(line_, value); !error.empty()) {
            return fail(error);
        }
        // Still run after an ordinary option, so the reading goes on; help and version have
        // changed the action, and the caller stops.
        return line_.action == CommandLine::Action::run;
    }

    bool fail(const std::string& reason) {
        // Replaces whatever action was set, and returns false so that callers can return the call
        // itself to stop the reading.
        line_.action = CommandLine::Action::usage_error;
        line_.error = reason;
        return false;
    }

    const std::vector<std::string>& arguments_;
    CommandLine& line_;
};

// A lone "-" counts as a path. "--" would pass this test, which is why parse_command_line looks
// for it first.
bool looks_like_option(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// What is wrong with the arguments after the options, if anything.
std::string error_in_paths(const CommandLine& line, bool options_ended_by_dashes) {
    if (!line.restore_dirs.empty()) {
        if (line.paths.empty()) {
            return {};
        }
        return "--restore takes no Kavrin directory, but '" + line.paths.front() + "' was given";
    }
    if (line.paths.empty()) {
        return "no Kavrin directory given";
    }
    // Starts at 1 because the first path is the one that ended the options. `DIR -n` gets the
    // advice about order, but in `-- DIR -n` the "-n" was declared a path, so it falls through to
    // the unexpected argument below.
    for (std::size_t i = 1; i < line.paths.size(); ++i) {
        if (!options_ended_by_dashes && looks_like_option(line.paths[i])) {
            return "option '" + line.paths[i] + "' comes after the Kavrin directory '" +
                   line.paths.front() + "'; options go before it";
        }
    }
    if (line.paths.size() > 1) {
        return "unexpected argument '" + line.paths[1] + "' after the Kavrin directory '" +
               line.paths.front() + "'; give one directory";
    }
    return {};
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments,
                               bool slash_question_is_help) {
    CommandLine line;
    // A new CommandLine starts as usage_error; OptionReader::apply takes run as its sign to go on,
    // so this must be set before the first option is read.
    line.action = CommandLine::Action::run;
    OptionReader reader(arguments, line);
    bool options_ended_by_dashes = false;
    std::size_t index = 0;
    for (; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--") {
            options_ended_by_dashes = true;
            ++index;
            break;
        }
        // Has to come before the option test: "/?" does not begin with '-' and would end the
        // options as the first path.
        if (slash_question_is_help && argument == "/?") {
            line.action = CommandLine::Action::help;
            return line;
        }
        if (!looks_like_option(argument)) {
            break;
        }
        if (!reader.read(index)) {
            // Leaves without looking at paths: help and version need none, and after an error the
            // reason is already in line.error.
            return line;
        }
    }
    // Everything from `index` on is a path, even with a leading '-'; error_in_paths judges it.
    // When the options used up all arguments, `index` equals the size and the list is empty.
    line.paths.assign(arguments.begin() + static_cast<std::ptrdiff_t>(index), arguments.end());
    line.error = error_in_paths(line, options_ended_by_dashes);
    if (!line.error.empty()) {
        line.action = CommandLine::Action::usage_error;
    } else if (!line.restore_dirs.empty()) {
        line.action = CommandLine::Action::restore;
    }
    return line;
}

namespace {

namespace fs = std::filesystem;

// Where the last configuration whose [autoexec] changes drive leaves DOSBox.
struct AutoexecDirectory {
    std::string dos_name;  // empty when none changes drive
    std::string file;      // the configuration that says so
};

bool read_dosbox_configs(const CommandLine& line, const fs::path& start_directory,
                         platform::Console& console, vfs::HostFileSystem::Mounts& mounts,
                         AutoexecDirectory& autoexec) {
    // The directory test uses the error_code form, so a path that cannot be examined counts as no
    // directory instead of throwing.
    DosboxHost host{platform::native::home_directory(), start_directory, [](const fs::path& path) {
                        std::error_code error;
                        return fs::is_directory(path, error);
                    }};
    // All files are read before one is parsed, so an unreadable file stops the run before messages
    // about the contents of the others appear. texts[i] belongs to line.dosbox_configs[i].
    std::vector<std::string> texts;
    for (const std::string& name : line.dosbox_configs) {
        std::string error;
        std::optional<std::string> text =
            read_host_text(start_directory / platform::native::path_from_utf8(name), error);
        if (!text) {
            console.warn("cannot read the DOSBox configuration " + name + ": it " + error);
            return false;
        }
        texts.push_back(std::move(*text));
    }
    // Holds the last outcome per letter, including "not mounted". If the first file mounts D: and
    // the second has `mount -u D`, D: ends without a directory and is left out of `mounts` below.
    std::map<char, DriveOutcome> drives;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        DosboxConfig config = parse_dosbox_config(texts[i], line.dosbox_configs[i], host);
        for (const std::string& message : config.messages) {
            console.warn(message);
        }
        merge_dosbox_config(drives, config);
        // A file that changes no drive keeps the directory an earlier file gave.
        if (!config.start_directory.empty()) {
            autoexec = {config.start_directory, line.dosbox_configs[i]};
        }
    }
    for (const auto& [letter, outcome] : drives) {
        if (outcome) {
            mounts[letter] = *outcome;
        }
    }
    return true;
}

bool has_drive_letter(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// The host directory of one -C value; nullopt after a message.
std::optional<fs::path> directory_of_option(const std::string& value, const fs::path& before,
                                            const vfs::HostFileSystem::Mounts& mounts,
                                            platform::Console& console) {
    // A relative value is joined to the directory before it, while an absolute one replaces it.
    // For a value with a drive letter this is only a placeholder until the mounts have resolved
    // it.
    fs::path directory = before / platform::native::path_from_utf8(value);
    if (has_drive_letter(value)) {
        vfs::HostFileSystem file_system(before, mounts);
        std::optional<fs::path> resolved = file_system.resolve(value);
        if (!resolved) {
            char letter = value[0];
            // Only for the message, so that "c:\bbs" is reported as drive C:, the way --drive
            // names it.
            if (letter >= 'a' && letter <= 'z') {
                letter = static_cast<char>(letter - 'a' + 'A');
            }
            std::string drive = std::string(1, letter) + ":";
            console.warn("cannot run in " + value + ": drive " + drive +
                         " is not mounted; give it with --drive or --dosbox-conf");
            return std::nullopt;
        }
        directory = *resolved;
    }
    std::error_code error;
    // Applies to host names and resolved DOS names alike, so a directory returned from here
    // existed at this moment.
    if (!fs::is_directory(directory, error)) {
        console.warn("cannot run in " + value + ": " + platform::native::utf8_of(directory) +
                     " is not a directory");
        return std::nullopt;
    }
    return directory;
}

// Whether `directory` lies in the directory of some mount.
bool inside_a_mount(const fs::path& directory, const vfs::HostFileSystem::Mounts& mounts) {
    std::error_code error;
    fs::path where = fs::weakly_canonical(directory, error);
    for (const auto& [letter, mounted] : mounts) {
        fs::path root = fs::weakly_canonical(mounted, error);
        // Seen from /srv, /srv/bbs is "bbs" and /srv itself is ".", both inside; /opt is "../opt",
        // outside. Both sides are canonical first, so a symbolic link does not hide that a
        // directory lies in a mount.
        fs::path relative = where.lexically_relative(root);
        if (!error && !relative.empty() && *relative.begin() != "..") {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<RunPlace> place_of_run(const CommandLine& line, const fs::path& start_directory,
                                     platform::Console& console) {
    RunPlace place;
    AutoexecDirectory autoexec;
    if (!read_dosbox_configs(line, start_directory, console, place.mounts, autoexec)) {
        return std::nullopt;
    }
    // A --drive to a directory that is not there is refused, as a -C one is:
    // every name on that drive would be missing.
    for (const auto& [letter, directory] : line.mounts) {
        // A relative --drive directory is taken from where the program was started, not from a -C
        // directory.
        fs::path host_directory = start_directory / directory;
        std::error_code error;
        if (!fs::is_directory(host_directory, error)) {
            console.warn("cannot mount drive " + std::string(1, letter) + ": on " +
                         platform::native::utf8_of(host_directory) + ": " +
                         (fs::exists(host_directory, error) ? "it is not a directory"
                                                            : "no such directory"));
            return std::nullopt;
        }
        // Written after the configurations were merged, so --drive replaces their directory for
        // the same letter.
        place.mounts[letter] = host_directory;
    }
    place.current_directory = start_directory;
    // Started outside every mount with no -C: DOSBox would run the tool
    // where its [autoexec] leaves it, on a drive of the board.
    // (DOSBox's own drive Z:, or any other that is not mounted here, holds
    // no board: then the run stays where it was started.)
    if (line.directories.empty() && !autoexec.dos_name.empty() &&
        place.mounts.count(autoexec.dos_name[0]) != 0 &&
        !inside_a_mount(start_directory, place.mounts)) {
        // A directory that is missing here ends the run rather than falling back to the start
        // directory.
        std::optional<fs::path> directory =
            directory_of_option(autoexec.dos_name, start_directory, place.mounts, console);
        if (!directory) {
            return std::nullopt;
        }
        console.warn("runs in " + autoexec.dos_name + ", where the [autoexec] of " + autoexec.file +
                     " leaves DOSBox (-C DIR runs elsewhere)");
        place.current_directory = *directory;
    }
    // Each value builds on the one before: `-C /srv -C bbs` runs in /srv/bbs, and both must exist.
    // With a -C given the [autoexec] directory was skipped, so the first value starts from the
    // start directory.
    for (const std::string& value : line.directories) {
        std::optional<fs::path> directory =
            directory_of_option(value, place.current_directory, place.mounts, console);
        if (!directory) {
            return std::nullopt;
        }
        place.current_directory = *directory;
    }
    return place;
}

std::optional<std::string> dos_name_of_host_path(const std::string& name,
                                                 const vfs::HostFileSystem::Mounts& mounts) {
    fs::path path = platform::native::path_from_utf8(name);
    if (has_drive_letter(name) || !path.is_absolute()) {
        return std::nullopt;
    }
    std::error_code error;
    // weakly_canonical resolves links in the part that exists; lexically_normal then tidies "."
    // and ".." in a part that does not, so a missing directory can still be named.
    fs::path where = fs::weakly_canonical(path, error).lexically_normal();
    // The deepest mount that holds it names it.
    std::optional<std::string> best;
    std::size_t best_depth = 0;
    for (const auto& [letter, mounted] : mounts) {
        fs::path root = fs::weakly_canonical(mounted, error).lexically_normal();
        fs::path relative = where.lexically_relative(root);
        if (error || relative.empty() || *relative.begin() == "..") {
            continue;
        }
        std::size_t depth = static_cast<std::size_t>(std::distance(root.begin(), root.end()));
        // Depth counts path components. With C: on /srv (2) and D: on /srv/bbs (3),
        // /srv/bbs/MAILER becomes "D:\MAILER", not "C:\bbs\MAILER". At equal depth the mount met
        // first stays.
        if (best && depth <= best_depth) {
            continue;
        }
        std::string dos = std::string(1, letter) + ":\\";
        bool first = true;
        for (const fs::path& component : relative) {
            // The mount's own directory is "." relative to itself and so becomes just "C:\".
            if (component == "." || component.empty()) {
                continue;
            }
            dos += (first ? "" : "\\") + platform::native::utf8_of(component);
            first = false;
        }
        best = dos;
        best_depth = depth;
    }
    return best;
}

std::vector<std::string> hints_after_failure(const CommandLine& line, const RunPlace& place) {
    std::vector<std::string> hints;
    // Built from the run's own directory and mounts, so names resolve here from the same place as
    // in the run.
    vfs::HostFileSystem file_system(place.current_directory, place.mounts);
    std::optional<fs::path> corvale =
        file_system.resolve(std::string(file_entry(FileId::corvale_dat).dos_name));
    std::error_code error;
    // A directory named CORVALE.DAT counts as missing too, since only a regular file will do.
    if (!corvale || !fs::is_regular_file(*corvale, error)) {
        hints.push_back("there is no CORVALE.DAT in " +
                        platform::native::utf8_of(place.current_directory) +
                        ": run kvtocvl in the board's main directory (the one that holds "
                        "CORVALE.DAT), or name that directory with -C DIR");
    }
    // Needs a line with at least one path. parse_command_line ensures that for the action run, but
    // a restore has none, and front() of an empty list is undefined.
    const std::string& mailer = line.paths.front();
    if (std::optional<std::string> dos = dos_name_of_host_path(mailer, place.mounts)) {
        std::optional<fs::path> read_as = file_system.resolve(mailer);
        fs::path given = platform::native::path_from_utf8(mailer);
        // Compares what the name reaches as a DOS name with what it means on the host, both
        // canonical. The hint is given only if they differ or the DOS name leads nowhere; if both
        // reach the same directory, the name was not the trouble.
        if (!read_as ||
            fs::weakly_canonical(*read_as, error) != fs::weakly_canonical(given, error)) {
            hints.push_back("the Kavrin directory " + mailer +
                            " is a host path, which the board's DOS names do not reach; give it "
                            "as the board names it: " +
                            *dos);
        }
    }
    return hints;
}

}  // namespace kvtocvl
