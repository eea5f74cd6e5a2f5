// The run's allocation function: zero-filled blocks, a live count and a
// chosen failing call.
// Core layer: uses core, formats and platform.
#include "core/memory.h"

#include <cstdlib>

namespace kvtocvl {

void* Memory::allocate(std::size_t bytes) noexcept {
    ++calls_;
    if (fail_at_ != 0 && calls_ == fail_at_) {
        fail_at_ = 0;
        ++refusals_;
        return nullptr;
    }
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        ++refusals_;
        return nullptr;
    }
    ++live_;
    return block;
}

bool Memory::admit() noexcept {
    ++calls_;
    if (fail_at_ != 0 && calls_ == fail_at_) {
        fail_at_ = 0;
        ++refusals_;
        return false;
    }
    ++live_;
    return true;
}

void Memory::release(void* block) noexcept {
    if (block != nullptr) {
        --live_;
        std::free(block);
    }
}

}  // namespace kvtocvl
