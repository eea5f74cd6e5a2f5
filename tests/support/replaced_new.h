// The global operator new and delete replaced so that a test can make an
// allocation fail: included by exactly one file of a program, which defines
// allocation_should_fail(). Uses only the C and C++ libraries.
#pragma once

#include <cstdlib>
#include <new>

namespace kvtocvl::testing {

// Asked once per allocation by operator new: true makes it fail.
bool allocation_should_fail() noexcept;

}  // namespace kvtocvl::testing

void* operator new(std::size_t size) {
    if (kvtocvl::testing::allocation_should_fail()) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
// The nothrow form too, so that every object a plain delete frees came from
// here (the sanitizers check that allocation and release match).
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
