/*
 * Turns the converter's arguments into a CommandLine and holds its usage and help texts. One pass
 * from left to right stores drive mappings and paths as they come. Help, version or an argument
 * that is no valid option ends the pass at once, so the first of these decides the action. If the
 * pass reaches the end, the number of paths decides between a run and a usage error.
 */
#include "driver/command_line.h"

#include <optional>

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
    "  -h, --help      show this text and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of options\n"
    "\n"
    "Exit status:\n"
    "  0  every table was converted\n"
    "  1  a usage error or a failed conversion\n"
    "  2  KTRANS.DAT is empty\n"
    "\n"
    "Example: kvtocvl --drive C:=/srv/bbs 'C:\\KAVRIN'\n"
    "See kvtocvl(1) for the whole description.\n";

namespace {

// "X:=DIR" with a drive letter and a non-empty directory.
bool add_mount(const std::string& value, platform::HostFileSystem::Mounts& mounts) {
    // The size test comes first, so the two index tests stay in range. "C:=" has three characters
    // and is refused; "C:=/" has the shortest length accepted.
    if (value.size() < 4 || value[1] != ':' || value[2] != '=') {
        return false;
    }
    char letter = value[0];
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    // "c:=/srv/bbs" stores "/srv/bbs" under 'C'; a later mapping of the same letter replaces it.
    mounts[letter] = value.substr(3);
    return true;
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
            // After the first path nothing is an option: `C:\KAVRIN --help` counts as two paths
            // and ends as a usage error.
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
        } else {
            // "--drive" with a missing or malformed value also lands here, since its test above
            // includes add_mount().
            line.bad_option = argument;
            line.action = CommandLine::Action::usage_error;
            return line;
        }
    }
    line.action =
        line.paths.size() == 1 ? CommandLine::Action::run : CommandLine::Action::usage_error;
    return line;
}

}  // namespace kvtocvl
