#pragma once

#include <array>
#include <cstdint>

namespace kvtocvl {

constexpr std::uint16_t kConferenceLimit = 10000;  // conference numbers that take part: 0 to 9999
constexpr std::uint16_t kTaken = 10000;            // an entry already listed for some owner

// The owner of every board conference, by conference number: 0 for none
// (listed for owner 1), 1 to 9999 an owner, kTaken once listed.
using OwnershipTable = std::array<std::uint16_t, kConferenceLimit>;

// Writes owner `owner`'s conferences from 1 to `hiconf` as "1-3 5 9-12 " into
// the 70-byte field (at most 69 characters, zero after) and marks every
// conference it handles as taken. Called for owners 1, 2, 3, ... in order on
// the same table; owner 1 also takes every conference without an owner.
void conference_text(OwnershipTable& table, std::uint16_t hiconf, std::uint16_t owner,
                     char (&field)[70]);

}  // namespace kvtocvl
