#pragma once

#include <string>
#include <vector>

#include "platform/host_file_system.h"

namespace kvtocvl {

struct CommandLine {
    enum class Action { run, help, version, usage_error };
    Action action = Action::usage_error;
    platform::HostFileSystem::Mounts mounts;
    std::vector<std::string> paths;
    std::string bad_option;  // the unknown or malformed option, if any
};

// `kvtocvl [options] <Kavrin directory path>`: options are the arguments
// before the first path that begin with '-' (but are not "-" alone); "--"
// ends them. A run needs exactly one path.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// kUsage is printed for a wrong command line, exactly as the DOS tool did;
// kHelp is the text of --help.
extern const char* const kUsage;
extern const char* const kHelp;

}  // namespace kvtocvl
