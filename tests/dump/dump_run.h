// The dump program run in the tests' own process: its status, standard
// output and standard error, and the JSON lines of its output.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump.h"

namespace kvtocvl::testing {

struct DumpRun {
    int status = 0;
    std::string out;
    std::string err;
    std::vector<nlohmann::json> json_lines() const {
        std::vector<nlohmann::json> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
};

inline DumpRun dump(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    DumpRun result;
    result.status = dump::dump_main(arguments, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace kvtocvl::testing
