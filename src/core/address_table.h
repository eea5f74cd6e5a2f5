// AddressTable: FidoNet addresses (as address keys) with a number each, in
// one block, for the look-ups made once or more per link.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kvtocvl {

// Address keys, each with a number, found without a node per key: open
// addressing in a table kept at most half full, so that a look-up is a
// probe or two in one block rather than a walk through scattered nodes.
class AddressTable {
  public:
    // Room for `expected` keys before the table grows.
    explicit AddressTable(std::size_t expected = 0) { reserve(expected); }

    // The number of `key`, after giving it `number` if it had none; and
    // whether the key was new.
    std::pair<std::uint32_t, bool> try_emplace(std::uint64_t key, std::uint32_t number) {
        if (2 * (count_ + 1) > entries_.size()) {
            reserve(count_ + 1);
        }
        Entry& entry = entries_[place_of(key)];
        if (entry.used) {
            return {entry.number, false};
        }
        entry = Entry{key, number, true};
        ++count_;
        return {number, true};
    }
    void insert(std::uint64_t key) { (void)try_emplace(key, 0); }

    // The number of `key`, nullptr when it has none.
    const std::uint32_t* find(std::uint64_t key) const {
        if (entries_.empty()) {
            return nullptr;
        }
        const Entry& entry = entries_[place_of(key)];
        return entry.used ? &entry.number : nullptr;
    }
    bool contains(std::uint64_t key) const { return find(key) != nullptr; }

    // Asks for the first place `key` is looked for to be brought into the
    // caches: for a table larger than them, looked up in a known order.
    void prefetch(std::uint64_t key) const {
        if (!entries_.empty()) {
            __builtin_prefetch(entries_.data() + (static_cast<std::size_t>(mixed(key)) & mask_));
        }
    }
    std::size_t size() const { return count_; }

    // Room for `keys` keys without growing.
    void reserve(std::size_t keys) {
        std::size_t capacity = 16;
        while (capacity < 2 * keys) {
            capacity *= 2;
        }
        if (capacity <= entries_.size()) {
            return;
        }
        std::vector<Entry> old = std::exchange(entries_, std::vector<Entry>(capacity));
        mask_ = capacity - 1;
        for (const Entry& entry : old) {
            if (entry.used) {
                entries_[place_of(entry.key)] = entry;
            }
        }
    }

  private:
    struct Entry {
        std::uint64_t key = 0;
        std::uint32_t number = 0;
        bool used = false;
    };

    // The entry of `key`, or the free one where it would go.
    std::size_t place_of(std::uint64_t key) const {
        std::size_t place = static_cast<std::size_t>(mixed(key)) & mask_;
        while (entries_[place].used && entries_[place].key != key) {
            place = (place + 1) & mask_;
        }
        return place;
    }

    // The key's bits spread over the whole word: addresses that differ only
    // in their node or point fall in different places.
    static std::uint64_t mixed(std::uint64_t key) {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ULL;
        key ^= key >> 33;
        return key;
    }

    std::vector<Entry> entries_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

}  // namespace kvtocvl
