// The program that writes the sample board (scripts/make-sample).
// Uses the sample builders only.
#include <cstdio>
#include <filesystem>

#include "sample_board.h"

// make_sample_board DIR: writes the sample board into DIR (drive C:).
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_board DIR\n");
        return 1;
    }
    kvtocvl::sample::write_sample_board(argv[1]);
    return 0;
}
