// kvtocvl-dump: shows the mailer's and the board's files record by record, or
// compares two of them. The work is done by the dump library.

#include <iostream>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "platform/native_file.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments = kvtocvl::platform::native::program_arguments(argc, argv);
    return kvtocvl::dump::dump_main(arguments, std::cout, std::cerr);
}
