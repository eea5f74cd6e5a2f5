// Fuzz target: the reader of the user files' journal, on the bytes alone.
// Checks that a journal accepted names three files, each by a name that is
// one whole line, with the record sizes of the user files, and at least one
// link user; and that it is exactly the text the tool writes for it.
// Fuzz targets: may use every layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/user_records.h"
#include "fuzz/invariant.h"
#include "users/user_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvtocvl;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Result<UserJournal> journal = parse_user_journal(text);
    if (!journal) {
        fuzzing::require(!journal.reason().empty(), "a refused journal says why");
        return 0;
    }
    for (const UserJournal::Entry& file : journal->files) {
        fuzzing::require(!file.name.empty() && file.name.find('\n') == std::string::npos,
                         "a journal's file name is one line");
    }
    fuzzing::require(journal->files[kUsersFile].record_size == sizeof(USERDAT) &&
                         journal->files[kNameIndex].record_size == sizeof(CVLNDX),
                     "the users file and the index have their record sizes");
    fuzzing::require(!journal->users.empty() && journal->users.size() <= kHighestRecordNumber,
                     "a journal names from 1 to 65535 link users");
    fuzzing::require(user_journal_text(*journal) == text, "a journal reads back as written");
    return 0;
}
