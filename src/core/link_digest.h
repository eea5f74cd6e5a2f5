// LinkDigest: what the steps after the first whole pass over KECHOASN.DAT
// need of each link (its address, which passthru areas it carries, and for
// the link users its passwords and areas), kept from that pass so that they
// need not read the file again.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/area_list.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"

namespace kvtocvl {

// An address as one number: zone, net, node and point, 16 bits each, so
// that two addresses are equal exactly when their keys are.
constexpr std::uint64_t address_key(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                                    std::uint16_t point) {
    return std::uint64_t{zone} << 48 | std::uint64_t{net} << 32 | std::uint64_t{node} << 16 | point;
}
inline std::uint64_t address_key(const FIDOADR& address) {
    return address_key(address.zone, address.net, address.node, address.point);
}
inline std::uint64_t address_key(const KAVRIN_USER& link) {
    return address_key(link.zone, link.net, link.node, link.point);
}
FIDOADR address_of_key(std::uint64_t key);

// The mailer area numbers of the areas in the list (those below 10000, the
// only ones a link can carry).
AreaMask listed_areas(const AreaList& areas);

// A link's three passwords, as its record holds them.
struct LinkPasswords {
    u8 SessionPwdLen;
    char SessionPwd[8];
    u8 AreaFixPwdLen;
    char AreaFixPwd[8];
    u8 PacketPwdLen;
    char PacketPwd[8];
};
LinkPasswords passwords_of(const KAVRIN_USER& link);

// The links of KECHOASN.DAT as one pass read them, in file order.
struct LinkDigest {
    std::uint64_t records = 0;             // the file's whole link records then
    std::vector<std::uint64_t> addresses;  // by link (address_key)

    // The mailer area numbers of the passthru areas then (those below 10000,
    // the only ones a link can carry), ascending, each once; and by link, one
    // byte per number: 1 when the link carries that area. Without marks
    // (they would have taken too much memory) the passthru table reads the
    // links itself.
    std::vector<std::uint16_t> passthru_numbers;
    std::vector<std::uint8_t> passthru_marks;
    bool has_passthru_marks = false;

    // The place of a passthru area's mailer number among passthru_numbers;
    // nullopt when it has none (10000 and up, or not a passthru number then).
    std::optional<std::size_t> passthru_column(std::uint32_t kv_area) const;
    const std::uint8_t* marks_of(std::size_t link) const {
        return passthru_marks.data() + link * passthru_numbers.size();
    }

    // What the link users need of each link: its passwords, and the areas it
    // carries that are in the area list, ascending (link i's from
    // areas_from[i] to areas_from[i + 1]). Without details (they would have
    // taken too much memory) the link users read each one's record again.
    std::vector<LinkPasswords> passwords;
    std::vector<std::uint32_t> areas_from;
    std::vector<std::uint16_t> areas;
    bool has_details = false;

    std::span<const std::uint16_t> areas_of(std::size_t link) const {
        return std::span(areas).subspan(areas_from[link], areas_from[link + 1] - areas_from[link]);
    }
};

// The most links a digest holds (8 bytes each), and the most passthru marks:
// a larger links file is read again by each step that needs it.
inline constexpr std::uint64_t kMostLinksDigested = std::uint64_t{1} << 21;
inline constexpr std::uint64_t kMostPassthruMarks = std::uint64_t{4} << 20;
// The most bytes the link users' details take (vectors that grow may take
// half as much again for a moment); a links file whose details would take
// more is read again by the link users.
inline constexpr std::uint64_t kMostLinkDetailBytes = std::uint64_t{8} << 20;

// Makes a digest from the link records of one whole pass, handed in file
// order.
class LinkDigestBuilder {
  public:
    // For a links file of `records` records, with the passthru areas of
    // `areas`. Holds nothing when the file has more than `most_links`, and
    // no details when they would take more than `most_detail_bytes`.
    LinkDigestBuilder(const AreaList& areas, std::uint64_t records,
                      std::uint64_t most_links = kMostLinksDigested,
                      std::uint64_t most_detail_bytes = kMostLinkDetailBytes);

    // Whether the digest is being made (not when it would be too large or
    // memory ran out).
    bool keeping() const { return digest_.has_value(); }

    void add(const KAVRIN_USER& link);

    // The digest once every record was added; nullopt when it is not kept
    // or the records added are not the file's.
    std::optional<LinkDigest> finish();

  private:
    void start_details(const AreaList& areas, std::uint64_t most_detail_bytes);
    void add_details(const KAVRIN_USER& link);
    void drop_details();

    std::optional<LinkDigest> digest_;
    AreaMask listed_;                     // the areas the details keep
    std::size_t most_areas_ = 0;          // the most area numbers they keep
    std::vector<std::uint16_t> carried_;  // the areas of the link being added
};

}  // namespace kvtocvl
