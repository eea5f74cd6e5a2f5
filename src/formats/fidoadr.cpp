// The FidoNet address texts: the "~FIDO~" user name written and parsed,
// and the address line of the listing.
// Formats layer: uses formats and platform.
#include "formats/fidoadr.h"

#include <charconv>

namespace kvtocvl {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks, one optional sign, then decimal digits; the result modulo 65536.
std::uint16_t number_at(std::string_view text, std::size_t position) {
    while (position < text.size() && is_space(text[position])) {
        ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    std::uint32_t value = 0;
    for (; position < text.size() && is_digit(text[position]); ++position) {
        value = (value * 10 + static_cast<std::uint32_t>(text[position] - '0')) % 65536;
    }
    return static_cast<std::uint16_t>(negative ? (65536 - value) % 65536 : value);
}

// "zone:net/node", then ".point" when there is one, put together without a
// string per number: there is one for every link and every user.
std::string address_text(const FIDOADR& fadr, std::string_view prefix = {}) {
    std::string text(prefix);
    text.reserve(prefix.size() + 24);  // four numbers of at most five digits
    auto append_number = [&text](std::uint16_t value) {
        char digits[5];
        const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
        text.append(digits, result.ptr);
    };
    append_number(fadr.zone);
    text += ':';
    append_number(fadr.net);
    text += '/';
    append_number(fadr.node);
    if (fadr.point != 0) {
        text += '.';
        append_number(fadr.point);
    }
    return text;
}

}  // namespace

std::string fidoadr_merge(const FIDOADR& fadr) {
    return address_text(fadr, "~FIDO~");
}

std::string console_address(const FIDOADR& fadr) {
    return address_text(fadr) + "\n";
}

FIDOADR fidoadr_split(std::string_view addr) {
    FIDOADR fadr{};
    std::size_t colon = addr.find(':');
    std::size_t slash = addr.find('/');
    std::size_t dot = addr.find('.');
    fadr.zone = colon == std::string_view::npos ? 0 : number_at(addr, 0);
    if (slash == std::string_view::npos) {
        fadr.net = 0;
        fadr.node = number_at(addr, 0);
    } else {
        std::size_t first_digit = slash;
        while (first_digit > 0 && is_digit(addr[first_digit - 1])) {
            --first_digit;
        }
        fadr.net = first_digit == slash ? 0 : number_at(addr, first_digit);
        fadr.node = number_at(addr, slash + 1);
    }
    fadr.point = dot == std::string_view::npos ? 0 : number_at(addr, dot + 1);
    return fadr;
}

}  // namespace kvtocvl
