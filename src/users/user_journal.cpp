// The user files' journal: a short text file, put in place whole by a
// replacement, so a journal is complete or absent. A repair trusts it only
// as far as the user files bear it out: it names the board's own user files,
// no file is shorter than its length there, and every byte past that length
// is the journal's link users' own.
// Users layer: uses core, formats, vfs and platform.

#include "users/user_journal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "core/guard.h"
#include "formats/fidoadr.h"
#include "formats/text_fields.h"
#include "formats/user_records.h"
#include "vfs/text_file.h"

namespace kvtocvl {

namespace {

constexpr std::string_view kFirstLine = "kvtocvl user files 2";
constexpr std::string_view kUsersWord = "users ";
constexpr std::string_view kLastLine = "end";

// The largest journal a run writes: its first lines, three lines of a
// length, a record size and a name from a CORVALE.DAT line, and at most one
// name a line for every record number.
constexpr std::size_t kLargestJournal =
    64 + kUserFileCount * vfs::kLongestJournalLine + kHighestRecordNumber * (kUserNameLength + 1);

constexpr const char* kFileRoles[kUserFileCount] = {"users information file", "users file",
                                                    "name index"};

// The text's lines, each ended by '\n'.
class Lines {
  public:
    explicit Lines(std::string_view text) : rest_(text) {}

    // The next line and its number (from 1); false at the end of the text
    // and at a last line without its '\n'.
    bool next(std::string_view& line) {
        std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos) {
            return false;
        }
        line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        ++number_;
        return true;
    }
    std::size_t number() const { return number_; }
    bool at_end() const { return rest_.empty(); }

  private:
    std::string_view rest_;
    std::size_t number_ = 0;
};

// A decimal number of digits alone, as the journal writes it ("12x", "-1",
// "+1", "012" and "" are none).
std::optional<std::uint64_t> number_of(std::string_view text) {
    std::uint64_t value = 0;
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || (text.size() > 1 && text[0] == '0') || error != std::errc() ||
        stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

Failure bad_line(const Lines& lines, const std::string& what) {
    return fail("line " + std::to_string(lines.number()) + " " + what);
}

// "<length> <record size> <DOS name>".
Result<UserJournal::Entry> parse_file_line(const Lines& lines, std::string_view line) {
    std::size_t first = line.find(' ');
    std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || second + 1 >= line.size()) {
        return bad_line(lines, "is not a length, a record size and a file name");
    }
    std::optional<std::uint64_t> length = number_of(line.substr(0, first));
    std::optional<std::uint64_t> size = number_of(line.substr(first + 1, second - first - 1));
    if (!length || !size) {
        return bad_line(lines, "has a length or record size that is not a number");
    }
    return UserJournal::Entry{std::string(line.substr(second + 1)), *length, *size};
}

// The record sizes a user file can have, and the lengths a run can have
// found: the users file and the index hold whole records when a run appends.
Status check_file_entry(const Lines& lines, UserFile file, const UserJournal::Entry& entry) {
    const std::uint64_t fixed = file == kUsersFile   ? sizeof(USERDAT)
                                : file == kNameIndex ? sizeof(CVLNDX)
                                                     : 0;
    if (fixed != 0 ? entry.record_size != fixed : entry.record_size < sizeof(rectype)) {
        return bad_line(lines, "gives the " + std::string(kFileRoles[file]) + " a record size of " +
                                   std::to_string(entry.record_size));
    }
    if (fixed != 0 && entry.length % fixed != 0) {
        return bad_line(lines, "gives the " + std::string(kFileRoles[file]) +
                                   " a length that is not a whole number of records");
    }
    return {};
}

// A name this tool gives a link user: "~FIDO~" and an address, at most the
// name field's length, without spaces or control bytes.
bool is_link_user_name(std::string_view name) {
    return name.size() > kFidoNamePrefix.size() && name.size() <= kUserNameLength &&
           name.substr(0, kFidoNamePrefix.size()) == kFidoNamePrefix &&
           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

Status parse_users(Lines& lines, std::vector<std::string>& users) {
    std::string_view line;
    if (!lines.next(line) || line.substr(0, kUsersWord.size()) != kUsersWord) {
        return bad_line(lines, "is not the count of the link users");
    }
    std::optional<std::uint64_t> count = number_of(line.substr(kUsersWord.size()));
    if (!count || *count == 0 || *count > kHighestRecordNumber) {
        return bad_line(lines, "does not give a count of link users from 1 to " +
                                   std::to_string(kHighestRecordNumber));
    }
    users.reserve(static_cast<std::size_t>(*count));
    for (std::uint64_t i = 0; i < *count; ++i) {
        if (!lines.next(line)) {
            return fail("it ends before its " + std::to_string(*count) + " link users");
        }
        if (!is_link_user_name(line)) {
            return bad_line(lines, "is not the name of a link user");
        }
        users.emplace_back(line);
    }
    return {};
}

// A file's bytes, up to `bound`; a failure when it is longer or cannot be read.
Result<std::string> read_bounded(vfs::File& file, const std::string& name, std::size_t bound) {
    std::string text;
    char buffer[16384];
    for (;;) {
        Result<std::size_t> got = file.read(buffer, sizeof buffer);
        if (!got) {
            const std::string& reason = got.reason();
            return fail("cannot read " + name + ": " +
                        (reason.empty() ? std::string("input/output error") : reason));
        }
        if (*got == 0) {
            return text;
        }
        if (*got > bound - text.size()) {
            return fail(name + " is longer than any journal kvtocvl writes (" +
                        std::to_string(bound) + " bytes)");
        }
        text.append(buffer, *got);
    }
}

// --- The repair ---

// The board's DOS name for each user file.
std::array<std::string, kUserFileCount> board_user_files(const RunContext& ctx) {
    return {ctx.file_names[FileId::users_info], ctx.file_names[FileId::users],
            ctx.file_names[FileId::cvlndx_z]};
}

// The bytes that sit at a known offset in every record a link user adds.
struct KnownBytes {
    std::size_t offset;
    std::string bytes;
};

template <typename Record>
std::string bytes_of(const Record& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string spaced_name(const std::string& name) {
    char field[kUserNameLength];
    fill_spaces(field);
    overlay_field(field, name);
    return std::string(field, sizeof field);
}

// What link user `i` of the journal holds in `file`: its name, and in the
// users file and the index its record number, which follows from the users
// file's length before the run.
std::vector<KnownBytes> known_bytes(const UserJournal& journal, UserFile file, std::size_t i) {
    const std::uint64_t number = journal.files[kUsersFile].length / sizeof(USERDAT) + i + 1;
    switch (file) {
        case kInformationFile: {
            rectype record{};
            overlay_field(record.Name, spaced_name(journal.users[i]));
            return {{0, bytes_of(record)}};
        }
        case kUsersFile:
            return {{offsetof(USERDAT, Name), spaced_name(journal.users[i])},
                    {offsetof(USERDAT, UserInfRec),
                     bytes_of(ule32(static_cast<std::uint32_t>(number)))}};
        case kNameIndex: {
            CVLNDX entry{};
            entry.RecNum = static_cast<std::uint16_t>(number);
            overlay_field(entry.Name, spaced_name(journal.users[i]));
            return {{0, bytes_of(entry)}};
        }
    }
    return {};
}

// What the refusal says the sysop is to do.
std::string refusal(const std::string& finding, const std::string& journal) {
    return finding +
           "; nothing is cut and nothing is converted: look at the end of the user files, mend "
           "them by hand or from a backup, then remove " +
           journal;
}

// Checks that what file `which` holds past its length in the journal is a
// prefix of the journal's link users' records in it (the last one may be
// cut short); its size, or the finding.
Result<std::uint64_t> check_tail(RunContext& ctx, const UserJournal& journal, UserFile which) {
    const UserJournal::Entry& entry = journal.files[which];
    Result<std::unique_ptr<vfs::File>> opened = ctx.own_fs->open(entry.name, vfs::OpenMode::read);
    if (!opened) {
        return fail("cannot open " + entry.name +
                    " to check it against the journal: " + opened.reason());
    }
    vfs::File& file = **opened;
    Result<std::uint64_t> size = file.length();
    if (!size) {
        return fail("cannot tell the length of " + entry.name);
    }
    if (*size < entry.length) {
        return fail("the journal gives " + entry.name + " a length of " +
                    std::to_string(entry.length) + " bytes before the run, but it is " +
                    std::to_string(*size) + " bytes long");
    }
    const std::uint64_t tail = *size - entry.length;
    const std::uint64_t records = tail / entry.record_size + (tail % entry.record_size != 0);
    const std::string found = entry.name + " holds " + std::to_string(tail) +
                              " bytes past its length of " + std::to_string(entry.length) +
                              " bytes before the run that was cut short";
    if (records > journal.users.size()) {
        return fail(found + ", more than the " + std::to_string(journal.users.size()) +
                    " link users that run was adding: users were added since");
    }
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint64_t start = entry.length + i * entry.record_size;
        for (const KnownBytes& known : known_bytes(journal, which, i)) {
            if (start + known.offset >= *size) {
                break;
            }
            const std::size_t present = static_cast<std::size_t>(
                std::min<std::uint64_t>(known.bytes.size(), *size - start - known.offset));
            std::string bytes(present, '\0');
            Result<std::size_t> got = file.seek(start + known.offset)
                                          ? file.read(bytes.data(), present)
                                          : Result<std::size_t>(fail("cannot seek"));
            if (!got || *got != present) {
                return fail("cannot read " + entry.name + " to check it against the journal");
            }
            if (bytes != known.bytes.substr(0, present)) {
                return fail(found + ", and the record at byte " + std::to_string(start) +
                            " is not the link user " + journal.users[i] +
                            " that run was adding: users were added since");
            }
        }
    }
    return *size;
}

// Whether the journal may be acted on; the finding when not.
Result<std::array<std::uint64_t, kUserFileCount>> check_journal(RunContext& ctx,
                                                                const UserJournal& journal) {
    const std::array<std::string, kUserFileCount> board = board_user_files(ctx);
    for (std::size_t i = 0; i < kUserFileCount; ++i) {
        if (journal.files[i].name != board[i]) {
            return fail(user_journal_name(ctx) + " names " + journal.files[i].name +
                        " where the board's " + kFileRoles[i] + " is " + board[i]);
        }
    }
    std::array<std::uint64_t, kUserFileCount> sizes{};
    for (std::size_t i = 0; i < kUserFileCount; ++i) {
        Result<std::uint64_t> size = check_tail(ctx, journal, static_cast<UserFile>(i));
        if (!size) {
            return size.failure();
        }
        sizes[i] = *size;
    }
    return sizes;
}

// Cuts one file back; good when it has exactly `length` bytes afterwards,
// on the disk (a file opened for appending is synced when finished). The
// file was just checked, so it is there.
Status cut_back(RunContext& ctx, const UserJournal::Entry& entry) {
    Result<std::unique_ptr<vfs::File>> opened = ctx.own_fs->open(entry.name, vfs::OpenMode::append);
    if (!opened) {
        return fail("cannot open " + entry.name + " to cut it back to " +
                    std::to_string(entry.length) + " bytes: " + opened.reason());
    }
    std::unique_ptr<vfs::File> file = *std::move(opened);
    Status cut = file->truncate(entry.length);
    if (cut) {
        cut = file->finish();
    }
    if (!cut) {
        const std::string& reason = cut.reason();
        return fail("cannot cut " + entry.name + " back to " + std::to_string(entry.length) +
                    " bytes" + (reason.empty() ? "" : ": " + reason));
    }
    return {};
}

// The journal's text; nullopt when there is none. A journal that is there
// but cannot be opened or read, or is no plain file, is never taken for none.
Result<std::optional<std::string>> read_journal(RunContext& ctx, const std::string& name) {
    Result<vfs::Presence> presence = ctx.own_fs->presence(name);
    if (!presence) {
        return fail("cannot tell whether there is a journal " + name + ": " + presence.reason());
    }
    if (presence->kind == vfs::Presence::Kind::absent) {
        return std::optional<std::string>();
    }
    if (presence->kind != vfs::Presence::Kind::regular_file) {
        return fail(name + " is no plain file, so no journal kvtocvl wrote");
    }
    Result<std::unique_ptr<vfs::File>> journal = ctx.own_fs->open(name, vfs::OpenMode::read);
    if (!journal) {
        return fail("cannot read the journal " + name + ": " + journal.reason());
    }
    Result<std::string> text = read_bounded(**journal, name, kLargestJournal);
    if (!text) {
        return text.failure();
    }
    return std::optional<std::string>(std::move(*text));
}

int repair(RunContext& ctx) {
    const std::string name = user_journal_name(ctx);
    Result<std::optional<std::string>> text = read_journal(ctx, name);
    if (!text) {
        ctx.out.warn(refusal(text.reason(), name));
        return 1;
    }
    if (!*text) {
        return 0;
    }
    Result<UserJournal> journal = parse_user_journal(**text);
    if (!journal) {
        ctx.out.warn(
            refusal(name + " is no journal this kvtocvl wrote: " + journal.reason(), name));
        return 1;
    }
    Result<std::array<std::uint64_t, kUserFileCount>> sizes = check_journal(ctx, *journal);
    if (!sizes) {
        ctx.out.warn(refusal(sizes.reason(), name));
        return 1;
    }
    // Every file is cut that can be, also after one that cannot: the
    // journal stays for the rest, and a file already cut checks out again.
    bool repaired = true;
    for (std::size_t i = 0; i < kUserFileCount; ++i) {
        if ((*sizes)[i] == journal->files[i].length) {
            continue;
        }
        if (Status cut = cut_back(ctx, journal->files[i]); !cut) {
            ctx.out.warn(cut.reason() + "; " + name + " stays, and the next run cuts it back");
            repaired = false;
        }
    }
    if (!repaired) {
        return 1;
    }
    std::string list;
    for (const UserJournal::Entry& file : journal->files) {
        list += (list.empty() ? "" : ", ") + file.name;
    }
    ctx.out.warn("an earlier run was cut short while adding link users; " + list +
                 " are cut back to their lengths before it");
    if (Status removed = remove_user_journal(ctx); !removed) {
        ctx.out.warn(removed.reason());
        return 1;
    }
    return 0;
}

}  // namespace

std::string user_journal_text(const UserJournal& journal) {
    std::string text = std::string(kFirstLine) + "\n";
    for (const UserJournal::Entry& file : journal.files) {
        text += std::to_string(file.length) + " " + std::to_string(file.record_size) + " " +
                file.name + "\n";
    }
    text += std::string(kUsersWord) + std::to_string(journal.users.size()) + "\n";
    // One line a user, appended in place: a board may plan tens of
    // thousands of them.
    std::size_t size = text.size() + kLastLine.size() + 1;
    for (const std::string& user : journal.users) {
        size += user.size() + 1;
    }
    text.reserve(size);
    for (const std::string& user : journal.users) {
        text += user;
        text += '\n';
    }
    text += kLastLine;
    text += '\n';
    return text;
}

Result<UserJournal> parse_user_journal(std::string_view text) {
    Lines lines(text);
    std::string_view line;
    if (!lines.next(line) || line != kFirstLine) {
        return fail("its first line is not \"" + std::string(kFirstLine) + "\"");
    }
    UserJournal journal;
    for (std::size_t i = 0; i < kUserFileCount; ++i) {
        if (!lines.next(line)) {
            return fail("it ends before its three user files");
        }
        Result<UserJournal::Entry> entry = parse_file_line(lines, line);
        if (!entry) {
            return entry.failure();
        }
        if (Status fits = check_file_entry(lines, static_cast<UserFile>(i), *entry); !fits) {
            return fits.failure();
        }
        journal.files[i] = std::move(*entry);
    }
    if (Status users = parse_users(lines, journal.users); !users) {
        return users.failure();
    }
    if (!lines.next(line) || line != kLastLine) {
        return fail("it does not end with the line \"" + std::string(kLastLine) + "\"");
    }
    if (!lines.at_end()) {
        return fail("it goes on after the line \"" + std::string(kLastLine) + "\"");
    }
    return journal;
}

std::string user_journal_name(const RunContext& ctx) {
    return ctx.file_names[FileId::journal];
}

Status write_user_journal(RunContext& ctx, const UserJournal& journal) {
    const std::string name = user_journal_name(ctx);
    const std::string text = user_journal_text(journal);
    // The journal is the tool's own, not the board's: its owner's alone.
    Result<std::unique_ptr<vfs::File>> replaced =
        ctx.own_fs->replace(name, vfs::ReplaceOptions{{}, /*owner_only=*/true});
    if (!replaced) {
        return fail("cannot create " + name + ": " + replaced.reason());
    }
    std::unique_ptr<vfs::File> file = *std::move(replaced);
    (void)file->write(text.data(), text.size());  // finish() tells a failed write
    if (Status finished = file->finish(); !finished) {
        const std::string& reason = finished.reason();
        return fail("could not write " + name + (reason.empty() ? "" : ": " + reason));
    }
    ctx.own_fs->sync_directories();  // the journal is on the disk before any append
    return {};
}

Status remove_user_journal(RunContext& ctx) {
    if (Status removed = ctx.own_fs->remove(user_journal_name(ctx)); !removed) {
        return fail("could not remove " + user_journal_name(ctx) + " (" + removed.reason() +
                    "); the next run cuts the user files back to their lengths before this run");
    }
    return {};
}

int repair_user_files(RunContext& ctx) noexcept {
    return guarded(ctx, [&] { return repair(ctx); });
}

}  // namespace kvtocvl
