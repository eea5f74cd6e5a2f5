// Tests of the backup layer: what is copied and when, the run folders, the
// manifest and its damage (a copy that fails in the middle of a run is a
// test of the run's, with the restore's).
// May use vfs and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/failing_file_system.h"
#include "vfs/backup_file_system.h"
#include "vfs/host_file_system.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::Board;
using vfs::BackupEntry;
using vfs::BackupFileSystem;
using vfs::File;
using vfs::OpenMode;

vfs::Resolver resolver_of(vfs::HostFileSystem& host) {
    return [&host](const std::string& name) { return host.resolve(name); };
}

void append_text(vfs::FileSystem& fs, const std::string& name, const std::string& text) {
    std::unique_ptr<File> file = fs.open(name, OpenMode::append).value_or(nullptr);
    ASSERT_TRUE(file) << name;
    file->write(text.data(), text.size());
    ASSERT_TRUE(file->finish());
}

std::vector<BackupEntry> manifest_of(const fs::path& folder) {
    auto entries = vfs::parse_manifest(testing::host_file_text(folder / "manifest.tsv"));
    EXPECT_TRUE(entries) << (entries ? "" : entries.reason());
    return entries.value_or(std::vector<BackupEntry>{});
}

// A file is saved as it was before its first change, once; a file only
// read is not saved; a file that did not exist is listed as such.
// The manifest's digests are the standard SHA-256 on every host's library,
// so that sha256sum checks a backup anywhere.
TEST(BackupFileSystemTest, DigestsAreStandardSha256) {
    EXPECT_EQ(vfs::sha256_hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(vfs::sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(vfs::sha256_hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(BackupFileSystemTest, SavesEachFileBeforeItsFirstChange) {
    Board board;
    board.write_text("DATA/KEPT.DAT", "as it was");
    board.write_text("DATA/READ.DAT", "only read");
    vfs::HostFileSystem host(board.root(), {{'C', board.root()}});
    vfs::HostFileSystem store = vfs::HostFileSystem::of_host_paths();
    BackupFileSystem backup(host, resolver_of(host), store, board.root() / "backups",
                            "20261222-103000");
    ASSERT_TRUE(backup.open("C:\\DATA\\READ.DAT", OpenMode::read).value_or(nullptr));
    EXPECT_FALSE(backup.folder()) << "nothing changed, no folder";
    append_text(backup, "C:\\DATA\\KEPT.DAT", " and more");
    append_text(backup, "C:\\data\\kept.dat", " and more again");
    EXPECT_FALSE(backup.open("C:\\DATA\\MISSING.DAT", OpenMode::update).value_or(nullptr))
        << "a failed open creates nothing, so nothing is listed";
    std::unique_ptr<File> made = backup.replace("C:\\DATA\\NEW.DAT").value_or(nullptr);
    ASSERT_TRUE(made && made->finish());

    ASSERT_TRUE(backup.folder());
    EXPECT_EQ(*backup.folder(), board.root() / "backups" / "20261222-103000");
    std::vector<BackupEntry> entries = manifest_of(*backup.folder());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].dos_name, "C:\\DATA\\KEPT.DAT");
    EXPECT_TRUE(entries[0].existed);
    EXPECT_EQ(entries[0].size, 9u);
    EXPECT_EQ(entries[0].sha256, vfs::sha256_hex("as it was"));
    EXPECT_EQ(testing::host_file_text(*backup.folder() / entries[0].copy), "as it was");
    EXPECT_EQ(entries[0].host_path, board.host("DATA/KEPT.DAT"));
    EXPECT_EQ(entries[1].dos_name, "C:\\DATA\\NEW.DAT");
    EXPECT_FALSE(entries[1].existed);
    EXPECT_EQ(testing::host_file_text(*backup.folder() / "SHA256SUMS"),
              vfs::sha256_hex("as it was") + "  " + entries[0].copy + "\n");
}

TEST(BackupFileSystemTest, ARunFolderIsNeverReused) {
    Board board;
    board.write_text("DATA/A.DAT", "a");
    vfs::HostFileSystem host(board.root(), {{'C', board.root()}});
    vfs::HostFileSystem store = vfs::HostFileSystem::of_host_paths();
    std::vector<fs::path> folders;
    for (int run = 0; run < 3; ++run) {
        BackupFileSystem backup(host, resolver_of(host), store, board.root() / "backups",
                                "20261222-103000");
        append_text(backup, "C:\\DATA\\A.DAT", "+");
        ASSERT_TRUE(backup.folder());
        folders.push_back(*backup.folder());
    }
    const fs::path base = board.root() / "backups";
    EXPECT_EQ(folders, (std::vector<fs::path>{base / "20261222-103000", base / "20261222-103000-1",
                                              base / "20261222-103000-2"}));
    EXPECT_EQ(manifest_of(folders[2]).at(0).size, 3u) << "each run saves what it found";
}

TEST(BackupManifestTest, RefusesDamage) {
    // Host paths are absolute: on a host with drive letters they have one.
    const fs::path board = fs::current_path().root_path() / "b";
    BackupEntry saved{
        "files/0001-USERS", true, 5, vfs::sha256_hex("users"), board / "CVL" / "USERS",
        "C:\\CVL\\USERS"};
    BackupEntry created{
        "", false, 0, "", board / "CVL" / "FIDO" / "AREAS.DAT", "C:\\CVL\\FIDO\\AREAS.DAT"};
    const std::string good = vfs::manifest_text({saved, created});
    auto entries = vfs::parse_manifest(good);
    ASSERT_TRUE(entries) << entries.reason();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].sha256, saved.sha256);
    EXPECT_EQ((*entries)[1].host_path, created.host_path);

    auto with_checksum = [](std::string body) {
        // A manifest whose checksum line fits its (bad) body: only the
        // line checks can refuse it.
        return body + "# end sha256 " + vfs::sha256_hex(body) + "\n";
    };
    const std::string header = good.substr(0, good.find("files/"));
    BackupEntry outside = saved;
    outside.copy = "files/../../etc/passwd";
    BackupEntry relative = saved;
    relative.host_path = "CVL/USERS";
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"empty", ""},
             {"cut short", good.substr(0, good.size() - 10)},
             {"a changed byte", std::string(good).replace(good.find("USERS"), 1, "u")},
             {"no header", good.substr(good.find("files/"))},
             {"a field too few", with_checksum(header + "files/0001-USERS\tyes\t5\t" +
                                               saved.sha256 + "\t/b/CVL/USERS\n")},
             {"a bad checksum field",
              with_checksum(header + "files/0001-USERS\tyes\t5\tcafe\t/b/CVL/USERS\tC:\\USERS\n")},
             {"a copy outside the folder", vfs::manifest_text({outside})},
             {"a relative host path", vfs::manifest_text({relative})},
         }) {
        EXPECT_FALSE(vfs::parse_manifest(text)) << name;
    }
}

}  // namespace
}  // namespace kvtocvl
