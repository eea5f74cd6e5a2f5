// Listing lines printed once per record, put together without a printf
// format: what "%s" and "%-Ns" print of a zero-terminated field.
// Core layer: uses core, formats and platform.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/console.h"

namespace kvtocvl {

// The text of a zero-terminated field up to its NUL, as "%s" prints it.
template <std::size_t N>
std::string_view field_view(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

// What "%-Ns" prints: the text, then spaces up to `width` (none when the
// text is as long or longer).
inline void write_padded(platform::Console& out, std::string_view text, std::size_t width) {
    constexpr std::string_view kSpaces = "                                ";
    out.write(text);
    for (std::size_t left = width > text.size() ? width - text.size() : 0; left > 0;) {
        const std::size_t part = left < kSpaces.size() ? left : kSpaces.size();
        out.write(kSpaces.substr(0, part));
        left -= part;
    }
}

}  // namespace kvtocvl
