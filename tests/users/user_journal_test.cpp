// The user files' journal: a run cut short with the journal left (a kill or a
// power cut) is repaired by the next run; a link that throws or fails midway
// is taken out again, and when even that fails the journal repairs it later.

#include "users/user_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>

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
constexpr const char* kDosNames[] = {"C:\\CVL\\USERS.INF", "C:\\CVL\\USERS", "C:\\CVL\\CVLNDX.Z"};

void copy_sample(const Board& board) {
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
}

std::vector<Bytes> user_files(const Board& board) {
    std::vector<Bytes> files;
    for (const char* name : kUserFiles) {
        files.push_back(board.read(name));
    }
    return files;
}

// The journal a run writes before its first append; the last file's length
// plus `last_extra`.
std::string journal_text(const std::vector<Bytes>& files, std::size_t last_extra = 0) {
    std::string text = "kvtocvl user files 1\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::size_t length = files[i].size() + (i + 1 == files.size() ? last_extra : 0);
        text += std::to_string(length) + " " + kDosNames[i] + "\n";
    }
    return text + "end\n";
}

// A power cut (or a kill) in the middle of the links: the files hold more than
// the journal says, in any mix of whole and part records. The run cuts them
// back first and then converts as if nothing had happened.
TEST(UserJournalTest, RunRepairsWhatACutShortRunLeft) {
    Board reference;
    copy_sample(reference);
    ASSERT_EQ(reference.run_main(), 0) << reference.console.errors();
    const std::vector<Bytes> converted = user_files(reference);

    struct Case {
        const char* name;
        std::vector<std::size_t> extra;  // bytes past the journal's lengths, per file
    };
    for (const Case& c : std::vector<Case>{
             {"nothing appended yet", {0, 0, 0}},
             {"part of an information record", {100, 0, 0}},
             {"a link short of its index entry", {1000, 400, 0}},
             {"whole links and a part", {3000, 1200, 40}},
         }) {
        Board board;
        copy_sample(board);
        std::vector<Bytes> before = user_files(board);
        board.write_text("CVL/KVTOCVL.JNL", journal_text(before));
        for (std::size_t i = 0; i < before.size(); ++i) {
            board.write(kUserFiles[i], before[i] + Bytes(c.extra[i], 0x5A));
        }
        ASSERT_EQ(board.run_main(), 0) << c.name << board.console.errors();
        // The repair's one line, then the closing summary.
        const std::string repaired =
            "kvtocvl: an earlier run was cut short while adding link users; "
            "C:\\CVL\\USERS.INF, C:\\CVL\\USERS, C:\\CVL\\CVLNDX.Z are cut back to their "
            "lengths before it\n";
        EXPECT_EQ(board.console.errors().substr(0, repaired.size()), repaired) << c.name;
        EXPECT_NE(board.console.errors().find("link users added: 4\n"), std::string::npos)
            << c.name;
        EXPECT_TRUE(user_files(board) == converted) << c.name;
        EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
    }
}

// A journal the run cannot trust, or files it cannot cut back: nothing is
// converted, nothing changes, and the journal stays for the next try.
TEST(UserJournalTest, UnusableJournalStopsTheRunBeforeAnyChange) {
    struct Case {
        const char* name;
        std::string journal;  // empty: from the files, the last one named 10 bytes longer
    };
    for (const Case& c : std::vector<Case>{
             {"no end line", "kvtocvl user files 1\n10 C:\\CVL\\USERS\n"},
             {"not a number", "kvtocvl user files 1\nten C:\\CVL\\USERS\nend\n"},
             {"another first line", "user files\n10 C:\\CVL\\USERS\nend\n"},
             {"no files", "kvtocvl user files 1\nend\n"},
             {"a file shorter than the journal says", ""},
         }) {
        Board board;
        copy_sample(board);
        std::vector<Bytes> before = user_files(board);
        board.write_text("CVL/KVTOCVL.JNL",
                         c.journal.empty() ? journal_text(before, 10) : c.journal);
        Bytes journal = board.read("CVL/KVTOCVL.JNL");
        EXPECT_EQ(board.run_main(), 1) << c.name;
        EXPECT_NE(board.console.errors(), "") << c.name;
        EXPECT_TRUE(user_files(board) == before) << c.name;
        EXPECT_TRUE(board.read("CVL/KVTOCVL.JNL") == journal) << c.name;
        EXPECT_FALSE(board.exists("CVL/FIDO/PHONEX.DAT")) << c.name;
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

    std::unique_ptr<vfs::File> open(const std::string& dos_name, vfs::OpenMode mode) override {
        if (dos_name != name_) {
            return host_.open(dos_name, mode);
        }
        if (mode == vfs::OpenMode::append && ++appends_ > 1 && refuse_reopen_) {
            return nullptr;
        }
        std::unique_ptr<vfs::File> file = host_.open(dos_name, mode);
        return file ? std::make_unique<Tripping>(std::move(file), *this) : nullptr;
    }

  private:
    class Tripping : public testing::ForwardingFile {
      public:
        Tripping(std::unique_ptr<vfs::File> inner, TrippingFileSystem& owner)
            : ForwardingFile(std::move(inner)), owner_(owner) {}
        // A write that falls short keeps half its bytes; one that lies says
        // nothing of it, as a disk that lies would: only the files' lengths
        // at the end show it.
        bool write(const void* source, std::size_t count) override {
            if (++owner_.writes_ == owner_.nth_) {
                if (owner_.trip_ == Trip::throws) {
                    throw std::bad_alloc();
                }
                (void)inner_->write(source, count / 2);
                return owner_.trip_ == Trip::lies;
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
// shows in the lengths at the end: every link of the run is taken out.
TEST(UserJournalTest, LinkThatFailsMidwayIsTakenOutOrLeftToTheJournal) {
    using Trip = TrippingFileSystem::Trip;
    enum class Left { first_link, journal, nothing };
    Board whole;
    copy_sample(whole);
    ASSERT_EQ(read_links(whole.context()), 0);
    const std::vector<Bytes> all_links = user_files(whole);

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
        copy_sample(board);
        const std::vector<Bytes> before = user_files(board);
        {
            testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
                return std::make_unique<TrippingFileSystem>(host, "C:\\CVL\\USERS", 2, c.trip,
                                                            c.refuse_reopen);
            });
            EXPECT_EQ(read_links(run.context()), 1) << c.name;
            cleanup(run.context());
        }
        EXPECT_NE(board.console.errors(), "") << c.name;
        std::vector<Bytes> after = user_files(board);
        switch (c.left) {
            case Left::first_link:
                EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
                for (std::size_t i = 0; i < after.size(); ++i) {
                    std::size_t one_link = (all_links[i].size() - before[i].size()) / 4;
                    EXPECT_EQ(after[i].size(), before[i].size() + one_link)
                        << c.name << kUserFiles[i];
                    EXPECT_TRUE(std::equal(after[i].begin(), after[i].end(), all_links[i].begin()))
                        << c.name << kUserFiles[i];
                }
                break;
            case Left::journal:
                ASSERT_TRUE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
                board.console.clear();
                EXPECT_EQ(repair_user_files(board.context()), 0) << c.name;
                EXPECT_TRUE(user_files(board) == before) << c.name;
                EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
                break;
            case Left::nothing:
                EXPECT_TRUE(after == before) << c.name;
                EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
                break;
        }
    }
}

// A run cut short left its journal and longer user files. A dry run tells
// of the repair and converts in memory: no file on disk changes, none is
// made (no lock file, no journal, no temporary) and none is removed.
TEST(UserJournalTest, DryRunRepairsInMemoryOnly) {
    Board board;
    copy_sample(board);
    std::vector<Bytes> before = user_files(board);
    board.write_text("CVL/KVTOCVL.JNL", journal_text(before));
    board.write("CVL/USERS", before[1] + Bytes(500, 0x5A));
    const auto on_disk = testing::file_tree(board.root());

    ASSERT_EQ(board.run_main({"--dry-run", "--drive", "C:=" + board.root().string(), "C:\\KAVRIN"}),
              0)
        << board.console.errors();
    EXPECT_NE(board.console.errors().find("an earlier run was cut short while adding link users"),
              std::string::npos)
        << board.console.errors();
    EXPECT_TRUE(testing::file_tree(board.root()) == on_disk);
}

// With --backup the journal is the tool's own: it never stands in the
// manifest, and the repair of a cut-short run happens before the backup, so
// that a restore puts back the repaired board and leaves no journal.
TEST(UserJournalTest, BackupHoldsTheRepairedBoardAndNoJournal) {
    Board board;
    copy_sample(board);
    Board scratch;
    const fs::path backups = scratch.root() / "backups";
    std::vector<Bytes> before = user_files(board);
    board.write_text("CVL/KVTOCVL.JNL", journal_text(before));
    board.write("CVL/USERS.INF", before[0] + Bytes(300, 0x5A));
    board.write("CVL/USERS", before[1] + Bytes(400, 0x5A));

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
    EXPECT_TRUE(user_files(board) == before);
    EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL"));
    EXPECT_FALSE(board.exists("CVL/KVTOCVL.LCK"));
}

}  // namespace
}  // namespace kvtocvl
