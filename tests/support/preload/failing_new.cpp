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

void* operator new(std::size_t size) {
    if (counting && ++allocations == failing_allocation) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// GCC takes the replaced functions' malloc and free for a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
