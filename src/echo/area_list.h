// The area list: mailer areas to area2 nodes kept in tag order
// (storeit2), and the re-sort by conference (resort).
// Echo layer: uses echo, core, formats and platform.
#pragma once

#include <cstdint>

#include "core/run_context.h"
#include "formats/mailer_records.h"

namespace kvtocvl {

// Stores the area read into the list's new node in tag order: an area
// whose tag is already stored is dropped, a passthru area goes to the tail,
// a conference area goes in front of the first node (passthru nodes
// included) whose tag is greater. Tags compare byte by byte as unsigned
// values.
inline void storeit2(AreaList& list) {
    list.store_in_tag_order();
}

// Fills `node`, the list's new node (AreaList::new_node), from the mailer's
// area record, lists it and hands it to storeit2. `netmail` non-zero allows
// attaches. Returns 0: it cannot fail, the node is already allocated.
int read_echo_1522(RunContext& ctx, const KAVRIN_AREA& record, area2& node, std::uint16_t netmail);

// Numbers every node by its position (from 1), then orders the list by
// conference number, keeping the order of equal numbers (passthru areas
// last): the order goes to list.by_conference(), the nodes stay in tag order.
void resort(AreaList& list);

inline bool is_passthru(const area2& node) {
    return node.area.CVL_Conference == kPassthruConference;
}

}  // namespace kvtocvl
