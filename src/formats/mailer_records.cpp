// The mailer's link records: which echo areas a link carries, from
// its area bitmap.
// Formats layer: uses formats and platform.
#include "formats/mailer_records.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kvtocvl {

bool is_connected(const KAVRIN_USER& link, unsigned area) {
    if (area >= kMailerAreaCount) {
        return false;
    }
    return (link.selected_conferences[area / 8] & (1u << (area % 8))) != 0;
}

namespace {

// Whether the four words of the bitmap from `byte` on are all zero.
bool block_is_zero(const KAVRIN_USER& link, unsigned byte) {
    std::uint64_t words[4];
    std::memcpy(words, link.selected_conferences + byte, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

}  // namespace

// Most of a link's bitmap is zero: it is tested eight bytes at a time, and a
// word that is not zero is taken with its first byte in the lowest bits, so
// that its set bits count up in area order on any host.
std::vector<unsigned> selected_areas(const KAVRIN_USER& link) {
    std::vector<unsigned> areas;
    constexpr unsigned kWord = sizeof(std::uint64_t);
    constexpr unsigned kBytes = sizeof link.selected_conferences;
    auto take = [&](unsigned byte, std::uint64_t word) {
        for (; word != 0; word &= word - 1) {
            areas.push_back(byte * 8 + static_cast<unsigned>(std::countr_zero(word)));
        }
    };
    constexpr unsigned kBlock = 4 * kWord;
    unsigned byte = 0;
    for (; byte + kWord <= kBytes; byte += kWord) {
        if (byte % kBlock == 0 && byte + kBlock <= kBytes && block_is_zero(link, byte)) {
            byte += kBlock - kWord;
            continue;
        }
        std::uint64_t word = 0;
        std::memcpy(&word, link.selected_conferences + byte, kWord);
        if (word == 0) {
            continue;
        }
        if constexpr (std::endian::native != std::endian::little) {
            word = 0;
            for (unsigned k = 0; k < kWord; ++k) {
                word |= std::uint64_t{link.selected_conferences[byte + k]} << (8 * k);
            }
        }
        take(byte, word);
    }
    for (; byte < kBytes; ++byte) {
        take(byte, link.selected_conferences[byte]);
    }
    return areas;
}

}  // namespace kvtocvl
