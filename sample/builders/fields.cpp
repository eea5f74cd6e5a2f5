// The byte-string helpers of the record builders; uses only the standard
// library.

#include "builders/fields.h"

namespace kvtocvl::builders {

Bytes operator+(Bytes a, const Bytes& b) {
    // Sized first and copied into, so that no range is inserted into a
    // growing vector.
    const std::size_t start = a.size();
    a.resize(start + b.size());
    std::copy(b.begin(), b.end(), a.begin() + static_cast<std::ptrdiff_t>(start));
    return a;
}

Bytes word_bytes(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

}  // namespace kvtocvl::builders
