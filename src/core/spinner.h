// The progress spinner: one character and a backspace per item.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kvtocvl {

inline constexpr char spinner[] = "|/-\\";

// One step of the progress spinner: the character for item n, then a
// backspace, so the steps overwrite each other in one column.
inline void spin(platform::Console& out, std::size_t n) {
    const char step[] = {spinner[n % 4], '\b'};
    out.write(std::string_view(step, sizeof step));
}

// The text of `count` spinner steps from item 0, as spin() prints them.
inline std::string spinner_steps(std::size_t count) {
    std::string steps;
    steps.reserve(2 * count);
    for (std::size_t n = 0; n < count; ++n) {
        steps += spinner[n % 4];
        steps += '\b';
    }
    return steps;
}

}  // namespace kvtocvl
