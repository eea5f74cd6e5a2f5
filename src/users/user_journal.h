// The journal of the board's user files: while a run appends link users, a
// small file beside the users file holds each user file's length from before
// the run's first append and the link users the run is about to append. A
// run that finds one was cut short mid-way (a kill, a power cut) and cuts the
// files back first, once it has seen that the bytes it cuts are that run's.
// Users layer: uses core, formats, vfs and platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_context.h"
#include "platform/result.h"

namespace kvtocvl {

// The three user files, in the order a link user is appended to them.
enum UserFile : std::size_t { kInformationFile, kUsersFile, kNameIndex };
inline constexpr std::size_t kUserFileCount = 3;

// A record number of a new user must fit CVLNDX.RecNum, a word.
inline constexpr std::uint64_t kHighestRecordNumber = 65535;

// What a run puts on the disk before its first append: for each user file
// its DOS name, its length then and the bytes one link user adds to it; and
// the names of the link users the run is about to append, in the order it
// appends them. Whatever a cut-short run appended is a prefix of those
// users' records, so a repair can tell the run's bytes from anybody else's.
struct UserJournal {
    struct Entry {
        std::string name;  // DOS name
        std::uint64_t length = 0;
        std::uint64_t record_size = 0;
        bool operator==(const Entry&) const = default;
    };
    std::array<Entry, kUserFileCount> files;  // by UserFile
    std::vector<std::string> users;
    bool operator==(const UserJournal&) const = default;
};

// The journal as text: "kvtocvl user files 2"; one line
// "<length> <record size> <DOS name>" for the information file, the users
// file and the name index; "users <count>", one name a line; "end".
std::string user_journal_text(const UserJournal& journal);

// The journal in `text`, or what makes it none this tool wrote: any line out
// of place, a number that is not all digits, a record size that no user
// file has, a name that is no link user's, anything after "end". Works on
// the bytes alone, touching no file.
Result<UserJournal> parse_user_journal(std::string_view text);

// The journal's DOS name: in the users file's directory.
std::string user_journal_name(const RunContext& ctx);

// Puts the journal in place, on the disk, before the first append.
Status write_user_journal(RunContext& ctx, const UserJournal& journal);

// After the last append, once every user file is on the disk.
Status remove_user_journal(RunContext& ctx);

// When a journal is left: checks it names the board's user files and that
// every byte past each file's length there belongs to the link users it
// names; then cuts each file back to that length, says so on standard
// error, and removes the journal. 0 when there was no journal or the files
// are repaired; 1, with what was found and what to do on standard error,
// when the journal cannot be read or trusted, or a file cannot be cut back
// (nothing is cut unless every file checks out; the journal stays).
[[nodiscard]] int repair_user_files(RunContext& ctx) noexcept;

}  // namespace kvtocvl
