// FidoNet addresses as text: the "~FIDO~" board user name
// (fidoadr_merge, fidoadr_split) and the listing form.
// Formats layer: uses formats and platform.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "formats/board_records.h"

namespace kvtocvl {

// What the board user name of every FidoNet system begins with.
inline constexpr std::string_view kFidoNamePrefix = "~FIDO~";

// The board user name of a FidoNet system: "~FIDO~" zone ":" net "/" node,
// then "." point when the point is not 0.
std::string fidoadr_merge(const FIDOADR& fadr);

// The longest such name: "~FIDO~" and four numbers of five digits.
inline constexpr std::size_t kLongestLinkName = kFidoNamePrefix.size() + 4 * 5 + 3;
using LinkNameText = std::array<char, kLongestLinkName>;

// The same name written into `text`, without a string of its own; valid
// while `text` is.
std::string_view fidoadr_merge(const FIDOADR& fadr, LinkNameText& text);

// Parses the address part of such a name (without "~FIDO~"); trailing blanks
// and anything after the numbers are ignored, missing parts are 0, numbers are
// taken modulo 65536.
FIDOADR fidoadr_split(std::string_view addr);

// The address as the listing shows it: "zone:net/node[.point]" and a line end.
std::string console_address(const FIDOADR& fadr);

}  // namespace kvtocvl
