// The area list: the echo areas as area2 nodes, from their intake to the
// passthru table, in one block of memory in list order.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/memory.h"
#include "formats/board_records.h"

namespace kvtocvl {

// A node of the area list: the board's area record and what the later steps
// need of the mailer's area.
struct area2 {
    AREA_STRUCT_1522 area;
    std::uint16_t KV_Area = 0;  // the mailer's area number
    std::uint32_t LMR = 0;      // the area's high message number
};

// The area list. Its nodes lie in one vector in list order, so that each
// step walks contiguous memory, and they are given back all at once. Areas
// stored in tag order (store_in_tag_order) are appended as they come; the
// first walk after that puts them in their places with one pass and a sort
// of the few that came out of order, and moves the nodes there in place.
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
    std::size_t size() const { return nodes().size(); }
    bool empty() const { return nodes().empty(); }

    // The nodes in list order, as one block.
    std::vector<area2>& nodes();
    const std::vector<area2>& nodes() const;

    // The list by conference number, as the re-sort gave it: each node as
    // its conference and its place in the list (from 1), which is what
    // AREAS.IDX holds. The nodes stay where they are: the steps after the
    // re-sort need no more of them than that, and the passthru areas, which
    // stand at the end of this order in list order. Empty until the re-sort
    // and once the list is added to.
    const std::vector<AREA_INDEX_ENTRY>& by_conference() const { return by_conference_; }
    void set_by_conference(std::vector<AREA_INDEX_ENTRY> order) {
        by_conference_ = std::move(order);
    }

    // Room for `nodes` nodes in all, so that the vector is not moved while
    // it fills; only a hint.
    void reserve(std::size_t nodes);

    // A new zero-filled node at the tail; nullptr when it cannot be had.
    area2* append();

    // The node an area is read into before it is stored: zero-filled, not
    // yet in the list, the one such node; nullptr when it cannot be had. It
    // stays where it is until the next node is made.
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
    // Puts the stored nodes in their places among the list's, in place; a
    // new node not stored by then is given back.
    void place_stored() const;
    void drop_pending() const;

    Memory& memory_;
    // The list's nodes, then the stored ones in the order they came, then
    // the new one.
    mutable std::vector<area2> vector_;
    mutable std::size_t count_ = 0;   // nodes in list order, at the front
    mutable std::size_t stored_ = 0;  // stored nodes behind them, not yet in their places
    // new_node() counted it, and it stands behind the others, not yet stored.
    mutable bool pending_live_ = false;
    std::vector<AREA_INDEX_ENTRY> by_conference_;
};

}  // namespace kvtocvl
