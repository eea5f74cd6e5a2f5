// Formats layer: uses formats and platform.
#pragma once

// The board's Microsoft Binary Format reals. In both the last byte is the
// exponent (bias 129, 0 means the value 0), the byte before it carries the
// sign in its top bit, and the rest is the mantissa without its leading 1,
// least significant byte first.

#include <array>

#include "formats/le.h"

namespace kvtocvl {

using bsreal = std::array<u8, 4>;  // single precision: 23-bit mantissa
using bdreal = std::array<u8, 8>;  // double precision: 55-bit mantissa; all zero is 0

static_assert(sizeof(bsreal) == 4 && alignof(bsreal) == 1);
static_assert(sizeof(bdreal) == 8 && alignof(bdreal) == 1);

// Converts an IEEE 754 double by its bits: the exponent is rebiased, the
// fraction is cut to its top 23 bits (truncation, never rounding). Meant for
// magnitudes from 2^-128 up to below 2^127, and 0.
void doubletobsreal(bsreal& New, double Old) noexcept;

}  // namespace kvtocvl
