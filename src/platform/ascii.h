// ASCII letter case, as DOS names and the board's passwords use it: only a to
// z change, every other byte stays. Standard library only.
#pragma once

#include <string>
#include <string_view>

namespace kvtocvl::platform {

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Every a to z of the bytes in capitals.
inline void to_ascii_upper(char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = ascii_upper(text[i]);
    }
}

inline void to_ascii_upper(std::string& text) {
    to_ascii_upper(text.data(), text.size());
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace kvtocvl::platform
