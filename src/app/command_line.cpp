// Parses the command line and holds the usage and option texts.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/command_line.h"

#include "platform/ascii.h"

#include <optional>
#include <system_error>

#include "app/dosbox_config.h"
#include "platform/native_file.h"

namespace kvtocvl {

const char* const kUsage =
    "\n\nUsage: kvtocvl <Kavrin directory path>\n Example: kvtocvl C:\\KAVRIN\n\n";

// --help and -h. New options get one line each here and an entry in
// docs/kvtocvl.1.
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
    "  -q, --quiet     leave out the summary of what the run changed\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of options\n"
    "\n"
    "Exit status:\n"
    "  0  every table was converted\n"
    "  1  a usage error or a failed conversion\n"
    "  2  KTRANS.DAT is empty\n"
    "  128+N  stopped by signal N (Ctrl-C: 130); a re-run completes the conversion\n"
    "\n"
    "Example: kvtocvl --drive C:=/srv/bbs 'C:\\KAVRIN'\n"
    "See kvtocvl(1) for the whole description.\n";

namespace {

// "X:=DIR" with a drive letter and a non-empty directory.
bool add_mount(const std::string& value, vfs::HostFileSystem::Mounts& mounts) {
    if (value.size() < 4 || value[1] != ':' || value[2] != '=') {
        return false;
    }
    if (!platform::is_ascii_letter(value[0])) {
        return false;
    }
    mounts[platform::ascii_upper(value[0])] = platform::native::path_from_utf8(value.substr(3));
    return true;
}

// "--name VALUE" or "--name=VALUE" (only the first for a one-letter option)
// with a non-empty value; advances `i` past a separate value.
bool take_value(const std::vector<std::string>& arguments, std::size_t& i, const std::string& name,
                std::vector<std::string>& values) {
    const std::string& argument = arguments[i];
    if (argument == name && i + 1 < arguments.size() && !arguments[i + 1].empty()) {
        values.push_back(arguments[++i]);
        return true;
    }
    bool long_option = name.size() > 2;
    if (long_option && argument.size() > name.size() + 1 && argument.rfind(name + "=", 0) == 0) {
        values.push_back(argument.substr(name.size() + 1));
        return true;
    }
    return false;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!is_option) {
            line.paths.push_back(argument);
            options_ended = true;
            continue;
        }
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::help;
            return line;
        } else if (argument == "--version") {
            line.action = CommandLine::Action::version;
            return line;
        } else if (argument == "--drive" && i + 1 < arguments.size() &&
                   add_mount(arguments[i + 1], line.mounts)) {
            ++i;
        } else if (argument.rfind("--drive=", 0) == 0 &&
                   add_mount(argument.substr(8), line.mounts)) {
        } else if (argument == "--dry-run" || argument == "-n") {
            line.dry_run = true;
        } else if (argument == "--quiet" || argument == "-q") {
            line.quiet = true;
        } else if (take_value(arguments, i, "--dosbox-conf", line.dosbox_configs) ||
                   take_value(arguments, i, "--backup", line.backup_dirs) ||
                   take_value(arguments, i, "--restore", line.restore_dirs) ||
                   take_value(arguments, i, "-C", line.directories) ||
                   take_value(arguments, i, "--directory", line.directories)) {
        } else {
            line.bad_option = argument;
            line.action = CommandLine::Action::usage_error;
            return line;
        }
    }
    if (!line.restore_dirs.empty()) {
        line.action =
            line.paths.empty() ? CommandLine::Action::restore : CommandLine::Action::usage_error;
        return line;
    }
    line.action =
        line.paths.size() == 1 ? CommandLine::Action::run : CommandLine::Action::usage_error;
    return line;
}

namespace {

namespace fs = std::filesystem;

bool read_dosbox_configs(const CommandLine& line, const fs::path& start_directory,
                         platform::Console& console, vfs::HostFileSystem::Mounts& mounts) {
    DosboxHost host{platform::native::home_directory(), start_directory, [](const fs::path& path) {
                        std::error_code error;
                        return fs::is_directory(path, error);
                    }};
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
    std::map<char, DriveOutcome> drives;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        DosboxConfig config = parse_dosbox_config(texts[i], line.dosbox_configs[i], host);
        for (const std::string& message : config.messages) {
            console.warn(message);
        }
        merge_dosbox_config(drives, config);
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
    fs::path directory = before / platform::native::path_from_utf8(value);
    if (has_drive_letter(value)) {
        vfs::HostFileSystem file_system(before, mounts);
        std::optional<fs::path> resolved = file_system.resolve(value);
        if (!resolved) {
            char letter = value[0];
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
    if (!fs::is_directory(directory, error)) {
        console.warn("cannot run in " + value + ": " + platform::native::utf8_of(directory) +
                     " is not a directory");
        return std::nullopt;
    }
    return directory;
}

}  // namespace

std::optional<RunPlace> place_of_run(const CommandLine& line, const fs::path& start_directory,
                                     platform::Console& console) {
    RunPlace place;
    if (!read_dosbox_configs(line, start_directory, console, place.mounts)) {
        return std::nullopt;
    }
    for (const auto& [letter, directory] : line.mounts) {
        place.mounts[letter] = start_directory / directory;
    }
    place.current_directory = start_directory;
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

}  // namespace kvtocvl
