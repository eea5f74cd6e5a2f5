// The mailer's link records: which echo areas a link carries, from
// its area bitmap, looked at only where a mask of areas has any.
// Formats layer: uses formats and platform.
#include "formats/mailer_records.h"

#include <algorithm>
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

constexpr unsigned kWordBytes = sizeof(std::uint64_t);

// Word `w` of the bitmap (the last one holds only its last bytes), its first
// byte in the lowest bits on any host.
std::uint64_t word_at(const AreaBitmap& bitmap, unsigned w) {
    const unsigned byte = w * kWordBytes;
    const unsigned count = std::min<unsigned>(kWordBytes, sizeof bitmap - byte);
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bitmap + byte, count);
    } else {
        for (unsigned k = 0; k < count; ++k) {
            word |= std::uint64_t{bitmap[byte + k]} << (8 * k);
        }
    }
    return word;
}

void put_word(AreaBitmap& bitmap, unsigned w, std::uint64_t word) {
    const unsigned byte = w * kWordBytes;
    const unsigned count = std::min<unsigned>(kWordBytes, sizeof bitmap - byte);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bitmap + byte, &word, count);
    } else {
        for (unsigned k = 0; k < count; ++k) {
            bitmap[byte + k] = static_cast<u8>(word >> (8 * k));
        }
    }
}

}  // namespace

void AreaMask::add(unsigned area) {
    if (area >= kMailerAreaCount) {
        return;
    }
    const auto w = static_cast<std::uint16_t>(area / 64);
    if (bits_[w] == 0) {
        words_.insert(std::lower_bound(words_.begin(), words_.end(), w), w);
    }
    bits_[w] |= std::uint64_t{1} << (area % 64);
}

// The set bits of a word count up in area order.
void AreaMask::select(const AreaBitmap& bitmap, std::vector<std::uint16_t>& areas) const {
    for (std::uint16_t w : words_) {
        for (std::uint64_t word = word_at(bitmap, w) & bits_[w]; word != 0; word &= word - 1) {
            areas.push_back(static_cast<std::uint16_t>(w * 64u + std::countr_zero(word)));
        }
    }
}

void AreaMask::join(AreaBitmap& into, const AreaBitmap& from) const {
    for (std::uint16_t w : words_) {
        if (std::uint64_t bits = word_at(from, w) & bits_[w]; bits != 0) {
            put_word(into, w, word_at(into, w) | bits);
        }
    }
}

}  // namespace kvtocvl
