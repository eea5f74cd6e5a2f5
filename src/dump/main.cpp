// kvtocvl-dump: shows the mailer's and the board's files record by record, or
// compares two of them. The work is done by the dump library; no exception
// leaves here.

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "platform/native_file.h"

int main(int argc, char** argv) {
    try {
        std::ios::sync_with_stdio(false);  // only the streams write: their own buffers suffice
        std::vector<std::string> arguments =
            kvtocvl::platform::native::program_arguments(argc, argv);
        return kvtocvl::dump::dump_main(arguments, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::fputs("kvtocvl-dump: out of memory\n", stderr);
    } catch (...) {
        std::fputs("kvtocvl-dump: the arguments cannot be read\n", stderr);
    }
    return 1;
}
