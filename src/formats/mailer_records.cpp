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

constexpr unsigned kWord = sizeof(std::uint64_t);
constexpr unsigned kBlockWords = 8;

// The bitmap's word at `byte`, its first byte in the lowest bits on any host.
std::uint64_t word_at(const AreaBitmap& bitmap, unsigned byte) {
    std::uint64_t word = 0;
    std::memcpy(&word, bitmap + byte, kWord);
    if constexpr (std::endian::native != std::endian::little) {
        word = 0;
        for (unsigned k = 0; k < kWord; ++k) {
            word |= std::uint64_t{bitmap[byte + k]} << (8 * k);
        }
    }
    return word;
}

void take_bits(unsigned byte, std::uint64_t word, std::vector<unsigned>& areas) {
    for (; word != 0; word &= word - 1) {
        areas.push_back(byte * 8 + static_cast<unsigned>(std::countr_zero(word)));
    }
}

}  // namespace

// Most of a link's bitmap is zero: it is tested a block of eight words at a
// time, and only the words of a block that is not zero are looked at; the
// set bits of a word count up in area order.
void selected_areas(const KAVRIN_USER& link, std::vector<unsigned>& areas) {
    selected_areas(link.selected_conferences, areas);
}

void selected_areas(const AreaBitmap& bitmap, std::vector<unsigned>& areas) {
    areas.clear();
    constexpr unsigned kBytes = sizeof bitmap;
    constexpr unsigned kBlock = kBlockWords * kWord;
    unsigned byte = 0;
    for (; byte + kBlock <= kBytes; byte += kBlock) {
        std::uint64_t words[kBlockWords];
        std::uint64_t any = 0;
        for (unsigned k = 0; k < kBlockWords; ++k) {
            words[k] = word_at(bitmap, byte + k * kWord);
            any |= words[k];
        }
        if (any == 0) {
            continue;
        }
        for (unsigned k = 0; k < kBlockWords; ++k) {
            take_bits(byte + k * kWord, words[k], areas);
        }
    }
    for (; byte + kWord <= kBytes; byte += kWord) {
        take_bits(byte, word_at(bitmap, byte), areas);
    }
    for (; byte < kBytes; ++byte) {
        take_bits(byte, bitmap[byte], areas);
    }
}

std::vector<unsigned> selected_areas(const KAVRIN_USER& link) {
    std::vector<unsigned> areas;
    selected_areas(link, areas);
    return areas;
}

}  // namespace kvtocvl
