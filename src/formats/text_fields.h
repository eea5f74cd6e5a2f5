// Text field helpers: the mailer's length-byte strings, the board's
// zero-terminated and space-filled fields, masked passwords.
// Formats layer: uses formats and platform.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/le.h"

namespace kvtocvl {

// The mailer's string rule: the length byte, taken as unsigned and cut to the
// field's size, counts the characters at the start of the field; the copy
// stops early at a NUL. `limit` cuts the text further (a destination of
// capacity C takes at most C - 1 characters).
std::string mailer_string(u8 length, const char* field, std::size_t field_size,
                          std::size_t limit = std::string::npos);

template <std::size_t N>
std::string mailer_string(u8 length, const char (&field)[N],
                          std::size_t limit = std::string::npos) {
    return mailer_string(length, field, N, limit);
}

// The same text as a view into the field, for a caller that only copies it
// on (into a record's field): no string of its own per field.
std::string_view mailer_view(u8 length, const char* field, std::size_t field_size,
                             std::size_t limit = std::string::npos);

template <std::size_t N>
std::string_view mailer_view(u8 length, const char (&field)[N],
                             std::size_t limit = std::string::npos) {
    return mailer_view(length, field, N, limit);
}

// The text of a zero-terminated field: up to its first NUL or its end.
std::string field_text(const char* field, std::size_t field_size);

template <std::size_t N>
std::string field_text(const char (&field)[N]) {
    return field_text(field, N);
}

// Puts `text` into a zero-filled field of capacity N: at most N - 1
// characters, so the field always ends with a NUL.
template <std::size_t N>
void set_field(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}

// Writes `text` over the start of a space-filled field, with no terminator;
// text beyond the field is not written.
template <std::size_t N>
void overlay_field(char (&field)[N], std::string_view text) {
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

template <std::size_t N>
void fill_spaces(char (&field)[N]) {
    std::memset(field, ' ', N);
}

// A password as the listing shows it: one asterisk per character.
inline std::string masked(std::string_view password) {
    return std::string(password.size(), '*');
}

}  // namespace kvtocvl
