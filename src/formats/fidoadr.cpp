// The FidoNet address texts: the "~FIDO~" user name written and parsed,
// and the address line of the listing.
// Formats layer: uses formats and platform.
#include "formats/fidoadr.h"

#include <algorithm>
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

// "zone:net/node", then ".point" when there is one, written at `out`; the
// end of what was written. Put together without a string per number: there
// is one for every link and every user.
char* put_address(const FIDOADR& fadr, char* out) {
    auto put_number = [&out](std::uint16_t value) {
        out = std::to_chars(out, out + 5, value).ptr;  // five digits at most
    };
    put_number(fadr.zone);
    *out++ = ':';
    put_number(fadr.net);
    *out++ = '/';
    put_number(fadr.node);
    if (fadr.point != 0) {
        *out++ = '.';
        put_number(fadr.point);
    }
    return out;
}

std::string address_text(const FIDOADR& fadr, std::string_view prefix = {}) {
    char text[kLongestLinkName];
    char* end = std::copy(prefix.begin(), prefix.end(), text);
    end = put_address(fadr, end);
    return std::string(text, end);
}

}  // namespace

std::string fidoadr_merge(const FIDOADR& fadr) {
    return address_text(fadr, kFidoNamePrefix);
}

std::string_view fidoadr_merge(const FIDOADR& fadr, LinkNameText& text) {
    char* end = std::copy(kFidoNamePrefix.begin(), kFidoNamePrefix.end(), text.data());
    end = put_address(fadr, end);
    return std::string_view(text.data(), static_cast<std::size_t>(end - text.data()));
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
