// What every fuzz target does when a property it checks does not hold:
// says which, and aborts, so that libFuzzer keeps the input.
// Fuzz targets: may use every layer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kvtocvl::fuzzing {

inline void require(bool holds, const std::string& what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
        std::abort();
    }
}

// Every line of `text` begins with `prefix`, and the text ends with a line end.
inline bool lines_begin_with(const std::string& text, const std::string& prefix) {
    std::size_t start = 0;
    while (start < text.size()) {
        if (text.compare(start, prefix.size(), prefix) != 0) {
            return false;
        }
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace kvtocvl::fuzzing
