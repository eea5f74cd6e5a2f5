// The progress spinner: one character and a backspace per item.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>

#include "platform/console.h"

namespace kvtocvl {

inline constexpr char spinner[] = "|/-\\";

// One step of the progress spinner: the character for item n, then a
// backspace, so the steps overwrite each other in one column.
inline void spin(platform::Console& out, std::size_t n) {
    out.print("%c\b", spinner[n % 4]);
}

}  // namespace kvtocvl
