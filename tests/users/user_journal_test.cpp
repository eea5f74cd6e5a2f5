// The user files' journal: its text, read back only as this tool writes it;
// a run cut short with the journal left (a kill or a power cut) repaired by
// the next run, but only where the files bear the journal out; a link that
// throws or fails midway taken out again, and when even that fails the
// journal repairs it later.
// May use users and the layers below it, and tests/support.

#include "users/user_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "formats/user_records.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/failing_file_system.h"
#include "support/forwarding_file_system.h"
#include "users/links.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::Board;
using testing::Bytes;
using testing::operator+;

constexpr const char* kUserFiles[] = {"CVL/USERS.INF", "CVL/USERS", "CVL/CVLNDX.Z"};
constexpr const char* kJournal = "CVL/KVTOCVL.JNL";
const std::string kJournalName = "C:\\CVL\\KVTOCVL.JNL";
const std::string kNothingCut =
    "; nothing is cut and nothing is converted: look at the end of the "
    "user files, mend them by hand or from a backup, then remove " +
    kJournalName + "\n";

std::vector<Bytes> user_files(const Board& board) {
    std::vector<Bytes> files;
    for (const char* name : kUserFiles) {
        files.push_back(board.read(name));
    }
    return files;
}

void write_user_files(const Board& board, const std::vector<Bytes>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        board.write(kUserFiles[i], files[i]);
    }
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The host file system, except that the journal is never removed: a run
// that ends so leaves the journal it wrote, as one killed right after its
// last append would.
class JournalKeeper : public testing::ForwardingFileSystem {
  public:
    using ForwardingFileSystem::ForwardingFileSystem;
    Status remove(const std::string& dos_name) override {
        if (dos_name == kJournalName) {
            return kvtocvl::fail("cannot remove " + dos_name + ": kept for the test");
        }
        return host_.remove(dos_name);
    }
};

// The sample board before and after its four link users, and the journal
// its run writes.
struct SampleRun {
    std::vector<Bytes> before, after;
    std::string journal;
    std::array<std::size_t, 3> record{};  // the bytes one link adds to each file
    std::vector<std::string> users;       // the names of the four, in order

    SampleRun() {
        Board board;
        testing::copy_sample_board(board);
        before = user_files(board);
        {
            testing::WrappedRun run(
                board, [](vfs::FileSystem& host) { return std::make_unique<JournalKeeper>(host); });
            EXPECT_EQ(read_links(run.context()), 1);  // the journal could not be removed
            cleanup(run.context());
        }
        after = user_files(board);
        journal = testing::host_file_text(board.host(kJournal));
        for (std::size_t i = 0; i < 3; ++i) {
            record[i] = (after[i].size() - before[i].size()) / 4;
        }
        for (std::size_t at = before[2].size(); at < after[2].size(); at += sizeof(CVLNDX)) {
            CVLNDX entry = testing::record_from<CVLNDX>(after[2], at);
            std::string name(entry.Name, sizeof entry.Name);
            users.push_back(name.substr(0, name.find(' ')));
        }
    }

    // The files as a run cut short left them: each with the first `bytes`
    // of what the run appends to it.
    std::vector<Bytes> cut_short(const std::array<std::size_t, 3>& bytes) const {
        std::vector<Bytes> files = before;
        for (std::size_t i = 0; i < 3; ++i) {
            auto from = after[i].begin() + static_cast<std::ptrdiff_t>(before[i].size());
            files[i].insert(files[i].end(), from, from + static_cast<std::ptrdiff_t>(bytes[i]));
        }
        return files;
    }
};

const SampleRun& sample_run() {
    static const SampleRun run;
    return run;
}

// The board after a run cut short at `bytes` (see cut_short), with its journal.
void leave_cut_short(const Board& board, const std::array<std::size_t, 3>& bytes) {
    testing::copy_sample_board(board);
    write_user_files(board, sample_run().cut_short(bytes));
    board.write_text(kJournal, sample_run().journal);
}

// A journal that names other files or lengths, or is no journal at all, is
// refused with the line where it goes wrong; only the text this tool writes
// reads back, and reads back as it was.
TEST(UserJournalTest, TextReadsBackOnlyAsWritten) {
    UserJournal journal;
    journal.files = {{{"C:\\CVL\\USERS.INF", 1234, 70},
                      {"C:\\CVL\\USERS", 4000, 400},
                      {"C:\\BBS DATA\\CVLNDX.Z", 270, 27}}};
    journal.users = {"~FIDO~2:280/1", "~FIDO~65535:65535/65535.1"};
    const std::string text = user_journal_text(journal);
    EXPECT_EQ(text,
              "kvtocvl user files 2\n"
              "1234 70 C:\\CVL\\USERS.INF\n"
              "4000 400 C:\\CVL\\USERS\n"
              "270 27 C:\\BBS DATA\\CVLNDX.Z\n"
              "users 2\n"
              "~FIDO~2:280/1\n"
              "~FIDO~65535:65535/65535.1\n"
              "end\n");
    Result<UserJournal> read = parse_user_journal(text);
    ASSERT_TRUE(read) << read.reason();
    EXPECT_TRUE(*read == journal);

    // The journal above with one thing changed.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    struct Case {
        std::string text;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{
             {with("4000 400", "12x 400"),
              "line 3 has a length or record size that is not a number"},
             {with("4000 400", "+4000 400"), "line 3 has a length"},
             {with("4000 400", "04000 400"), "line 3 has a length"},
             {with("4000 400", "-4000 400"), "line 3 has a length"},
             {with("1234 70", "99999999999999999999 70"), "line 2 has a length"},
             {with("1234 70 ", "1234 70"), "line 2 is not a length, a record size and a file name"},
             {with("1234 70 C:\\CVL\\USERS.INF", "1234 70 "), "line 2 is not a length"},
             {text + "end\n", "it goes on after the line \"end\""},
             {text + "\n", "it goes on after the line \"end\""},
             {text.substr(0, text.size() - 1), "it does not end with the line \"end\""},
             {with("end\n", ""), "it does not end with the line \"end\""},
             {with("kvtocvl user files 2", "kvtocvl user files 1"), "its first line is not"},
             {with("\n", "\r\n"), "its first line is not"},
             {with("4000 400", "4000 401"), "line 3 gives the users file a record size of 401"},
             {with("4000 400", "4001 400"), "line 3 gives the users file a length that is not"},
             {with("270 27", "270 28"), "line 4 gives the name index a record size of 28"},
             {with("270 27", "271 27"), "line 4 gives the name index a length that is not"},
             {with("1234 70", "1234 32"),
              "line 2 gives the users information file a record size of 32"},
             {with("users 2", "users 3"), "line 8 is not the name of a link user"},
             {with("users 2", "users 1"), "it does not end with the line \"end\""},
             {with("users 2", "users 0"), "line 5 does not give a count of link users"},
             {with("users 2", "users 65536"), "line 5 does not give a count of link users"},
             {with("users 2", "users two"), "line 5 does not give a count of link users"},
             {with("users 2\n", ""), "line 5 is not the count of the link users"},
             {with("~FIDO~2:280/1", "Alice Example"), "line 6 is not the name of a link user"},
             {with("~FIDO~2:280/1", "~FIDO~"), "line 6 is not the name of a link user"},
             {with("~FIDO~2:280/1", "~FIDO~2:280/1 "), "line 6 is not the name of a link user"},
             {with("~FIDO~2:280/1", "~FIDO~65535:65535/65535.12"),
              "line 6 is not the name of a link user"},
             {with("~FIDO~2:280/1", "~FIDO~2:280/\x1b"), "line 6 is not the name of a link user"},
             {"", "its first line is not"},
             {"kvtocvl user files 2\n1234 70 C:\\CVL\\USERS.INF\n", "it ends before its three"},
         }) {
        Result<UserJournal> refused = parse_user_journal(c.text);
        ASSERT_FALSE(refused) << c.text;
        EXPECT_TRUE(contains(refused.reason(), c.reason)) << c.text << "\n" << refused.reason();
    }
}

// The journal names the users the run is about to add, in order, and each
// file's length before it; the run that wrote it ended without removing it.
TEST(UserJournalTest, JournalNamesTheFilesTheirLengthsAndTheComingLinkUsers) {
    const SampleRun& run = sample_run();
    Result<UserJournal> journal = parse_user_journal(run.journal);
    ASSERT_TRUE(journal) << journal.reason() << "\n" << run.journal;
    const char* names[] = {"C:\\CVL\\USERS.INF", "C:\\CVL\\USERS", "C:\\CVL\\CVLNDX.Z"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(journal->files[i].name, names[i]);
        EXPECT_EQ(journal->files[i].length, run.before[i].size());
        EXPECT_EQ(journal->files[i].record_size, run.record[i]);
    }
    ASSERT_EQ(run.users.size(), 4u);
    EXPECT_EQ(journal->users, run.users);
}

// A run cut short (a kill, a power cut) left the journal and any prefix of
// its appends in each file, whole links and part records in any mix: the
// next run cuts them back, says so, and converts as if nothing had happened.
TEST(UserJournalTest, RunRepairsWhatACutShortRunLeft) {
    Board reference;
    testing::copy_sample_board(reference);
    ASSERT_EQ(reference.run_main(), 0) << reference.console.errors();
    const std::vector<Bytes> converted = user_files(reference);
    const auto& r = sample_run().record;

    struct Case {
        const char* name;
        std::array<std::size_t, 3> bytes;  // of the run's appends, per file
    };
    for (const Case& c : std::vector<Case>{
             {"nothing appended yet", {0, 0, 0}},
             {"part of an information record", {100, 0, 0}},
             {"a link short of its index entry", {r[0], r[1], 0}},
             {"whole links and parts", {3 * r[0] + 5, 2 * r[1] + 390, r[2] + 1}},
             {"every link, the journal not yet removed", {4 * r[0], 4 * r[1], 4 * r[2]}},
         }) {
        Board board;
        leave_cut_short(board, c.bytes);
        ASSERT_EQ(board.run_main(), 0) << c.name << board.console.errors();
        // The repair's one line, then the closing summary.
        const std::string repaired =
            "kvtocvl: an earlier run was cut short while adding link users; "
            "C:\\CVL\\USERS.INF, C:\\CVL\\USERS, C:\\CVL\\CVLNDX.Z are cut back to their "
            "lengths before it\n";
        EXPECT_EQ(board.console.errors().substr(0, repaired.size()), repaired) << c.name;
        EXPECT_TRUE(contains(board.console.errors(), "link users added: 4\n")) << c.name;
        EXPECT_TRUE(user_files(board) == converted) << c.name;
        EXPECT_FALSE(board.exists(kJournal)) << c.name;
    }
}

// The files, the journal and the rest of the board as they were before a
// refused run; a refused run changes none of them and converts nothing.
void expect_refused(Board& board, const testing::FileTree& before, const std::string& finding,
                    const std::string& label) {
    EXPECT_EQ(board.run_main(), 1) << label;
    EXPECT_EQ(board.console.errors(), "kvtocvl: " + finding + kNothingCut) << label;
    EXPECT_TRUE(testing::file_tree(board.root()) == before) << label;
    EXPECT_FALSE(board.exists("CVL/FIDO/PHONEX.DAT")) << label;
}

// Users registered on the board after a run was cut short lie past that
// run's records: the repair would cut them away with the run's. It refuses
// instead, and the board stays as it is for the sysop to look at.
TEST(UserJournalTest, UsersAddedSinceACutShortRunRefuseTheRepair) {
    const SampleRun& run = sample_run();
    const auto& r = run.record;
    // A user the board registered: a record of its own in each file.
    USERDAT user{};
    testing::set_spaced(user.Name, "Carol Example");
    user.UserInfRec = 13;
    CVLNDX entry{};
    entry.RecNum = 13;
    testing::set_spaced(entry.Name, "Carol Example");
    rectype info{};
    testing::set_spaced(info.Name, "Carol Example");
    const std::vector<Bytes> registered = {testing::bytes_of(info) + Bytes(r[0] - sizeof info, 0),
                                           testing::bytes_of(user), testing::bytes_of(entry)};
    const std::size_t users_before = run.before[1].size();
    const std::size_t index_before = run.before[2].size();
    const std::size_t info_before = run.before[0].size();

    struct Case {
        const char* name;
        std::array<std::size_t, 3> bytes;  // of the cut-short run's appends
        std::array<bool, 3> registered_in;
        std::string finding;
    };
    const std::string found = " bytes past its length of ";
    const std::string since = " that run was adding: users were added since";
    for (const Case& c : std::vector<Case>{
             {"after whole links",
              {2 * r[0], 2 * r[1], 2 * r[2]},
              {true, true, true},
              "C:\\CVL\\USERS.INF holds " + std::to_string(3 * r[0]) + found +
                  std::to_string(info_before) +
                  " bytes before the run that was cut short, and the record at byte " +
                  std::to_string(info_before + 2 * r[0]) + " is not the link user " + run.users[2] +
                  since},
             {"after every link",
              {4 * r[0], 4 * r[1], 4 * r[2]},
              {true, true, true},
              "C:\\CVL\\USERS.INF holds " + std::to_string(5 * r[0]) + found +
                  std::to_string(info_before) +
                  " bytes before the run that was cut short, more than the 4 link users that run "
                  "was adding: users were added since"},
             {"in the users file, after a link",
              {r[0], r[1], r[2]},
              {false, true, false},
              "C:\\CVL\\USERS holds 800" + found + std::to_string(users_before) +
                  " bytes before the run that was cut short, and the record at byte " +
                  std::to_string(users_before + 400) + " is not the link user " + run.users[1] +
                  since},
             {"in the index, after a part entry",
              {0, 0, 10},
              {false, false, true},
              "C:\\CVL\\CVLNDX.Z holds 37" + found + std::to_string(index_before) +
                  " bytes before the run that was cut short, and the record at byte " +
                  std::to_string(index_before) + " is not the link user " + run.users[0] + since},
         }) {
        Board board;
        leave_cut_short(board, c.bytes);
        std::vector<Bytes> files = user_files(board);
        for (std::size_t i = 0; i < 3; ++i) {
            if (c.registered_in[i]) {
                files[i] = files[i] + registered[i];
            }
        }
        write_user_files(board, files);
        const testing::FileTree before = testing::file_tree(board.root());
        expect_refused(board, before, c.finding, c.name);
    }
}

// A journal that someone else wrote, or that no longer fits the board, is
// never acted on: it would cut the board's users, or files that are none of
// the user files, or create files. Nothing changes anywhere.
TEST(UserJournalTest, JournalTheFilesDoNotBearOutChangesNothing) {
    const SampleRun& run = sample_run();
    auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = run.journal;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    const std::string users_length = std::to_string(run.before[1].size());
    const std::string info_length = std::to_string(run.before[0].size());
    const std::string info_line = info_length + " " + std::to_string(run.record[0]) + " ";
    struct Case {
        const char* name;
        std::string journal;
        std::string finding;
    };
    for (const Case& c : std::vector<Case>{
             {"every user of the board cut", with(users_length + " 400", "0 400"),
              "C:\\CVL\\USERS holds " + users_length +
                  " bytes past its length of 0 bytes before the run that was cut short, more than "
                  "the 4 link users that run was adding: users were added since"},
             {"the board's configuration named", with("C:\\CVL\\USERS.INF", "C:\\CVL\\CORVALE.DAT"),
              kJournalName +
                  " names C:\\CVL\\CORVALE.DAT where the board's users information file is "
                  "C:\\CVL\\USERS.INF"},
             {"a mailer's file named", with("C:\\CVL\\USERS\n", "C:\\KAVRIN\\NODE1.CFG\n"),
              kJournalName + " names C:\\KAVRIN\\NODE1.CFG where the board's users file is "
                             "C:\\CVL\\USERS"},
             {"a new file named", with("C:\\CVL\\CVLNDX.Z", "C:\\CVL\\NEW.DAT"),
              kJournalName +
                  " names C:\\CVL\\NEW.DAT where the board's name index is C:\\CVL\\CVLNDX.Z"},
             {"a host file named", with("C:\\CVL\\USERS\n", "/etc/passwd\n"),
              kJournalName + " names /etc/passwd where the board's users file is C:\\CVL\\USERS"},
             {"a length above the file's",
              with(info_line, "9999999 " + std::to_string(run.record[0]) + " "),
              "the journal gives C:\\CVL\\USERS.INF a length of 9999999 bytes before the run, but "
              "it is " +
                  info_length + " bytes long"},
             {"a board user named as a link user", with(run.users[0] + "\n", "Alice Example\n"),
              kJournalName + " is no journal this kvtocvl wrote: line 6 is not the name of a link "
                             "user"},
         }) {
        Board board;
        leave_cut_short(board, {0, 0, 0});
        board.write_text(kJournal, c.journal);
        const testing::FileTree before = testing::file_tree(board.root());
        expect_refused(board, before, c.finding, c.name);
        EXPECT_FALSE(board.exists("CVL/NEW.DAT")) << c.name;
    }
}

// The host file system, except that the journal's presence cannot be
// told, or its open fails, or its reads fail.
class TroubledJournal : public testing::ForwardingFileSystem {
  public:
    enum class Trouble { presence, open, read };
    TroubledJournal(vfs::FileSystem& host, Trouble trouble)
        : ForwardingFileSystem(host), trouble_(trouble) {}
    Result<vfs::Presence> presence(const std::string& dos_name) override {
        if (dos_name == kJournalName && trouble_ == Trouble::presence) {
            return kvtocvl::fail("cannot look at /srv/bbs/CVL/KVTOCVL.JNL: Permission denied");
        }
        return host_.presence(dos_name);
    }
    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        if (dos_name == kJournalName && trouble_ == Trouble::open) {
            return kvtocvl::fail("cannot open /srv/bbs/CVL/KVTOCVL.JNL: Permission denied");
        }
        Opened file = host_.open(dos_name, mode);
        if (!file || dos_name != kJournalName) {
            return file;
        }
        return std::unique_ptr<vfs::File>(std::make_unique<Unreadable>(*std::move(file)));
    }

  private:
    struct Unreadable : testing::ForwardingFile {
        using ForwardingFile::ForwardingFile;
        Result<std::size_t> read(void*, std::size_t) override {
            return kvtocvl::fail("Input/output error");
        }
    };
    Trouble trouble_;
};

// A journal that is there but cannot be opened or read, or is no plain
// file, is never taken for no journal (the links would be appended again
// after the cut-short run's): the run stops before any change. So does one
// past any journal's size.
TEST(UserJournalTest, JournalThatCannotBeReadStopsTheRun) {
    using Trouble = TroubledJournal::Trouble;
    struct Case {
        const char* name;
        Trouble trouble;
        std::string finding;
    };
    for (const Case& c : std::vector<Case>{
             {"its presence cannot be told", Trouble::presence,
              "cannot tell whether there is a journal " + kJournalName +
                  ": cannot look at /srv/bbs/CVL/KVTOCVL.JNL: Permission denied"},
             {"it cannot be opened", Trouble::open,
              "cannot read the journal " + kJournalName +
                  ": cannot open /srv/bbs/CVL/KVTOCVL.JNL: Permission denied"},
             {"it cannot be read", Trouble::read,
              "cannot read " + kJournalName + ": Input/output error"},
         }) {
        Board board;
        leave_cut_short(board, {sample_run().record[0], 0, 0});
        const std::vector<Bytes> before = user_files(board);
        testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
            return std::make_unique<TroubledJournal>(host, c.trouble);
        });
        EXPECT_EQ(repair_user_files(run.context()), 1) << c.name;
        EXPECT_EQ(board.console.errors(), "kvtocvl: " + c.finding + kNothingCut) << c.name;
        EXPECT_TRUE(user_files(board) == before) << c.name;
        EXPECT_TRUE(board.exists(kJournal)) << c.name;
    }
    struct Found {
        const char* name;
        void (*make)(const Board& board);
        std::string finding;
    };
    for (const Found& c : std::vector<Found>{
             {"a folder",
              [](const Board& board) {
                  board.remove(kJournal);
                  fs::create_directory(board.host(kJournal));
              },
              kJournalName + " is no plain file, so no journal kvtocvl wrote"},
             {"longer than any journal",
              [](const Board& board) {
                  board.write_text(kJournal, sample_run().journal + std::string(3 << 20, 'x'));
              },
              kJournalName + " is longer than any journal kvtocvl writes ("},
         }) {
        Board board;
        leave_cut_short(board, {0, 0, 0});
        c.make(board);
        const testing::FileTree before = testing::file_tree(board.root());
        EXPECT_EQ(board.run_main(), 1) << c.name;
        EXPECT_TRUE(contains(board.console.errors(), "kvtocvl: " + c.finding))
            << c.name << board.console.errors();
        EXPECT_TRUE(contains(board.console.errors(), kNothingCut)) << c.name;
        EXPECT_TRUE(testing::file_tree(board.root()) == before) << c.name;
        EXPECT_TRUE(fs::exists(board.host(kJournal))) << c.name;
    }
}

#ifndef _WIN32
// The journal is the tool's own: readable and writable by its owner alone,
// whatever the umask lets through.
TEST(UserJournalTest, JournalIsItsOwnersAlone) {
    Board board;
    testing::copy_sample_board(board);
    const mode_t old_mask = umask(0);
    {
        testing::WrappedRun run(
            board, [](vfs::FileSystem& host) { return std::make_unique<JournalKeeper>(host); });
        EXPECT_EQ(read_links(run.context()), 1);
        cleanup(run.context());
    }
    umask(old_mask);
    struct stat info {};
    ASSERT_EQ(stat(board.host(kJournal).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
#endif

// The n-th open for appending of one file gives a file whose truncation
// works but whose finish fails, as a sync that fails would.
class FailingFinish : public testing::ForwardingFileSystem {
  public:
    FailingFinish(vfs::FileSystem& host, std::string name)
        : ForwardingFileSystem(host), name_(std::move(name)) {}
    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        Opened file = host_.open(dos_name, mode);
        if (!file || dos_name != name_ || mode != vfs::OpenMode::append) {
            return file;
        }
        return std::unique_ptr<vfs::File>(std::make_unique<Unfinished>(*std::move(file)));
    }

  private:
    struct Unfinished : testing::ForwardingFile {
        using ForwardingFile::ForwardingFile;
        Status finish() override {
            (void)inner_->finish();
            return kvtocvl::fail("Input/output error");
        }
    };
    std::string name_;
};

// A file that cannot be cut back stops the run with the journal kept, and
// every other file is cut back all the same; the next run cuts back the
// rest and goes on.
TEST(UserJournalTest, FileThatCannotBeCutBackKeepsTheJournal) {
    const SampleRun& run = sample_run();
    const auto& r = run.record;
    for (const char* failing : {"C:\\CVL\\USERS.INF", "C:\\CVL\\USERS", "C:\\CVL\\CVLNDX.Z"}) {
        Board board;
        leave_cut_short(board, {2 * r[0], 2 * r[1], 2 * r[2]});
        {
            testing::WrappedRun cut(board, [&](vfs::FileSystem& host) {
                return std::make_unique<FailingFinish>(host, failing);
            });
            EXPECT_EQ(repair_user_files(cut.context()), 1) << failing;
        }
        EXPECT_TRUE(contains(board.console.errors(),
                             std::string("kvtocvl: cannot cut ") + failing + " back to "))
            << failing << board.console.errors();
        EXPECT_TRUE(board.exists(kJournal)) << failing;
        // A finish that fails may have cut the file all the same; every
        // other file is cut.
        const std::vector<Bytes> after = user_files(board);
        for (std::size_t i = 0; i < 3; ++i) {
            if (std::string(failing).ends_with(fs::path(kUserFiles[i]).filename().string())) {
                continue;
            }
            EXPECT_TRUE(after[i] == run.before[i]) << failing << ": " << kUserFiles[i];
        }
        board.console.clear();
        EXPECT_EQ(repair_user_files(board.context()), 0) << failing << board.console.errors();
        EXPECT_TRUE(user_files(board) == run.before) << failing;
        EXPECT_FALSE(board.exists(kJournal)) << failing;
    }
}

// A journal that cannot be put on the disk whole: no link user is added,
// the files stay as they were and no journal is left.
TEST(UserJournalTest, JournalThatCannotBeWrittenAddsNoLinkUser) {
    using testing::FailingFileSystem;
    for (FailingFileSystem::Failure failure :
         {FailingFileSystem::Failure::open, FailingFileSystem::Failure::write}) {
        Board board;
        testing::copy_sample_board(board);
        const std::vector<Bytes> before = user_files(board);
        {
            testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
                return std::make_unique<FailingFileSystem>(host, kJournalName, vfs::OpenMode::write,
                                                           1, failure, 10);
            });
            EXPECT_EQ(read_links(run.context()), 1);
            cleanup(run.context());
        }
        EXPECT_TRUE(contains(board.console.errors(), kJournalName)) << board.console.errors();
        EXPECT_TRUE(contains(board.console.errors(), "; no link user added\n"))
            << board.console.errors();
        EXPECT_TRUE(user_files(board) == before);
        EXPECT_FALSE(board.exists(kJournal));
    }
}

// Files whose writes to one name throw, fall short, or fall short and say
// nothing, at the n-th write; and whose opens of that name for appending
// after the first fail when asked to (the undo's open).
class TrippingFileSystem : public testing::ForwardingFileSystem {
  public:
    enum class Trip { throws, falls_short, lies };
    TrippingFileSystem(vfs::FileSystem& host, std::string name, int nth_write, Trip trip,
                       bool refuse_reopen)
        : ForwardingFileSystem(host),
          name_(std::move(name)),
          nth_(nth_write),
          trip_(trip),
          refuse_reopen_(refuse_reopen) {}

    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        if (dos_name != name_) {
            return host_.open(dos_name, mode);
        }
        if (mode == vfs::OpenMode::append && ++appends_ > 1 && refuse_reopen_) {
            return kvtocvl::fail("cannot open " + dos_name + ": Permission denied");
        }
        Opened file = host_.open(dos_name, mode);
        if (!file) {
            return file;
        }
        return std::unique_ptr<vfs::File>(std::make_unique<Tripping>(*std::move(file), *this));
    }

  private:
    class Tripping : public testing::ForwardingFile {
      public:
        Tripping(std::unique_ptr<vfs::File> inner, TrippingFileSystem& owner)
            : ForwardingFile(std::move(inner)), owner_(owner) {}
        // A write that falls short keeps half its bytes; one that lies says
        // nothing of it, as a disk that lies would: only the files' lengths
        // at the end show it.
        Status write(const void* source, std::size_t count) override {
            if (++owner_.writes_ == owner_.nth_) {
                if (owner_.trip_ == Trip::throws) {
                    throw std::bad_alloc();
                }
                (void)inner_->write(source, count / 2);
                return owner_.trip_ == Trip::lies
                           ? Status()
                           : Status(kvtocvl::fail("No space left on device"));
            }
            return inner_->write(source, count);
        }

      private:
        TrippingFileSystem& owner_;
    };

    std::string name_;
    int nth_;
    Trip trip_;
    bool refuse_reopen_;
    int appends_ = 0;
    int writes_ = 0;
};

// The sample's four links with the second one's users record tripping: an
// exception or a short write takes the link out of all three files; when the
// undo cannot open the file either, the journal stays and the next run's
// repair leaves the files as before the run. A short write that said nothing
// shows in the lengths at the end: every link of the run is taken out. Each
// append goes on at once, so that the trip falls on the second link.
TEST(UserJournalTest, LinkThatFailsMidwayIsTakenOutOrLeftToTheJournal) {
    using Trip = TrippingFileSystem::Trip;
    enum class Left { first_link, journal, nothing };
    const std::vector<Bytes>& all_links = sample_run().after;

    struct Case {
        const char* name;
        Trip trip;
        bool refuse_reopen;
        Left left;
    };
    for (const Case& c : std::vector<Case>{
             {"write throws", Trip::throws, false, Left::first_link},
             {"write falls short", Trip::falls_short, false, Left::first_link},
             {"write throws, undo fails", Trip::throws, true, Left::journal},
             {"write falls short, undo fails", Trip::falls_short, true, Left::journal},
             {"write falls short and says nothing", Trip::lies, false, Left::nothing}}) {
        Board board;
        testing::copy_sample_board(board);
        const std::vector<Bytes> before = user_files(board);
        {
            testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
                return std::make_unique<TrippingFileSystem>(host, "C:\\CVL\\USERS", 2, c.trip,
                                                            c.refuse_reopen);
            });
            run.context().echo.user_append_block_bytes = 0;
            EXPECT_EQ(read_links(run.context()), 1) << c.name;
            cleanup(run.context());
        }
        EXPECT_NE(board.console.errors(), "") << c.name;
        std::vector<Bytes> after = user_files(board);
        switch (c.left) {
            case Left::first_link:
                EXPECT_FALSE(board.exists(kJournal)) << c.name;
                for (std::size_t i = 0; i < after.size(); ++i) {
                    std::size_t one_link = (all_links[i].size() - before[i].size()) / 4;
                    EXPECT_EQ(after[i].size(), before[i].size() + one_link)
                        << c.name << kUserFiles[i];
                    EXPECT_TRUE(std::equal(after[i].begin(), after[i].end(), all_links[i].begin()))
                        << c.name << kUserFiles[i];
                }
                break;
            case Left::journal:
                ASSERT_TRUE(board.exists(kJournal)) << c.name;
                board.console.clear();
                EXPECT_EQ(repair_user_files(board.context()), 0)
                    << c.name << board.console.errors();
                EXPECT_TRUE(user_files(board) == before) << c.name;
                EXPECT_FALSE(board.exists(kJournal)) << c.name;
                break;
            case Left::nothing:
                EXPECT_TRUE(after == before) << c.name;
                EXPECT_FALSE(board.exists(kJournal)) << c.name;
                break;
        }
    }
}

// A run cut short left its journal and longer user files. A dry run tells
// of the repair and converts in memory: no file on disk changes, none is
// made (no lock file, no journal, no temporary) and none is removed.
TEST(UserJournalTest, DryRunRepairsInMemoryOnly) {
    Board board;
    leave_cut_short(board, {0, 500, 0});
    const auto on_disk = testing::file_tree(board.root());

    ASSERT_EQ(board.run_main({"--dry-run", "--drive", "C:=" + board.root().string(), "C:\\KAVRIN"}),
              0)
        << board.console.errors();
    EXPECT_TRUE(
        contains(board.console.errors(), "an earlier run was cut short while adding link users"))
        << board.console.errors();
    EXPECT_TRUE(testing::file_tree(board.root()) == on_disk);
}

// With --backup the journal is the tool's own: it never stands in the
// manifest, and the repair of a cut-short run happens before the backup, so
// that a restore puts back the repaired board and leaves no journal.
TEST(UserJournalTest, BackupHoldsTheRepairedBoardAndNoJournal) {
    Board board;
    const auto& r = sample_run().record;
    leave_cut_short(board, {r[0] + 300, r[1] + 200, 0});
    Board scratch;
    const fs::path backups = scratch.root() / "backups";

    ASSERT_EQ(board.run_main({"--backup", backups.string(), "--drive",
                              "C:=" + board.root().string(), "C:\\KAVRIN"}),
              0)
        << board.console.errors();
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(backups)) {
        folders.push_back(entry.path());
    }
    ASSERT_EQ(folders.size(), 1u);
    std::ostringstream manifest;
    manifest << std::ifstream(folders[0] / "manifest.tsv").rdbuf();
    EXPECT_EQ(manifest.str().find("KVTOCVL"), std::string::npos) << manifest.str();

    board.console.clear();
    ASSERT_EQ(board.run_main({"--restore", folders[0].string()}), 0) << board.console.errors();
    EXPECT_TRUE(user_files(board) == sample_run().before);
    EXPECT_FALSE(board.exists(kJournal));
    EXPECT_FALSE(board.exists("CVL/KVTOCVL.LCK"));
}

}  // namespace
}  // namespace kvtocvl
