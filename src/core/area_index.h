// The area list node area2 and AreaIndex, which finds a node by its
// mailer area number.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/record_list.h"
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

// Finds the first node of the area list, in its current order, that carries
// a mailer area number. Built once; valid while the list is not reordered.
class AreaIndex {
  public:
    explicit AreaIndex(const RecordList<area2>& areas) {
        for (const area2& node : areas) {
            first_.try_emplace(node.KV_Area, &node);
        }
    }

    const area2* find(std::uint32_t kv_area) const {
        auto found = first_.find(kv_area);
        return found == first_.end() ? nullptr : found->second;
    }

  private:
    std::unordered_map<std::uint32_t, const area2*> first_;
};

}  // namespace kvtocvl
