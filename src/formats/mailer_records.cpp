// The mailer's link records: which echo areas a link carries, from
// its area bitmap.
// Formats layer: uses formats and platform.
#include "formats/mailer_records.h"

#include <cstdint>
#include <cstring>

namespace kvtocvl {

bool is_connected(const KAVRIN_USER& link, unsigned area) {
    if (area >= kMailerAreaCount) {
        return false;
    }
    return (link.selected_conferences[area / 8] & (1u << (area % 8))) != 0;
}

// Most of a link's bitmap is zero: eight bytes are tested at once.
std::vector<unsigned> selected_areas(const KAVRIN_USER& link) {
    std::vector<unsigned> areas;
    constexpr unsigned kWord = sizeof(std::uint64_t);
    for (unsigned byte = 0; byte < sizeof link.selected_conferences; ++byte) {
        if (byte % kWord == 0 && byte + kWord <= sizeof link.selected_conferences) {
            std::uint64_t word = 0;
            std::memcpy(&word, link.selected_conferences + byte, kWord);
            if (word == 0) {
                byte += kWord - 1;
                continue;
            }
        }
        unsigned bits = link.selected_conferences[byte];
        for (unsigned bit = 0; bits != 0 && bit < 8; ++bit) {
            if ((bits & (1u << bit)) != 0) {
                areas.push_back(byte * 8 + bit);
            }
        }
    }
    return areas;
}

}  // namespace kvtocvl
