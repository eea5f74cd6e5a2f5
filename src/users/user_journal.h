// The journal of the board's user files: while a run appends link users, a
// small file beside the users file holds each user file's length from before
// the run's first append. A run that finds one was cut short mid-way (a kill,
// a power cut) and cuts the files back first.
// Users layer: uses core and platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/run_context.h"

namespace kvtocvl {

struct UserFileLength {
    std::string name;  // DOS name
    std::uint64_t length = 0;
};

// The journal's DOS name: in the users file's directory.
std::string user_journal_name(const RunContext& ctx);

// Puts the journal in place, on the disk, before the first append; false
// when it cannot be written.
[[nodiscard]] bool write_user_journal(RunContext& ctx, const std::vector<UserFileLength>& files);

// After the last append, once every user file is on the disk.
[[nodiscard]] bool remove_user_journal(RunContext& ctx);

// The journal's contents; false when it cannot be read or is not one.
[[nodiscard]] bool read_user_journal(vfs::File& journal, std::vector<UserFileLength>& files);

// When a journal is left: cuts each user file back to its length there,
// says so on standard error, and removes the journal. 0 when there was no
// journal or the files are repaired; 1 when they are not (the journal stays
// for the next run).
[[nodiscard]] int repair_user_files(RunContext& ctx) noexcept;

}  // namespace kvtocvl
