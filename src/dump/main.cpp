// kvtocvl-dump: shows the mailer's and the board's files record by record, or
// compares two of them. The work is done by the dump library.

#include <iostream>
#include <string>
#include <vector>

#include "dump/dump.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return kvtocvl::dump::dump_main(arguments, std::cout, std::cerr);
}
