// The digest of the links file: each link's address and passthru marks from
// one pass.
// Core layer: uses core, formats and platform.
#include "core/link_digest.h"

#include <algorithm>
#include <new>

namespace kvtocvl {

FIDOADR address_of_key(std::uint64_t key) {
    return FIDOADR{static_cast<std::uint16_t>(key >> 48), static_cast<std::uint16_t>(key >> 32),
                   static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key)};
}

std::optional<std::size_t> LinkDigest::passthru_column(std::uint32_t kv_area) const {
    auto found = std::lower_bound(passthru_numbers.begin(), passthru_numbers.end(), kv_area);
    if (found == passthru_numbers.end() || *found != kv_area) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - passthru_numbers.begin());
}

LinkDigestBuilder::LinkDigestBuilder(const AreaList& areas, std::uint64_t records,
                                     std::uint64_t most_links) {
    if (records > most_links) {
        return;
    }
    try {
        LinkDigest& digest = digest_.emplace();
        digest.records = records;
        digest.addresses.reserve(records);
        for (const area2& node : areas) {
            if (node.area.CVL_Conference == kPassthruConference &&
                node.KV_Area < kMailerAreaCount) {
                digest.passthru_numbers.push_back(node.KV_Area);
            }
        }
        std::sort(digest.passthru_numbers.begin(), digest.passthru_numbers.end());
        digest.passthru_numbers.erase(
            std::unique(digest.passthru_numbers.begin(), digest.passthru_numbers.end()),
            digest.passthru_numbers.end());
        digest.has_passthru_marks = records * digest.passthru_numbers.size() <= kMostPassthruMarks;
        if (digest.has_passthru_marks) {
            digest.passthru_marks.reserve(records * digest.passthru_numbers.size());
        }
    } catch (const std::bad_alloc&) {
        digest_.reset();  // the steps read the links themselves
    }
}

void LinkDigestBuilder::add(const KAVRIN_USER& link) {
    if (!digest_) {
        return;
    }
    LinkDigest& digest = *digest_;
    if (digest.addresses.size() == digest.records) {
        digest_.reset();  // more records than the file had: not this file's
        return;
    }
    digest.addresses.push_back(address_key(link));  // reserved: never throws
    if (digest.has_passthru_marks) {
        for (std::uint16_t number : digest.passthru_numbers) {
            digest.passthru_marks.push_back(is_connected(link, number) ? 1 : 0);
        }
    }
}

std::optional<LinkDigest> LinkDigestBuilder::finish() {
    if (digest_ && digest_->addresses.size() != digest_->records) {
        digest_.reset();
    }
    return std::move(digest_);
}

}  // namespace kvtocvl
