#pragma once

#include <cstdint>
#include <unordered_map>

#include "driver/run_context.h"

namespace kvtocvl {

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
