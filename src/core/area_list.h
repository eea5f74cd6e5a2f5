// The area list: the echo areas as area2 nodes, from their intake to the
// passthru table, in one block of memory in list order.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // The nodes in list order, for a step that puts them in another order
    // as a whole (the re-sort).
    std::vector<area2>& nodes();
    const std::vector<area2>& nodes() const;

    // Puts the nodes in a new order, in place: the node at place
    // `source[p]` goes to place p, for every p (`source` holds each place
    // once, and is used up).
    void reorder(std::vector<std::uint32_t>& source);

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
};

}  // namespace kvtocvl
