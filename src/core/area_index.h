// AreaIndex, which finds a node of the area list by its mailer area
// number.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/area_list.h"

namespace kvtocvl {

// Finds the first node of the area list, in its current order, that carries
// a mailer area number. Built once, in one pass; valid while the list is
// neither added to nor reordered.
// Area numbers are 16 bits: a table as long as the greatest of them finds a
// node without a hash or an allocation per node.
class AreaIndex {
  public:
    explicit AreaIndex(const AreaList& areas) {
        for (const area2& node : areas) {
            if (node.KV_Area >= first_.size()) {
                first_.resize(node.KV_Area + std::size_t{1}, nullptr);  // its room doubles
            }
            const area2*& first = first_[node.KV_Area];
            if (first == nullptr) {
                first = &node;
            }
        }
    }

    const area2* find(std::uint32_t kv_area) const {
        return kv_area < first_.size() ? first_[kv_area] : nullptr;
    }

  private:
    std::vector<const area2*> first_;
};

}  // namespace kvtocvl
