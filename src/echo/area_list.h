// The area list: mailer areas to area2 nodes kept in tag order
// (storeit2), and the re-sort by conference (resort).
// Echo layer: uses echo, users (the link users), core, formats and platform.
#pragma once

#include <cstdint>
#include <map>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/run_context.h"
#include "formats/mailer_records.h"

namespace kvtocvl {

using AreaNodes = RecordList<area2>::Nodes;

// Keeps the area list in tag order as areas arrive: an area whose tag is
// already stored is dropped, a passthru area goes to the tail, a conference
// area goes in front of the first node (passthru nodes included) whose tag is
// greater. Tags compare byte by byte as unsigned values.
//
// The first node whose tag is greater than t is always a left-to-right
// maximum of the list (greater than every tag before it), so the maxima,
// ordered by tag, find the place of an insert without a walk of the list.
// A conference area becomes a maximum when it goes in and stays one, so
// the maxima hold every stored tag but those of passthru areas that were
// not the greatest when they came; those few are kept in a set of their
// own. A tag greater than every maximum is new without a look-up, which is
// every area of a list that arrives in tag order.
class AreaListBuilder {
  public:
    explicit AreaListBuilder(RecordList<area2>& list);

    // A zero-filled node from the run's memory, alone in `holder` until
    // storeit2 links it in; false when it cannot be allocated.
    bool allocate_node(AreaNodes& holder) const;
    AreaNodes empty_holder() const { return AreaNodes(list_.get_allocator()); }

    // Links the node held by `holder` into the list, or discards it when an
    // area of the same tag is already stored.
    void storeit2(AreaNodes& holder);

  private:
    using Maxima = std::pmr::map<std::string_view, AreaNodes::iterator>;

    // Enters a new maximum; `next_greater` is the first maximum after it.
    void note_maximum(Maxima::iterator next_greater, AreaNodes::iterator node,
                      std::string_view tag);

    // Whether `tag` is greater than every maximum, so greater than every tag
    // stored.
    bool exceeds_every_maximum(std::string_view tag) const;

    // Enters the tag of a node at the end of the list: a new maximum when it
    // is the greatest, else one of the other tags.
    void note_at_end(AreaNodes::iterator node, std::string_view tag, bool greatest);

    // Whether `tag`, not greater than every maximum, is already stored;
    // `next_greater` is the first maximum greater than it.
    bool is_stored(Maxima::iterator next_greater, std::string_view tag) const;

    AreaNodes& list_;
    // The maxima and the other tags only grow while the list is built: their
    // nodes are carved from one pool, given back all at once at the end.
    std::pmr::monotonic_buffer_resource pool_;
    // Views of the tags in the stored nodes themselves.
    Maxima maxima_{&pool_};
    std::pmr::unordered_set<std::string_view> other_tags_{&pool_};
};

// Fills the node held by `holder` from the mailer's area record, lists it and
// hands it to storeit2. `netmail` non-zero allows attaches. Returns 0: it
// cannot fail, the node is already allocated.
int read_echo_1522(RunContext& ctx, const KAVRIN_AREA& record, AreaNodes& holder,
                   std::uint16_t netmail, AreaListBuilder& builder);

// Numbers every node by its position (from 1), then orders the list by
// conference number, keeping the order of equal numbers (passthru areas last).
void resort(RecordList<area2>& list);

inline bool is_passthru(const area2& node) {
    return node.area.CVL_Conference == kPassthruConference;
}

}  // namespace kvtocvl
