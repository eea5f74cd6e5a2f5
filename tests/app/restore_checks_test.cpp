// What a restore refuses and what it gives back: a folder another user could
// write, a manifest whose files lead elsewhere than the run's own drives, a
// saved copy that is a link, a manifest too large, files changed since the
// run (unless --force); the files' modes, owners, groups and times; the run
// folders of a --backup directory; a folder of an older version.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/native_file.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "vfs/backup_file_system.h"
#include "vfs/backup_manifest.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
namespace native = platform::native;
using testing::Board;

class RestoreChecksTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::copy_sample_board(board_); }

    // A run with --backup; its run folder.
    fs::path backed_up_run() {
        EXPECT_EQ(board_.run_main({"--backup", backups_.string(), "--drive",
                                   "C:=" + board_.root().string(), "C:\\KAVRIN"}),
                  0)
            << board_.console.output() << board_.console.errors();
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(backups_)) {
            folders.push_back(entry.path());
        }
        std::sort(folders.begin(), folders.end());
        return folders.empty() ? fs::path() : folders.back();
    }
    int restore(const fs::path& folder, std::vector<std::string> options = {}) {
        board_.console.clear();
        options.insert(options.begin(), {"--restore", folder.string()});
        return board_.run_main(options);
    }
    const std::string& errors() const { return board_.console.errors(); }
    bool told(const std::string& part) const { return errors().find(part) != std::string::npos; }

    // The manifest rewritten by `change`, its checksum line made to fit.
    static void tamper(const fs::path& folder,
                       const std::function<void(vfs::BackupManifest&)>& change) {
        Result<vfs::BackupManifest> manifest =
            vfs::parse_manifest(testing::host_file_text(folder / "manifest.tsv"));
        ASSERT_TRUE(manifest) << manifest.reason();
        change(*manifest);
        std::ofstream(folder / "manifest.tsv", std::ios::binary | std::ios::trunc)
            << vfs::manifest_text(*manifest);
    }

    Board board_;
    Board scratch_;
    fs::path backups_ = scratch_.root() / "backups";
};

// A manifest, checksum and all, may have been written by anyone who could
// write the folder: each file is found again by its DOS name through the
// run's own directory and drives, and one that leads anywhere else refuses
// the whole restore before anything changes, naming its line.
TEST_F(RestoreChecksTest, AFileLeadingOutsideTheRunsDrivesRefusesTheRestore) {
    const fs::path folder = backed_up_run();
    Board elsewhere;
    elsewhere.write_text("SECRET", "someone else's");
    struct Case {
        const char* name;
        std::function<void(vfs::BackupManifest&)> change;
        std::string told;
    };
    for (const Case& c : std::vector<Case>{
             {"a host path not where its DOS name leads",
              [&](vfs::BackupManifest& m) { m.entries[0].host_path = elsewhere.host("SECRET"); },
              "line 5 of its manifest (C:\\CVL\\FIDO\\PHONEX.DAT) leads to " +
                  board_.host_text("CVL/FIDO/PHONEX.DAT") + ", not to " +
                  elsewhere.host("SECRET").string() + " where the run found it"},
             {"a DOS name on a drive the run did not mount",
              [&](vfs::BackupManifest& m) {
                  m.entries[0].dos_name = "E:\\SECRET";
                  m.entries[0].host_path = elsewhere.host("SECRET");
              },
              // On a host with drive letters E: is its own drive, elsewhere none.
              native::real_drive_root('E')
                  ? std::string("line 5 of its manifest (E:\\SECRET) leads to E:\\SECRET, not to ")
                  : std::string("line 5 of its manifest (E:\\SECRET) does not lead to a file on "
                                "the run's drives")},
             {"a name from the host's root",
              [&](vfs::BackupManifest& m) {
                  m.mounts.clear();
                  m.directory = elsewhere.root();
                  m.entries[0].dos_name = "\\" + board_.host("CVL/USERS").relative_path().string();
                  m.entries[0].host_path = board_.host("CVL/USERS");
              },
              "outside the run's directory and drives"},
         }) {
        std::string kept = testing::host_file_text(folder / "manifest.tsv");
        tamper(folder, c.change);
        testing::TreeSnapshot before = testing::snapshot(board_.root());
        EXPECT_EQ(restore(folder, {"--force"}), 1) << c.name;
        EXPECT_TRUE(told(c.told)) << c.name << ": " << errors();
        EXPECT_TRUE(told("; nothing was changed")) << c.name;
        EXPECT_TRUE(testing::snapshot(board_.root()) == before) << c.name;
        EXPECT_EQ(testing::host_file_text(elsewhere.host("SECRET")), "someone else's");
        std::ofstream(folder / "manifest.tsv", std::ios::binary | std::ios::trunc) << kept;
    }
    EXPECT_EQ(restore(folder), 0) << errors();
}

#ifndef _WIN32
// A folder or manifest that another user could have written is not trusted,
// as ssh trusts no key file others can write; a saved copy is never read
// through a symbolic link.
TEST_F(RestoreChecksTest, AFolderOthersCouldWriteIsNotTrusted) {
    const fs::path folder = backed_up_run();
    const fs::path copy = fs::directory_iterator(folder / "files")->path();
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
        std::string told;
    };
    const std::string saved = testing::host_file_text(copy);
    for (const Case& c : std::vector<Case>{
             {"a folder its group may write", [&] { chmod(folder.c_str(), 0770); },
              [&] { chmod(folder.c_str(), 0700); },
              "the folder " + folder.string() + " can be written by other users (mode 0770)"},
             {"a manifest anyone may write",
              [&] { chmod((folder / "manifest.tsv").c_str(), 0666); },
              [&] { chmod((folder / "manifest.tsv").c_str(), 0600); },
              "its manifest " + (folder / "manifest.tsv").string() +
                  " can be written by other users (mode 0666)"},
             {"a folder of another user",
              [&] { ASSERT_EQ(chown(folder.c_str(), 4321, 4321) == 0, geteuid() == 0); },
              [&] { (void)chown(folder.c_str(), geteuid(), getegid()); },
              geteuid() == 0 ? "belongs to user 4321, not to this user (0) or root" : "mode"},
             {"a saved copy that is a link",
              [&] {
                  fs::path target = scratch_.host("elsewhere");
                  std::ofstream(target, std::ios::binary) << saved;
                  fs::remove(copy);
                  fs::create_symlink(target, copy);
              },
              [&] {
                  fs::remove(copy);
                  std::ofstream(copy, std::ios::binary) << saved;
              },
              "is missing or unreadable"},
         }) {
        if (std::string(c.name) == "a folder of another user" && geteuid() != 0) {
            continue;  // only a privileged process gives a folder away
        }
        c.spoil();
        testing::TreeSnapshot before = testing::snapshot(board_.root());
        EXPECT_EQ(restore(folder), 1) << c.name;
        EXPECT_TRUE(told(c.told)) << c.name << ": " << errors();
        EXPECT_TRUE(testing::snapshot(board_.root()) == before) << c.name;
        c.mend();
    }
    EXPECT_EQ(restore(folder), 0) << errors();
}

// A backup folder is the owner's alone: it holds copies of files the board
// may keep private (a users file, a mailer's passwords in a table).
TEST_F(RestoreChecksTest, ABackupFolderIsItsOwnersAlone) {
    const fs::path folder = backed_up_run();
    for (const fs::path& made : {folder, folder / "files"}) {
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
    for (const auto& entry : fs::directory_iterator(folder / "files")) {
        EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << entry.path();
    }
}

// A restored file has its mode, owner, group and modification time back,
// also when it was changed only in those since the run, or removed.
TEST_F(RestoreChecksTest, ARestoredFileHasItsModeOwnerGroupAndTimeBack) {
    chmod(board_.host("CVL/USERS").c_str(), 0640);
    chmod(board_.host("CVL/CNAMES.ADD").c_str(), 0604);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(board_.host("CVL/USERS").c_str(), 1234, 5678), 0);
    }
    testing::TreeSnapshot before = testing::snapshot(board_.root(), true);
    struct stat users_before {};
    ASSERT_EQ(stat(board_.host("CVL/USERS").c_str(), &users_before), 0);
    const fs::path folder = backed_up_run();
    chmod(board_.host("CVL/USERS").c_str(), 0666);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(board_.host("CVL/USERS").c_str(), 0, 0), 0);
    }
    fs::remove(board_.host("CVL/CNAMES.ADD"));
    EXPECT_EQ(restore(folder), 1) << "a file removed since the run is a change";
    EXPECT_TRUE(told("C:\\CVL\\CNAMES.ADD at " + board_.host_text("CVL/CNAMES.ADD") +
                     " (4096 bytes when the run ended, not there now)"))
        << errors();
    ASSERT_EQ(restore(folder, {"--force"}), 0) << errors();
    struct stat users_after {};
    ASSERT_EQ(stat(board_.host("CVL/USERS").c_str(), &users_after), 0);
    EXPECT_EQ(users_after.st_mode & 07777, 0640u);
    EXPECT_EQ(users_after.st_uid, users_before.st_uid);
    EXPECT_EQ(users_after.st_gid, users_before.st_gid);
    struct stat add_after {};
    ASSERT_EQ(stat(board_.host("CVL/CNAMES.ADD").c_str(), &add_after), 0);
    EXPECT_EQ(add_after.st_mode & 07777, 0604u) << "not the 0600 of a new temporary file";
    testing::TreeSnapshot after = testing::snapshot(board_.root(), true);
    EXPECT_TRUE(after == before) << "bytes and times as before:"
                                 << testing::tree_differences(before, after);
}
#endif

// Users who registered after the run are what a restore would throw away:
// it refuses, naming the files, unless --force, which says what it throws
// away.
TEST_F(RestoreChecksTest, FilesChangedSinceTheRunNeedForce) {
    const fs::path folder = backed_up_run();
    testing::Bytes users = board_.read("CVL/USERS");
    users.insert(users.end(), 100, 'x');
    board_.write("CVL/USERS", users);
    testing::TreeSnapshot changed = testing::snapshot(board_.root());
    EXPECT_EQ(restore(folder), 1);
    EXPECT_TRUE(
        told("1 file has changed since the run, and a restore would throw those changes "
             "away"))
        << errors();
    EXPECT_TRUE(told("  C:\\CVL\\USERS at " + board_.host_text("CVL/USERS") + " (" +
                     std::to_string(users.size() - 100) + " bytes when the run ended, " +
                     std::to_string(users.size()) + " bytes now)"))
        << errors();
    EXPECT_TRUE(testing::snapshot(board_.root()) == changed);
    EXPECT_EQ(restore(folder, {"--force"}), 0) << errors();
    EXPECT_TRUE(told("--force: 1 file has changed since the run; those changes are thrown away"))
        << errors();
}

// -q leaves out every line of a restore but its failures.
TEST_F(RestoreChecksTest, QuietRestoreTellsOnlyFailures) {
    const fs::path folder = backed_up_run();
    EXPECT_EQ(restore(folder, {"-q", "--dry-run"}), 0);
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(restore(folder, {"-q"}), 0);
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(restore(folder, {"-q"}), 0) << "a board put back already stays as it is";
    EXPECT_EQ(errors(), "");
    board_.write_text("CVL/USERS", "a user who registered since");
    EXPECT_EQ(restore(folder, {"-q"}), 1);
    EXPECT_TRUE(told("changed since the run")) << errors();
}

// Given the directory of --backup, a restore lists the run folders in it.
TEST_F(RestoreChecksTest, TheBackupDirectoryListsItsRuns) {
    const fs::path first = backed_up_run();
    const fs::path second = backed_up_run();
    fs::create_directories(backups_ / "not a run");
    EXPECT_EQ(restore(backups_), 1);
    EXPECT_TRUE(told("it holds the backups of 2 runs: " + first.filename().string() + ", " +
                     second.filename().string() +
                     "; give --restore the folder of the run to "
                     "undo"))
        << errors();
}

// A manifest larger than any a run writes is not read.
TEST_F(RestoreChecksTest, AManifestTooLargeIsRefusedUnread) {
    const fs::path folder = backed_up_run();
    std::ofstream(folder / "manifest.tsv", std::ios::binary | std::ios::app)
        << std::string(vfs::kManifestLimit, '#');
    EXPECT_EQ(restore(folder), 1);
    EXPECT_TRUE(told("is larger than the " + std::to_string(vfs::kManifestLimit) + " bytes"))
        << errors();
}

// A folder of an older kvtocvl (its manifest lines alone, the board in a
// file of its own) is restored where it can be trusted; it recorded no state
// after the run, so it takes --force.
TEST_F(RestoreChecksTest, AnOlderFolderIsRestoredWithForce) {
    testing::TreeSnapshot before = testing::snapshot(board_.root(), false);
    const fs::path folder = backed_up_run();
    Result<vfs::BackupManifest> manifest =
        vfs::parse_manifest(testing::host_file_text(folder / "manifest.tsv"));
    ASSERT_TRUE(manifest);
    std::string body =
        "# kvtocvl backup manifest 1\n# copy\texisted\tsize\tsha256\thost path\tDOS name\n";
    for (const vfs::BackupEntry& entry : manifest->entries) {
        body += (entry.existed ? entry.copy : "-") + "\t" + (entry.existed ? "yes" : "no") + "\t" +
                std::to_string(entry.size) + "\t" + (entry.existed ? entry.sha256 : "-") + "\t" +
                native::utf8_of(entry.host_path) + "\t" + entry.dos_name + "\n";
    }
    std::ofstream(folder / "manifest.tsv", std::ios::binary | std::ios::trunc)
        << body + "# end sha256 " + vfs::sha256_hex(body) + "\n";
    std::ofstream(folder / "board", std::ios::binary) << board_.host("CVL").string() + "\n";
    EXPECT_EQ(restore(folder), 1);
    EXPECT_TRUE(told("its backup was made by an older kvtocvl")) << errors();
    ASSERT_EQ(restore(folder, {"--force"}), 0) << errors();
    fs::remove(folder / "board");
    testing::TreeSnapshot after = testing::snapshot(board_.root(), false);
    EXPECT_TRUE(after == before) << testing::tree_differences(before, after);
}

}  // namespace
}  // namespace kvtocvl
