// Fuzz target: the command line's parser; the input is the arguments, each
// ended by a NUL byte. Checks that a run has exactly one path and a restore
// a folder, and that a usage error, and only one, says why in one line.
// Fuzz targets: may use every layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fuzz/invariant.h"
#include "platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvtocvl;
    std::vector<std::string> arguments;
    std::string argument;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += static_cast<char>(data[i]);
        }
    }
    if (!argument.empty()) {
        arguments.push_back(argument);
    }
    for (bool slash_question_is_help : {false, true}) {
        CommandLine line = parse_command_line(arguments, slash_question_is_help);
        using Action = CommandLine::Action;
        if (line.action == Action::run) {
            fuzzing::require(line.paths.size() == 1, "a run has exactly one path");
        }
        if (line.action == Action::restore) {
            fuzzing::require(!line.restore_dirs.empty(), "a restore has a folder");
        }
        fuzzing::require((line.action == Action::usage_error) == !line.error.empty(),
                         "a usage error, and only one, says why");
        platform::Console console;
        console.warn(line.error);
        fuzzing::require(console.errors().find('\n') + 1 == console.errors().size(),
                         "the reason is told in one line");
        for (const auto& [letter, directory] : line.mounts) {
            fuzzing::require(letter >= 'A' && letter <= 'Z', "a mounted drive is a letter A to Z");
        }
    }
    return 0;
}
