// RecordList: an output table's records in the order they were added, in
// one block; each record counts as an allocation of the run's Memory.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "core/memory.h"

namespace kvtocvl {

// A list of output records in the order they were added. The records lie
// back to back in one vector, as the table file holds them, and are given
// back all at once. Each record counts as an allocation of the run's Memory
// (Memory::admit), so that a run can be made to fail at any record and a
// record left behind is seen as a live block.
template <typename T>
class RecordList {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    explicit RecordList(Memory& memory) : memory_(memory) {}
    ~RecordList() { release(); }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // A new zero-filled record at the tail; nullptr when it cannot be had.
    // It stays where it is until the next record is appended.
    T* append() {
        if (!memory_.admit()) {
            return nullptr;
        }
        try {
            T& record = records_.emplace_back();
            std::memset(static_cast<void*>(&record), 0, sizeof record);
            return &record;
        } catch (const std::bad_alloc&) {
            memory_.give_back(1);
            return nullptr;
        }
    }

    // Gives back every record; the list is empty afterwards.
    void release() {
        memory_.give_back(records_.size());
        std::vector<T>().swap(records_);
    }

    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }
    iterator begin() { return records_.begin(); }
    iterator end() { return records_.end(); }
    const_iterator begin() const { return records_.begin(); }
    const_iterator end() const { return records_.end(); }
    T& front() { return records_.front(); }
    T& back() { return records_.back(); }
    // The records back to back, in order.
    const T* data() const { return records_.data(); }

  private:
    Memory& memory_;
    std::vector<T> records_;
};

}  // namespace kvtocvl
