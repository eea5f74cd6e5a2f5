// The area list: the echo areas as area2 nodes, from their intake to the
// passthru table, in one block of memory in list order.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <set>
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
// areas are stored in tag order (store_in_tag_order), the vector holds them
// in the order they came and a link per node gives their order, so that an
// area goes in front of another one without moving the rest; the first walk
// after that moves them into the order of the links, in place.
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
    using Index = std::uint32_t;  // of a node in the vector
    static constexpr Index kNone = ~Index{0};

    // Orders nodes by their tags, and finds a node by a tag.
    struct TagLess {
        using is_transparent = void;
        const std::vector<area2>* nodes;
        bool operator()(Index a, Index b) const;
        bool operator()(std::string_view a, Index b) const;
        bool operator()(Index a, std::string_view b) const;
    };
    struct TagHash {
        const std::vector<area2>* nodes;
        std::size_t operator()(Index node) const;
    };
    struct TagEqual {
        const std::vector<area2>* nodes;
        bool operator()(Index a, Index b) const;
    };

    // The tags of the linked nodes. The first node whose tag is greater
    // than t is always a left-to-right maximum of the list (greater than
    // every tag before it), so the maxima, ordered by tag, find the place of
    // an insert without a walk. A conference area becomes a maximum when it
    // goes in and stays one; the tags of passthru areas that were not the
    // greatest when they came are kept apart. A tag greater than every
    // maximum is new without a look-up: every area of a list that arrives in
    // tag order. The index only grows while the list is linked, from one
    // pool given back at once, its sets never taken apart node by node.
    struct TagIndex {
        explicit TagIndex(const std::vector<area2>& nodes);
        std::pmr::monotonic_buffer_resource pool;
        std::pmr::set<Index, TagLess>& maxima;
        std::pmr::unordered_set<Index, TagHash, TagEqual>& other_tags;
    };

    // The links of the nodes in tag order, by their places in the vector.
    struct Links {
        std::vector<Index> next;
        std::vector<Index> prev;
        Index head = kNone;
        Index tail = kNone;
    };

    void link_at_end(Index node);
    void link_before(Index node, Index next);
    void note_at_end(Index node, bool greatest);
    bool exceeds_every_maximum(std::string_view tag) const;
    std::string_view tag(Index node) const;

    // Starts linking the nodes, in the order they stand, with their tags
    // learnt; nothing when they are linked already.
    void link_nodes();
    // Moves the linked nodes into the order of the links, in place; a new
    // node not stored by then is given back.
    void gather_nodes() const;
    void drop_pending() const;
    static void put_in_order(std::vector<area2>& nodes, std::vector<Index>& source);

    Memory& memory_;
    std::size_t count_ = 0;              // nodes in the list
    mutable std::vector<area2> vector_;  // the nodes, and the new one behind them
    mutable bool linked_ = false;        // links_ gives the order
    mutable Links links_;
    mutable std::unique_ptr<TagIndex> tags_;
    // new_node() counted it, and it stands behind the list's nodes, not yet
    // stored.
    mutable bool pending_live_ = false;
};

}  // namespace kvtocvl
