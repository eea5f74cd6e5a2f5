// The mailer's link records: which echo areas a link carries, from
// its area bitmap.
// Formats layer: uses formats and platform.
#include "formats/mailer_records.h"

#include <bit>
#include <cstdint>

namespace kvtocvl {

bool is_connected(const KAVRIN_USER& link, unsigned area) {
    if (area >= kMailerAreaCount) {
        return false;
    }
    return (link.selected_conferences[area / 8] & (1u << (area % 8))) != 0;
}

// Most of a link's bitmap is zero: it is taken eight bytes at a time, the
// first byte in the lowest bits, so that a word's set bits count up in area
// order on any host.
std::vector<unsigned> selected_areas(const KAVRIN_USER& link) {
    std::vector<unsigned> areas;
    constexpr unsigned kWord = sizeof(std::uint64_t);
    constexpr unsigned kBytes = sizeof link.selected_conferences;
    auto take = [&](unsigned byte, std::uint64_t word) {
        for (; word != 0; word &= word - 1) {
            areas.push_back(byte * 8 + static_cast<unsigned>(std::countr_zero(word)));
        }
    };
    unsigned byte = 0;
    for (; byte + kWord <= kBytes; byte += kWord) {
        std::uint64_t word = 0;
        for (unsigned k = 0; k < kWord; ++k) {
            word |= std::uint64_t{link.selected_conferences[byte + k]} << (8 * k);
        }
        take(byte, word);
    }
    for (; byte < kBytes; ++byte) {
        take(byte, link.selected_conferences[byte]);
    }
    return areas;
}

}  // namespace kvtocvl
