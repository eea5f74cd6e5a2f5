// make_sample_board DIR: writes the sample board into DIR (drive C:). Uses
// the sample board's parts.

#include <cstdio>
#include <filesystem>

#include "sample_board.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_board DIR\n");
        return 1;
    }
    kvtocvl::sample::write_sample_board(argv[1]);
    return 0;
}
