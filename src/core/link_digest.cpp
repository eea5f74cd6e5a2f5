// The digest of the links file: each link's address, passthru marks and
// details for the link users from one pass.
// Core layer: uses core, formats and platform.
#include "core/link_digest.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvtocvl {

// Gathers compact per-link tables from one pass over the link records. The builder's constructor
// sets the limits and reserves room from the record count, add() appends a link's row to each
// table still kept, and finish() hands the digest out only when the count matched. Rows are
// matched by link position, so links must be added in file order. Marks or details can be left out
// alone when too large, but running out of memory before the details start drops the whole digest.
FIDOADR address_of_key(std::uint64_t key) {
    return FIDOADR{static_cast<std::uint16_t>(key >> 48), static_cast<std::uint16_t>(key >> 32),
                   static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key)};
}

AreaMask listed_areas(const AreaList& areas) {
    AreaMask mask;
    for (const area2& node : areas) {
        mask.add(node.KV_Area);
    }
    return mask;
}

LinkPasswords passwords_of(const KAVRIN_USER& link) {
    LinkPasswords passwords{};
    passwords.SessionPwdLen = link.SessionPwdLen;
    std::memcpy(passwords.SessionPwd, link.SessionPwd, sizeof passwords.SessionPwd);
    passwords.AreaFixPwdLen = link.AreaFixPwdLen;
    std::memcpy(passwords.AreaFixPwd, link.AreaFixPwd, sizeof passwords.AreaFixPwd);
    passwords.PacketPwdLen = link.PacketPwdLen;
    std::memcpy(passwords.PacketPwd, link.PacketPwd, sizeof passwords.PacketPwd);
    return passwords;
}

// The binary search relies on the constructor having sorted the numbers. With 3, 17 and 40, area
// 17 gives column 1, while 20 stops at 40 and gives nullopt.
std::optional<std::size_t> LinkDigest::passthru_column(std::uint32_t kv_area) const {
    auto found = std::lower_bound(passthru_numbers.begin(), passthru_numbers.end(), kv_area);
    if (found == passthru_numbers.end() || *found != kv_area) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - passthru_numbers.begin());
}

LinkDigestBuilder::LinkDigestBuilder(const AreaList& areas, std::uint64_t records,
                                     std::uint64_t most_links, std::uint64_t most_detail_bytes) {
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
        // unique() removes only neighbouring repeats, so the sort must come first; areas sharing a
        // number share one column.
        digest.passthru_numbers.erase(
            std::unique(digest.passthru_numbers.begin(), digest.passthru_numbers.end()),
            digest.passthru_numbers.end());
        digest.has_passthru_marks = records * digest.passthru_numbers.size() <= kMostPassthruMarks;
        if (digest.has_passthru_marks) {
            digest.passthru_marks.reserve(records * digest.passthru_numbers.size());
        }
    } catch (const std::bad_alloc&) {
        digest_.reset();  // the steps read the links themselves
        return;
    }
    start_details(areas, most_detail_bytes);
}

// The passwords and the start of each link's areas take a fixed room per
// link, reserved here; the areas take what is left of the budget.
void LinkDigestBuilder::start_details(const AreaList& areas, std::uint64_t most_detail_bytes) {
    LinkDigest& digest = *digest_;
    // A link takes 27 bytes of passwords and a 4-byte start, plus one closing 4-byte entry: 1000
    // links take 31,004 bytes.
    const std::uint64_t fixed =
        digest.records * (sizeof(LinkPasswords) + sizeof(std::uint32_t)) + sizeof(std::uint32_t);
    if (fixed > most_detail_bytes) {
        return;
    }
    try {
        listed_ = listed_areas(areas);
        digest.passwords.reserve(digest.records);
        // One entry more than the links, because each link's end is the next one's start: links
        // carrying 2, 0 and 3 areas give 0, 2, 2, 5.
        digest.areas_from.reserve(digest.records + 1);
        digest.areas_from.push_back(0);
        carried_.reserve(kMailerAreaCount);
        most_areas_ = static_cast<std::size_t>((most_detail_bytes - fixed) / sizeof(std::uint16_t));
        digest.has_details = true;
    } catch (const std::bad_alloc&) {
        drop_details();
    }
}

// The areas grow by doubling, but never past the budget's room for them.
void LinkDigestBuilder::add_details(const KAVRIN_USER& link) {
    LinkDigest& digest = *digest_;
    carried_.clear();
    listed_.select(link.selected_conferences, carried_);  // reserved: never throws
    std::vector<std::uint16_t>& kept = digest.areas;
    // This check keeps the kept size within most_areas_, so the subtraction cannot wrap below
    // zero.
    if (carried_.size() > most_areas_ - kept.size()) {
        drop_details();
        return;
    }
    try {
        if (kept.capacity() - kept.size() < carried_.size()) {
            // With capacity 100, size 90 and 30 new areas this asks for 200, or most_areas_ if
            // that is less; the check above ensures the capped room still suffices.
            kept.reserve(std::min(std::max(2 * kept.capacity(), kept.size() + carried_.size()),
                                  most_areas_));
        }
    } catch (const std::bad_alloc&) {
        drop_details();
        return;
    }
    kept.insert(kept.end(), carried_.begin(), carried_.end());
    digest.passwords.push_back(passwords_of(link));                        // reserved
    digest.areas_from.push_back(static_cast<std::uint32_t>(kept.size()));  // reserved
}

// The link users read the records again instead.
void LinkDigestBuilder::drop_details() {
    LinkDigest& digest = *digest_;
    digest.has_details = false;
    // Swapping with an empty vector gives the memory back, which clear() would not; addresses and
    // marks stay usable.
    std::vector<LinkPasswords>().swap(digest.passwords);
    std::vector<std::uint32_t>().swap(digest.areas_from);
    std::vector<std::uint16_t>().swap(digest.areas);
    std::vector<std::uint16_t>().swap(carried_);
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
        // Marks are appended in passthru_numbers order, as marks_of() expects: with 3 numbers,
        // link 2's row starts at byte 6.
        for (std::uint16_t number : digest.passthru_numbers) {
            digest.passthru_marks.push_back(is_connected(link, number) ? 1 : 0);
        }
    }
    if (digest.has_details) {
        add_details(link);
    }
}

std::optional<LinkDigest> LinkDigestBuilder::finish() {
    // Fewer records than announced also void the digest; a file of zero records still yields an
    // empty one.
    if (digest_ && digest_->addresses.size() != digest_->records) {
        digest_.reset();
    }
    return std::move(digest_);
}

}  // namespace kvtocvl
