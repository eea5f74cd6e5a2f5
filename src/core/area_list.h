// The area list: the echo areas as area2 nodes, from their intake to the
// passthru table, in one block of memory in list order.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/memory.h"
#include "formats/board_records.h"

namespace kvtocvl {

// A node of the area list: the board's area record and what the later steps
// need of the mailer's area.
struct area2 {
    AREA_STRUCT_1522 area;
    std::uint16_t KV_Area = 0;  // the mailer's area number
    std::uint16_t index = 0;    // position before the re-sort, from 1
    std::uint32_t LMR = 0;      // the area's high message number
};

// The area list. Its nodes lie in one vector in list order, so that each
// step walks contiguous memory, and they are given back all at once. While
// areas are stored in tag order (store_in_tag_order), the nodes are linked
// instead, in chunks of their own, so that an area goes in front of another
// one without moving the rest; the first walk after that puts them into the
// vector in the order of the links.
//
// Every node counts as an allocation of the run's Memory (Memory::admit), so
// that a run can be made to fail at any node and a node left behind is seen
// as a live block, though no node is a block of its own.
class AreaList {
  public:
    using iterator = std::vector<area2>::iterator;
    using const_iterator = std::vector<area2>::const_iterator;

    explicit AreaList(Memory& memory);
    ~AreaList();
    AreaList(const AreaList&) = delete;
    AreaList& operator=(const AreaList&) = delete;

    // In list order.
    iterator begin() { return nodes().begin(); }
    iterator end() { return nodes().end(); }
    const_iterator begin() const { return nodes().begin(); }
    const_iterator end() const { return nodes().end(); }
    area2& front() { return nodes().front(); }
    area2& back() { return nodes().back(); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // The nodes in list order, for a step that puts them in another order
    // as a whole (the re-sort); the vector may be replaced by one of the
    // same nodes in the new order.
    std::vector<area2>& nodes();
    const std::vector<area2>& nodes() const;

    // A new zero-filled node at the tail; nullptr when it cannot be had.
    area2* append();

    // The node an area is read into before it is stored: zero-filled, not
    // yet in the list, the one such node; nullptr when it cannot be had.
    area2* new_node();

    // Stores the new node in tag order: it is dropped when an area of the
    // same tag is stored; a passthru area goes to the tail; a conference
    // area goes in front of the first node (passthru nodes included) whose
    // tag is greater, or to the tail. Tags compare byte by byte as unsigned
    // values, a tag that is the beginning of a longer one first.
    void store_in_tag_order();

    // Gives back every node; the list is empty afterwards.
    void release();

  private:
    struct Slot {
        area2 node;
        Slot* next;
        Slot* prev;
    };
    static constexpr std::size_t kChunkSlots = 4096;

    // The tags of the linked nodes. The first node whose tag is greater
    // than t is always a left-to-right maximum of the list (greater than
    // every tag before it), so the maxima, ordered by tag, find the place of
    // an insert without a walk. A conference area becomes a maximum when it
    // goes in and stays one; the tags of passthru areas that were not the
    // greatest when they came are kept apart. A tag greater than every
    // maximum is new without a look-up: every area of a list that arrives in
    // tag order. Views of the tags in the slots themselves; the index only
    // grows while the list is linked, from one pool given back at once.
    struct TagIndex {
        TagIndex() = default;
        std::pmr::monotonic_buffer_resource pool;
        std::pmr::map<std::string_view, Slot*> maxima{&pool};
        std::pmr::unordered_set<std::string_view> other_tags{&pool};
    };

    Slot* new_slot();
    void link_at_end(Slot* slot);
    void link_before(Slot* slot, Slot* next);
    void note_at_end(Slot* slot, std::string_view tag, bool greatest);
    bool exceeds_every_maximum(std::string_view tag) const;

    // The vector's nodes into linked slots, in the same order, with their
    // tags learnt; nothing when the nodes are linked already.
    void link_nodes();
    // The linked nodes into the vector, in the order of the links.
    void gather_nodes() const;

    Memory& memory_;
    std::size_t count_ = 0;              // nodes in the list
    mutable std::vector<area2> vector_;  // the nodes, when they are not linked
    mutable bool linked_ = false;        // the nodes are in the slots
    mutable std::vector<std::unique_ptr<Slot[]>> chunks_;
    mutable std::size_t slots_used_ = 0;  // of the last chunk
    mutable Slot* head_ = nullptr;
    mutable Slot* tail_ = nullptr;
    mutable std::unique_ptr<TagIndex> tags_;
    // The new node, read before it is stored (and then copied into a slot).
    std::unique_ptr<area2> pending_;
    bool pending_live_ = false;  // new_node() counted it and it is not stored yet
};

}  // namespace kvtocvl
