// The fields read from the mailer's NODE1.CFG, by byte offset: words,
// the main address and length-byte strings.
// Formats layer: uses formats and platform.
#pragma once

#include <cstdint>
#include <string>

#include "formats/board_records.h"
#include "platform/result.h"
#include "vfs/file_system.h"

namespace kvtocvl {

// The fields of the mailer's NODE1.CFG that are read, by byte offset. A field
// that lies beyond the end of the file reads as zero (an empty string).
namespace node1 {
constexpr std::uint64_t kMainAddress = 4364;
constexpr std::uint64_t kNodelistName = 4503;
constexpr std::uint64_t kNodediffName = 4842;
constexpr std::uint64_t kBadConference = 4890;
constexpr std::uint64_t kNetmailConference = 5004;
constexpr std::uint64_t kNodelistDirectory = 7189;
}  // namespace node1

// Each read gives the failure of a seek or read of the file that failed.
[[nodiscard]] Result<std::uint16_t> read_node1_word(vfs::File& file, std::uint64_t offset);
[[nodiscard]] Result<FIDOADR> read_node1_address(vfs::File& file);
// A length byte and the characters after it; at most `limit` characters,
// stopping at a NUL.
[[nodiscard]] Result<std::string> read_node1_string(vfs::File& file, std::uint64_t offset,
                                                    std::size_t limit);

}  // namespace kvtocvl
