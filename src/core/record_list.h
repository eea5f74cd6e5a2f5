// RecordList: an output table's records in the order they were added,
// nodes taken zero-filled from the run's Memory.
// Core layer: uses core, formats and platform.
#pragma once

#include <list>
#include <new>

#include "core/memory.h"

namespace kvtocvl {

// A list of output records in the order they were added; nodes are
// zero-filled and come from the run's Memory.
template <typename T>
class RecordList {
  public:
    using Nodes = std::list<T, MemoryAllocator<T>>;
    using iterator = typename Nodes::iterator;
    using const_iterator = typename Nodes::const_iterator;

    explicit RecordList(Memory& memory) : nodes_(MemoryAllocator<T>(&memory)) {}

    // A new zero-filled node at the tail; nullptr when it cannot be allocated.
    T* append() {
        try {
            return &nodes_.emplace_back();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // Frees every node, from the first; the list is empty afterwards.
    void release() {
        while (!nodes_.empty()) {
            nodes_.pop_front();
        }
    }

    bool empty() const { return nodes_.empty(); }
    std::size_t size() const { return nodes_.size(); }
    iterator begin() { return nodes_.begin(); }
    iterator end() { return nodes_.end(); }
    const_iterator begin() const { return nodes_.begin(); }
    const_iterator end() const { return nodes_.end(); }
    T& front() { return nodes_.front(); }
    T& back() { return nodes_.back(); }

    // For lists kept in an order of their own (the area list).
    Nodes& nodes() { return nodes_; }
    const Nodes& nodes() const { return nodes_; }

  private:
    Nodes nodes_;
};

}  // namespace kvtocvl
