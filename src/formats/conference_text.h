// ConferenceTexts: each owner's conference list text ("1-3 5 9-12 ")
// from an ownership table by conference number.
// Formats layer: uses formats and platform.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kvtocvl {

constexpr std::uint16_t kConferenceLimit = 10000;  // conference numbers that take part: 0 to 9999
constexpr std::uint16_t kTaken = 10000;            // above every owner number

// The owner of every board conference, by conference number: 0 for none
// (listed for owner 1), 1 to 9999 an owner; anything above is never listed.
using OwnershipTable = std::array<std::uint16_t, kConferenceLimit>;

// The conference list texts of the owners of one ownership table: each
// owner's conferences from 1 to `hiconf` in ascending order, consecutive ones
// as a run, every item followed by a blank ("1-3 5 9-12 "), at most 69
// characters. Owner 1 also lists every conference without an owner; a
// conference whose number no longer fits is left out. The table is indexed
// once, so asking every owner costs what the table holds, not owners times
// conferences.
class ConferenceTexts {
  public:
    ConferenceTexts(const OwnershipTable& table, std::uint16_t hiconf);

    // Writes owner `owner`'s text (owner from 1) into the 70-byte field, zero
    // after the text.
    void conference_text(std::uint16_t owner, char (&field)[70]) const;

  private:
    std::unordered_map<std::uint16_t, std::vector<std::uint16_t>> conferences_of_;
};

}  // namespace kvtocvl
