// Byte strings and field setters for building records as the mailer and the
// board write them. Shared by the sample board and the tests; uses only
// formats and platform.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/le.h"

namespace kvtocvl::builders {

using Bytes = std::vector<std::uint8_t>;

template <typename Record>
Bytes bytes_of(const Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The records one after another, as a record file holds them.
template <typename Record>
Bytes bytes_of(const std::vector<Record>& records) {
    static_assert(std::is_trivially_copyable_v<Record>);
    Bytes bytes(sizeof(Record) * records.size());
    if (!records.empty()) {
        std::memcpy(bytes.data(), records.data(), bytes.size());
    }
    return bytes;
}

// `a`, then `b`.
Bytes operator+(Bytes a, const Bytes& b);
// A little-endian word.
Bytes word_bytes(std::uint16_t value);

// Sets a mailer string: the length byte (cut to 255) and the characters, cut
// to the field; the rest of the field holds `rest`, what the mailer left
// there (zero when it cleared the field).
template <std::size_t N>
void set_mailer(u8& length, char (&field)[N], const std::string& text, char rest = '\0') {
    std::memset(field, rest, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
    length = static_cast<u8>(std::min<std::size_t>(text.size(), 255));
}

// A zero-terminated field: at most N - 1 characters.
template <std::size_t N>
void set_text(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N - 1, text.size()));
}

// A space-filled field with no terminator.
template <std::size_t N>
void set_spaced(char (&field)[N], const std::string& text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Bit `bit` of a bit map that keeps bit b in bit b % 8 of byte b / 8.
inline void set_bit(u8* bitmap, unsigned bit) {
    bitmap[bit / 8] = static_cast<u8>(bitmap[bit / 8] | (1u << (bit % 8)));
}

}  // namespace kvtocvl::builders
