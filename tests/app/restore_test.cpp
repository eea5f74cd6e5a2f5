// Tests of --backup and --restore through the program: a restore puts the
// board back byte for byte, a damaged backup is refused and changes nothing,
// a copy that cannot be made leaves the file unchanged.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "app/restore.h"
#include "app/run.h"
#include "platform/board_lock.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/failing_file_system.h"
#include "support/forwarding_file_system.h"
#include "vfs/backup_file_system.h"
#include "vfs/host_file_system.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::Board;

// The caller's options go first, so an option that takes a value, such as --backup with its
// directory, stays in front of that value. The board's host root is mounted as C:, which lets the
// same DOS names serve every temporary board.
std::vector<std::string> run_arguments(const Board& board, std::vector<std::string> options) {
    options.insert(options.end(), {"--drive", "C:=" + board.root().string(), "C:\\KAVRIN"});
    return options;
}

// The run folders under a backup directory, in name order.
std::vector<fs::path> run_folders(const fs::path& directory) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(directory)) {
        folders.push_back(entry.path());
    }
    // A directory iterator gives entries in no set order. backed_up_run takes the last folder as
    // that of the newest run, so it relies on run folders whose names sort in the order of the
    // runs.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Holds the backups under the root of a second board, so that a snapshot of the board under test
// does not take in the backup folders. Each test makes its own board and passes it to the helpers.
class BackupRestoreTest : public ::testing::Test {
  protected:
    // A run with --backup into the scratch directory; its run folder.
    fs::path backed_up_run(Board& board, int expected_status = 0) {
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void. An unexpected status is therefore noted and the test goes on with the
        // folder it finds.
        EXPECT_EQ(board.run_main(run_arguments(board, {"--backup", backups_.string()})),
                  expected_status)
            << board.console.output();
        std::vector<fs::path> folders = run_folders(backups_);
        // With no folder at all, back() would be undefined, so the failure is recorded here and an
        // empty path is returned.
        EXPECT_FALSE(folders.empty());
        return folders.empty() ? fs::path() : folders.back();
    }
    int restore(Board& board, const fs::path& folder) {
        // The text of the run is dropped first, so what a test then finds in the console comes
        // from the restore alone.
        board.console.clear();
        return board.run_main({"--restore", folder.string()});
    }

    // Declared before backups_, whose initializer calls scratch_.root(); members are initialized
    // in the order of their declaration.
    Board scratch_;
    fs::path backups_ = scratch_.root() / "backups";
};

// Each case prepares a board, takes a snapshot, runs with --backup and restores. The snapshot
// after the restore must equal the first one, whether the run succeeded or failed.
TEST_F(BackupRestoreTest, RestoreLeavesTheBoardAsBeforeTheRun) {
    struct Case {
        const char* name;
        std::function<void(Board&)> prepare;
        // The status expected of the run, not of the restore: a run that fails with 1 must still
        // leave a backup that restores with 0.
        int status;
        const char* told;  // one of the lines of the restore
    };
    for (const Case& c : std::vector<Case>{
             {"no table exists yet", [](Board&) {}, 0, "kvtocvl: restored C:\\CVL\\USERS at "},
             {"some tables exist, some do not",
              [](Board& board) {
                  // A first run without --backup creates the tables. Two are then removed and one
                  // is altered, so the run under test has to create some files and replace others,
                  // and the restore must both remove and put back.
                  ASSERT_EQ(board.run_main(run_arguments(board, {"-q"})), 0);
                  board.remove("CVL/FIDO/AREAS.DAT");
                  board.remove("CVL/FIDO/PASSTHRU/PTARS.DAT");
                  testing::Bytes phones = board.read("CVL/FIDO/PHONEX.DAT");
                  // XOR with 0x55 changes the byte whatever its value was. The snapshot is taken
                  // after this, so the restore has to give back the altered byte and not the table
                  // as the first run wrote it.
                  phones[5] ^= 0x55;
                  board.write("CVL/FIDO/PHONEX.DAT", phones);
              },
              0, "kvtocvl: removed C:\\CVL\\FIDO\\AREAS.DAT at "},
             {"a run that fails late", [](Board& board) { board.remove("CVL/CNAMES.ADD"); }, 1,
              "kvtocvl: restored C:\\CVL\\CVLNDX.Z at "},
         }) {
        Board board;
        testing::copy_sample_board(board);
        c.prepare(board);
        board.console.clear();
        testing::TreeSnapshot before = testing::snapshot(board.root(), false);
        fs::path folder = backed_up_run(board, c.status);
        EXPECT_NE(board.console.errors().find("are in " + folder.string() + "; --restore"),
                  std::string::npos)
            << c.name << board.console.errors();
        // Guards the test itself: had the run changed nothing, the comparison after the restore
        // would pass without proving anything.
        EXPECT_FALSE(testing::snapshot(board.root(), false) == before) << c.name;

        ASSERT_EQ(restore(board, folder), 0) << c.name << board.console.errors();
        testing::TreeSnapshot after = testing::snapshot(board.root(), false);
        EXPECT_TRUE(after == before) << c.name << ":" << testing::tree_differences(before, after);
        // The expected text stops after " at " because the host path that follows differs with
        // each temporary board.
        EXPECT_NE(board.console.errors().find(c.told), std::string::npos)
            << c.name << board.console.errors();
        EXPECT_EQ(board.console.output(), "") << "standard output is only the listing";
        // backups_ is shared by the cases while the board is new for each, so the folder is
        // emptied to keep one case's backup from being taken for the next one's.
        fs::remove_all(backups_);
    }
}

// Each run gets a folder of its own; restoring the later one gives the
// board as the earlier run left it.
TEST_F(BackupRestoreTest, EveryRunHasItsOwnFolder) {
    Board board;
    testing::copy_sample_board(board);
    fs::path first = backed_up_run(board);
    // Taken between the two runs: this is the state the second backup has to give back, not that
    // of the untouched sample board.
    testing::TreeSnapshot after_first = testing::snapshot(board.root(), false);
    board.console.clear();
    fs::path second = backed_up_run(board);
    ASSERT_EQ(run_folders(backups_).size(), 2u);
    EXPECT_NE(first, second);
    ASSERT_EQ(restore(board, second), 0) << board.console.errors();
    EXPECT_TRUE(testing::snapshot(board.root(), false) == after_first);
}

TEST_F(BackupRestoreTest, DryRestoreOnlyTells) {
    Board board;
    testing::copy_sample_board(board);
    fs::path folder = backed_up_run(board);
    testing::TreeSnapshot before = testing::snapshot(board.root());
    board.console.clear();
    ASSERT_EQ(board.run_main({"--dry-run", "--restore", folder.string()}), 0);
    EXPECT_TRUE(testing::snapshot(board.root()) == before);
    EXPECT_NE(board.console.errors().find("kvtocvl: would restore C:\\CVL\\USERS at "),
              std::string::npos);
    EXPECT_NE(board.console.errors().find("kvtocvl: would remove C:\\CVL\\FIDO\\AKAS.DAT at "),
              std::string::npos)
        << board.console.errors();
}

// Each case harms the backup folder and not the board. The restore must give the reason, say that
// nothing was changed, and leave the board as the run left it.
TEST_F(BackupRestoreTest, DamagedBackupIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* reason;
    };
    // Flips the lowest bit of one byte, for example 0x61 to 0x60, so the file keeps its length and
    // only its contents tell of the damage. The file must be longer than `at`.
    auto flip_byte = [](const fs::path& file, std::size_t at) {
        std::string text = testing::host_file_text(file);
        text[at] = static_cast<char>(text[at] ^ 0x01);
        std::ofstream(file, std::ios::binary) << text;
    };
    // Whichever copy the iterator gives first will do, but the run must have saved at least one.
    auto first_copy = [](const fs::path& folder) {
        return fs::directory_iterator(folder / "files")->path();
    };
    for (const Case& c : std::vector<Case>{
             {"a changed byte in a saved copy",
              [&](const fs::path& folder) { flip_byte(first_copy(folder), 7); },
              "does not match its checksum"},
             {"a saved copy missing",
              [&](const fs::path& folder) { fs::remove(first_copy(folder)); }, "is missing"},
             {"a changed byte in the manifest",
              [&](const fs::path& folder) { flip_byte(folder / "manifest.tsv", 120); },
              "its manifest is damaged"},
             {"the manifest cut short",
              [](const fs::path& folder) {
                  // Read in full before the stream is opened, since opening it for writing empties
                  // the file. The half that is dropped includes the checksum line at the end.
                  std::string text = testing::host_file_text(folder / "manifest.tsv");
                  std::ofstream(folder / "manifest.tsv", std::ios::binary)
                      << text.substr(0, text.size() / 2);
              },
              "its manifest is damaged"},
             {"the manifest missing",
              [](const fs::path& folder) { fs::remove(folder / "manifest.tsv"); },
              "holds no manifest.tsv"},
         }) {
        Board board;
        testing::copy_sample_board(board);
        fs::path folder = backed_up_run(board);
        c.damage(folder);
        testing::TreeSnapshot before = testing::snapshot(board.root());
        EXPECT_EQ(restore(board, folder), 1) << c.name;
        EXPECT_TRUE(testing::snapshot(board.root()) == before) << c.name;
        const std::string& errors = board.console.errors();
        EXPECT_NE(errors.find(c.reason), std::string::npos) << c.name << ": " << errors;
        EXPECT_NE(errors.find("nothing was changed"), std::string::npos) << c.name;
        fs::remove_all(backups_);
    }
}

// A manifest that names one place twice is refused whole, though its
// checksum line fits.
TEST_F(BackupRestoreTest, APlaceNamedTwiceIsRefused) {
    Board board;
    testing::copy_sample_board(board);
    fs::path folder = backed_up_run(board);
    std::string text = testing::host_file_text(folder / "manifest.tsv");
    // An entry with a saved copy begins with "files/" at the start of a line. The match begins at
    // the newline before it, so 1 is added to reach the entry itself.
    std::size_t first = text.find("\nfiles/") + 1;
    // The length takes in the closing newline: with the entry at 10 and its newline at 50, 50 + 1
    // - 10 = 41 characters are copied, positions 10 to 50.
    std::string line = text.substr(first, text.find('\n', first) + 1 - first);
    // The old checksum line is cut off, the copied entry is added and the checksum is made anew
    // over the result. Otherwise the manifest would be refused as damaged and the repeated entry
    // would not be what is tested.
    std::string body = text.substr(0, text.rfind("# end sha256 ")) + line;
    std::ofstream(folder / "manifest.tsv", std::ios::binary)
        << body + "# end sha256 " + vfs::sha256_hex(body) + "\n";
    testing::TreeSnapshot before = testing::snapshot(board.root());
    EXPECT_EQ(restore(board, folder), 1);
    EXPECT_TRUE(testing::snapshot(board.root()) == before);
    EXPECT_NE(board.console.errors().find(" stands twice; nothing was changed"), std::string::npos)
        << board.console.errors();
}

// While a run holds the board, a restore of it is refused before anything
// changes.
TEST_F(BackupRestoreTest, ARestoreTakesTheBoardLock) {
    Board board;
    testing::copy_sample_board(board);
    fs::path folder = backed_up_run(board);
    testing::TreeSnapshot before = testing::snapshot(board.root(), false);
    {
        // The lock lives as long as `held`, so the inner block decides when it is given up: the
        // restore inside must fail and the one after the block must succeed. The holder is this
        // same process, and the restore is refused all the same.
        Result<platform::BoardLock> held =
            platform::BoardLock::take(board.host("CVL"), platform::BoardLock::Mode::create_file);
        ASSERT_TRUE(held) << held.reason();
        EXPECT_EQ(restore(board, folder), 1);
        EXPECT_NE(board.console.errors().find("another kvtocvl run is converting this board"),
                  std::string::npos)
            << board.console.errors();
        // Taking the lock may itself create this file, so it is left out of both snapshots; the
        // comparison is about the board's own files.
        before.erase("CVL/KVTOCVL.LCK");
        testing::TreeSnapshot during = testing::snapshot(board.root(), false);
        during.erase("CVL/KVTOCVL.LCK");
        EXPECT_TRUE(during == before) << testing::tree_differences(before, during);
    }
    EXPECT_EQ(restore(board, folder), 0) << board.console.errors();
}

// The board's files as a restore writes them: every replacement fails when
// it is finished (a close that fails after a good copy), or writes one byte
// other than it was given (what the read-back check is for).
class SpoiltReplacements : public testing::ForwardingFileSystem {
  public:
    enum class Spoil { failed_close, changed_byte };
    SpoiltReplacements(vfs::FileSystem& host, Spoil spoil)
        : ForwardingFileSystem(host), spoil_(spoil) {}

    // Only replacements are wrapped. A replacement that could not be opened is passed on with its
    // own reason, as there is no file to spoil.
    Opened replace(const std::string& name, const vfs::ReplaceOptions& options = {}) override {
        Opened file = host_.replace(name, options);
        if (!file) {
            return file;
        }
        return std::unique_ptr<vfs::File>(std::make_unique<Spoilt>(*std::move(file), spoil_));
    }

  private:
    class Spoilt : public testing::ForwardingFile {
      public:
        Spoilt(std::unique_ptr<vfs::File> inner, Spoil spoil)
            : ForwardingFile(std::move(inner)), spoil_(spoil) {}
        Status write(const void* source, std::size_t count) override {
            // Only the first write that carries data is altered, once per file. Empty writes have
            // no first byte to change, and a failed_close file gets its data unaltered, so that
            // only its finish fails.
            if (spoil_ != Spoil::changed_byte || count == 0 || changed_) {
                return inner_->write(source, count);
            }
            // The source is const and belongs to the caller, so a copy is altered. Flipping 0x20
            // turns 'A' (0x41) into 'a' (0x61), for example, and the count stays the same, so the
            // size does not give the change away.
            std::string bytes(static_cast<const char*>(source), count);
            bytes[0] = static_cast<char>(bytes[0] ^ 0x20);
            changed_ = true;
            return inner_->write(bytes.data(), bytes.size());
        }
        Status finish() override {
            if (spoil_ == Spoil::failed_close) {
                // Once this has run inner_ is empty, so the file must not be written or finished
                // again.
                inner_.reset();  // closed, the replacement discarded
                return kvtocvl::fail("Input/output error");
            }
            return inner_->finish();
        }

      private:
        Spoil spoil_;
        bool changed_ = false;
    };

    Spoil spoil_;
};

// A file a restore could not put back is told with its reason and fails the
// restore; a restore that then goes well puts the board back whole.
TEST_F(BackupRestoreTest, AFileNotPutBackFailsTheRestoreWithItsReason) {
    using Spoil = SpoiltReplacements::Spoil;
    struct Case {
        Spoil spoil;
        std::string told;
    };
    for (const Case& c : std::vector<Case>{
             {Spoil::failed_close, ": Input/output error\n"},
             {Spoil::changed_byte, ", but it does not match its checksum when read back\n"},
         }) {
        Board board;
        testing::copy_sample_board(board);
        testing::TreeSnapshot before = testing::snapshot(board.root(), false);
        fs::path folder = backed_up_run(board);
        board.console.clear();
        RestoreOptions spoilt;
        // The restore is called directly here, since the wrapper is passed in its options and not
        // on a command line. It is given the host file system and returns the one that spoils the
        // replacements written through it.
        spoilt.wrap = [&](vfs::FileSystem& host) {
            return std::make_unique<SpoiltReplacements>(host, c.spoil);
        };
        EXPECT_EQ(restore_backup(folder, board.console, spoilt), 1) << board.console.errors();
        const std::string& errors = board.console.errors();
        const std::string users = "C:\\CVL\\USERS at " + board.host_text("CVL/USERS");
        // For failed_close the line is "could not restore C:\CVL\USERS at <host path>: cannot
        // write C:\CVL\USERS: Input/output error". For changed_byte it is "restored C:\CVL\USERS
        // at <host path>, but it does not match its checksum when read back".
        EXPECT_NE(
            errors.find(
                (c.spoil == Spoil::failed_close ? "could not restore " : "restored ") + users +
                (c.spoil == Spoil::failed_close ? std::string(": cannot write C:\\CVL\\USERS")
                                                : std::string()) +
                c.told),
            std::string::npos)
            << errors;
        EXPECT_NE(errors.find(" files could not be put back from "), std::string::npos) << errors;

        // A file that read back other than its copy is as neither the run nor
        // the backup left it: only --force puts it back.
        board.console.clear();
        std::vector<std::string> again = {"--restore", folder.string()};
        // After a failed close the files are still as the run left them, so the second restore
        // needs no --force; after a changed byte the plain restore must first be refused.
        if (c.spoil == Spoil::changed_byte) {
            EXPECT_EQ(board.run_main(again), 1);
            EXPECT_NE(board.console.errors().find("changed since the run"), std::string::npos)
                << board.console.errors();
            again.push_back("--force");
        }
        ASSERT_EQ(board.run_main(again), 0) << board.console.errors();
        testing::TreeSnapshot after = testing::snapshot(board.root(), false);
        EXPECT_TRUE(after == before) << testing::tree_differences(before, after);
        fs::remove_all(backups_);
    }
}

// The backup directory cannot be made: no file is changed, the step reports
// the table it could not open, the run fails.
TEST_F(BackupRestoreTest, NoCopyNoChange) {
    Board board;
    testing::copy_sample_board(board);
    // A plain file in the place of the directory makes creating it fail, also for a privileged
    // user, whom permissions would not stop.
    std::ofstream(backups_) << "a file where the backup directory should go";
    testing::TreeSnapshot before = testing::snapshot(board.root());
    EXPECT_EQ(board.run_main(run_arguments(board, {"--backup", backups_.string()})), 1);
    EXPECT_TRUE(testing::snapshot(board.root()) == before);
    EXPECT_NE(board.console.output().find("Could not open C:\\CVL\\FIDO\\PHONEX.DAT.\n"),
              std::string::npos)
        << board.console.output();
    EXPECT_NE(board.console.errors().find("kvtocvl: cannot back up C:\\CVL\\FIDO\\PHONEX.DAT: "),
              std::string::npos)
        << board.console.errors();
}

// The users file cannot be copied (its read fails) after the information
// file was appended to: the users file stays unchanged, the link is taken
// back out, the run fails, and what was changed is in the backup.
TEST(BackupRunTest, ACopyThatFailsMidRunLeavesItsFileAlone) {
    Board board;
    testing::copy_sample_board(board);
    testing::TreeSnapshot before = testing::snapshot(board.root(), false);
    // The run is put together by hand so that a failure can be placed inside it: the run uses the
    // backup layer, which uses the failing layer, which uses this host file system. Each layer
    // refers to the one below, so they are declared from the bottom up.
    vfs::HostFileSystem host(board.root() / "CVL", {{'C', board.root()}}, &board.console);
    // The first read of USERS counts the users; the second is the copy.
    testing::FailingFileSystem failing(host, "C:\\CVL\\USERS", vfs::OpenMode::read, 2,
                                       testing::FailingFileSystem::Failure::open);
    Board scratch;
    // Names are resolved by the host file system directly, past the failing layer.
    vfs::Resolver resolve = [&host](const std::string& name) { return host.resolve(name); };
    // The copies are stored through a file system of their own that takes host paths, so saving
    // them does not pass through the failing layer.
    vfs::HostFileSystem store = vfs::HostFileSystem::of_host_paths();
    vfs::BackupFileSystem backup(failing, resolve, store, scratch.root(), "run",
                                 {board.host("CVL"), {{'C', board.root()}}});
    RunContext ctx(backup, board.console, board.memory);
    EXPECT_EQ(run(ctx, "C:\\KAVRIN"), 1);
    cleanup(ctx);
    // The restore below is given no --force, so it needs the state of the files after the run to
    // compare with. That state is recorded once cleanup is done.
    ASSERT_TRUE(backup.record_the_end());
    EXPECT_NE(board.console.errors().find("cannot back up C:\\CVL\\USERS: " +
                                          testing::FailingFileSystem::reason_for("C:\\CVL\\USERS") +
                                          "; it is left unchanged\n"),
              std::string::npos)
        << board.console.errors();
    EXPECT_EQ(board.read("CVL/USERS"),
              testing::Bytes(before["CVL/USERS"].bytes.begin(), before["CVL/USERS"].bytes.end()));
    // Only the size is compared here, which is enough to show the append is gone; the full
    // contents are compared after the restore.
    EXPECT_EQ(board.read("CVL/USERS.INF").size(), before["CVL/USERS.INF"].bytes.size())
        << "the link's first append is taken back out";

    // Must hold before the folder is dereferenced below. The information file was changed before
    // the failure, so a backup exists even though USERS was never copied.
    ASSERT_TRUE(backup.folder());
    board.console.clear();
    ASSERT_EQ(restore_backup(*backup.folder(), board.console), 0) << board.console.errors();
    EXPECT_TRUE(testing::snapshot(board.root(), false) == before);
}

}  // namespace
}  // namespace kvtocvl
