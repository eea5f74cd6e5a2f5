// doubletobsreal: an IEEE 754 double to the board's 4-byte Microsoft
// Binary Format real.
// Formats layer: uses formats and platform.
#include "formats/mbf.h"

#include <bit>
#include <cstdint>

namespace kvtocvl {

void doubletobsreal(bsreal& New, double Old) noexcept {
    auto bits = std::bit_cast<std::uint64_t>(Old);
    auto sign = static_cast<unsigned>(bits >> 63);
    auto exponent = static_cast<unsigned>((bits >> 52) & 0x7FFu);
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);

    unsigned E = exponent == 0 ? 0 : (exponent - 894u) & 0xFFu;
    auto mantissa = static_cast<std::uint32_t>(fraction >> 29);

    New[0] = static_cast<u8>(mantissa & 0xFFu);
    New[1] = static_cast<u8>((mantissa >> 8) & 0xFFu);
    New[2] = static_cast<u8>(((mantissa >> 16) & 0x7Fu) | (sign << 7));
    New[3] = static_cast<u8>(E);
}

}  // namespace kvtocvl
