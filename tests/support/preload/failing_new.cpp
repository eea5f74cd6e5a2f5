// Loaded into the program under test with LD_PRELOAD (glibc hosts): fails
// the n-th allocation by operator new made from the start of main on
// (KVTOCVL_FAIL_ALLOCATION=n), and writes how many main made to the file
// KVTOCVL_COUNT_ALLOCATIONS names when main returns. Uses only the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "support/replaced_new.h"

namespace {

using Main = int (*)(int, char**, char**);
using StartMain = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);

Main program_main = nullptr;
bool counting = false;  // from the start of main on: the static objects' allocations are not main's
long allocations = 0;
long failing_allocation = 0;

void write_count() {
    const char* path = std::getenv("KVTOCVL_COUNT_ALLOCATIONS");
    if (path == nullptr) {
        return;
    }
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) {
        return;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", allocations);
    if (::write(file, text, static_cast<std::size_t>(length)) != length) {
        std::fputs("failing_new: cannot write the count\n", stderr);
    }
    ::close(file);
}

int counted_main(int argc, char** argv, char** environment) {
    if (const char* nth = std::getenv("KVTOCVL_FAIL_ALLOCATION")) {
        failing_allocation = std::atol(nth);
    }
    counting = true;
    const int status = program_main(argc, argv, environment);
    counting = false;
    write_count();
    return status;
}

}  // namespace

// glibc's start of a program, which calls main: main is called through
// counted_main instead.
extern "C" int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*loader_fini)(), void* stack_end) {
    auto start = reinterpret_cast<StartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
    if (start == nullptr) {
        std::abort();
    }
    program_main = main;
    return start(counted_main, argc, argv, init, fini, loader_fini, stack_end);
}

bool kvtocvl::testing::allocation_should_fail() noexcept {
    return counting && ++allocations == failing_allocation;
}
