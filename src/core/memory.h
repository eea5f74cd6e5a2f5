// Memory, the one allocation function (zero-filled blocks that tests can
// make fail), owned blocks and an allocator for standard containers.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace kvtocvl {

// The one allocation function: every list node, work buffer and record the
// converters allocate comes from here, zero-filled. Tests make the n-th
// allocation fail to reach every allocation-failure path.
class Memory {
  public:
    Memory() = default;
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // A zero-filled block, or nullptr when it cannot be had.
    void* allocate(std::size_t bytes) noexcept;
    void release(void* block) noexcept;

    // For a container that keeps its elements in storage of its own (the
    // area list): counts the allocation of one element as allocate() does,
    // failing at the chosen call, and holds it as a live block until it is
    // given back, though it takes no block.
    bool admit() noexcept;
    void give_back(std::size_t elements) noexcept { live_ -= elements; }

    // The nth allocation from now on fails (1: the next one); 0 cancels.
    void fail_at(std::size_t nth) { fail_at_ = nth == 0 ? 0 : calls_ + nth; }
    std::size_t calls() const { return calls_; }
    std::size_t live_blocks() const { return live_; }
    // How many allocations were refused so far, the chosen failing call
    // included.
    std::size_t refusals() const { return refusals_; }

  private:
    std::size_t calls_ = 0;
    std::size_t fail_at_ = 0;
    std::size_t live_ = 0;
    std::size_t refusals_ = 0;
};

struct Release {
    Memory* memory = nullptr;
    void operator()(void* block) const noexcept { memory->release(block); }
};

template <typename T>
using Owned = std::unique_ptr<T, Release>;

// A zero-filled record (an implicit-lifetime type) from `memory`; empty when
// the allocation fails.
template <typename T>
Owned<T> allocate_zeroed(Memory& memory) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    return Owned<T>(static_cast<T*>(memory.allocate(sizeof(T))), Release{&memory});
}

// Lets standard containers take their nodes from a Memory.
template <typename T>
struct MemoryAllocator {
    using value_type = T;

    explicit MemoryAllocator(Memory* source) : memory(source) {}
    template <typename U>
    MemoryAllocator(const MemoryAllocator<U>& other) : memory(other.memory) {}  // NOLINT

    T* allocate(std::size_t count) {
        void* block = memory->allocate(count * sizeof(T));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { memory->release(block); }

    template <typename U>
    bool operator==(const MemoryAllocator<U>& other) const {
        return memory == other.memory;
    }

    Memory* memory;
};

}  // namespace kvtocvl
