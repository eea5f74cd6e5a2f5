// Tests of the backup layer: what is copied and when, the run folders, the
// manifest and its damage (a copy that fails in the middle of a run is a
// test of the run's, with the restore's).
// May use vfs and the layers below it, and tests/support.
#include <gtest/gtest.h>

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
    (void)file->write(text.data(), text.size());
    ASSERT_TRUE(file->finish());
}

std::vector<BackupEntry> manifest_of(const fs::path& folder) {
    auto manifest = vfs::parse_manifest(testing::host_file_text(folder / "manifest.tsv"));
    EXPECT_TRUE(manifest) << (manifest ? "" : manifest.reason());
    return manifest ? manifest->entries : std::vector<BackupEntry>{};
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
                            "20261222-103000", {board.root(), {{'C', board.root()}}});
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

// Whether a file existed decides whether a restore puts it back or removes
// it: when that cannot be told, the file is not changed at all (it is never
// taken for one the run creates, which a restore would delete).
TEST(BackupFileSystemTest, AFileWhoseExistenceCannotBeToldIsLeftAlone) {
    class Untellable : public testing::ForwardingFileSystem {
      public:
        using ForwardingFileSystem::ForwardingFileSystem;
        Result<vfs::Presence> presence(const std::string& dos_name) override {
            return kvtocvl::fail("cannot tell whether " + dos_name + " exists: Input/output error");
        }
    };
    Board board;
    board.write_text("DATA/KEPT.DAT", "as it was");
    vfs::HostFileSystem host(board.root(), {{'C', board.root()}});
    Untellable untellable(host);
    vfs::HostFileSystem store = vfs::HostFileSystem::of_host_paths();
    BackupFileSystem backup(untellable, resolver_of(host), store, board.root() / "backups", "run",
                            {board.root(), {{'C', board.root()}}});
    for (int mode = 0; mode < 2; ++mode) {
        Result<std::unique_ptr<File>> changed =
            mode == 0 ? backup.open("C:\\DATA\\KEPT.DAT", OpenMode::append)
                      : backup.replace("C:\\DATA\\NEW.DAT");
        ASSERT_FALSE(changed) << mode;
        EXPECT_NE(changed.reason().find(": cannot tell whether C:\\DATA\\"), std::string::npos)
            << changed.reason();
        EXPECT_NE(changed.reason().find("; it is left unchanged"), std::string::npos);
    }
    EXPECT_EQ(testing::host_file_text(board.host("DATA/KEPT.DAT")), "as it was");
    EXPECT_FALSE(board.exists("DATA/NEW.DAT"));
    EXPECT_EQ(backup.saved_files(), 0u);
}

TEST(BackupFileSystemTest, ARunFolderIsNeverReused) {
    Board board;
    board.write_text("DATA/A.DAT", "a");
    vfs::HostFileSystem host(board.root(), {{'C', board.root()}});
    vfs::HostFileSystem store = vfs::HostFileSystem::of_host_paths();
    std::vector<fs::path> folders;
    for (int run = 0; run < 3; ++run) {
        BackupFileSystem backup(host, resolver_of(host), store, board.root() / "backups",
                                "20261222-103000", {board.root(), {{'C', board.root()}}});
        append_text(backup, "C:\\DATA\\A.DAT", "+");
        ASSERT_TRUE(backup.folder());
        folders.push_back(*backup.folder());
    }
    const fs::path base = board.root() / "backups";
    EXPECT_EQ(folders, (std::vector<fs::path>{base / "20261222-103000", base / "20261222-103000-1",
                                              base / "20261222-103000-2"}));
    EXPECT_EQ(manifest_of(folders[2]).at(0).size, 3u) << "each run saves what it found";
}

// What a manifest holds comes back as it was written: the run's directory
// and drives, each file's copy, size, checksum, mode, owner, group, time and
// state after the run; and any damage is refused, naming the line.
TEST(BackupManifestTest, ReadsBackWhatItHoldsAndRefusesDamage) {
    // Host paths are absolute: on a host with drive letters they have one.
    const fs::path board = fs::current_path().root_path() / "b";
    BackupEntry saved;
    saved.copy = "files/0001-USERS";
    saved.existed = true;
    saved.size = 5;
    saved.sha256 = vfs::sha256_hex("users");
    saved.ownership = vfs::FileOwnership{0640, 1000, 100, 1734862200123456789};
    saved.after = vfs::FileContent{true, 9, vfs::sha256_hex("users+new")};
    saved.host_path = board / "CVL" / "USERS";
    saved.dos_name = "C:\\CVL\\USERS";
    BackupEntry created;
    created.after = vfs::FileContent{};
    created.host_path = board / "CVL" / "FIDO" / "AREAS.DAT";
    created.dos_name = "C:\\CVL\\FIDO\\AREAS.DAT";
    vfs::BackupManifest manifest;
    manifest.directory = board / "CVL";
    manifest.mounts = {{'C', board}, {'D', board / "DL"}};
    manifest.entries = {saved, created};
    const std::string good = vfs::manifest_text(manifest);
    Result<vfs::BackupManifest> read = vfs::parse_manifest(good);
    ASSERT_TRUE(read) << read.reason();
    EXPECT_EQ(read->version, 2);
    EXPECT_EQ(read->directory, manifest.directory);
    EXPECT_EQ(read->mounts, manifest.mounts);
    ASSERT_EQ(read->entries.size(), 2u);
    const BackupEntry& first = read->entries[0];
    EXPECT_EQ(first.sha256, saved.sha256);
    ASSERT_TRUE(first.ownership);
    EXPECT_EQ(first.ownership->mode, 0640u);
    EXPECT_EQ(first.ownership->owner, 1000);
    EXPECT_EQ(first.ownership->group, 100);
    EXPECT_EQ(first.ownership->modified, 1734862200123456789);
    EXPECT_EQ(first.after, saved.after);
    EXPECT_EQ(read->entries[1].host_path, created.host_path);
    EXPECT_EQ(read->entries[1].after, vfs::FileContent{});

    auto with_checksum = [](std::string body) {
        // A manifest whose checksum line fits its (bad) body: only the
        // line checks can refuse it.
        return body + "# end sha256 " + vfs::sha256_hex(body) + "\n";
    };
    const std::string body = good.substr(0, good.rfind("# end sha256 "));
    auto with_line = [&](const std::string& from, const std::string& to) {
        std::string changed = body;
        changed.replace(changed.find(from), from.size(), to);
        return with_checksum(changed);
    };
    vfs::BackupManifest outside = manifest;
    outside.entries[0].copy = "files/../../etc/passwd";
    vfs::BackupManifest relative = manifest;
    relative.entries[0].host_path = "CVL/USERS";
    struct Case {
        std::string name;
        std::string text;
        std::string reason;  // a part of it
    };
    for (const Case& c : std::vector<Case>{
             {"empty", "", "not a kvtocvl backup manifest"},
             {"cut short", good.substr(0, good.size() - 10), "checksum line does not match"},
             {"no checksum line", body, "cut short"},
             {"a changed byte", std::string(good).replace(good.find("USERS"), 1, "u"),
              "checksum line does not match"},
             {"a version to come", with_line("manifest 2", "manifest 3"), "a version"},
             {"a field too few", with_line("\t0640\t", "\t"), "line 6 cannot be read"},
             {"a bad mode", with_line("\t0640\t", "\t0999\t"), "line 6 cannot be read"},
             {"a bad state after the run", with_line("\t9:", "\tnine:"), "line 6 cannot be read"},
             {"a created file with a mode", with_line("-\tno\t0\t-\t-", "-\tno\t0\t-\t0600"),
              "line 7 cannot be read"},
             {"a drive twice", with_line("drive\tD", "drive\tC"), "line 5 does not name"},
             {"a relative directory", with_line("directory\t" + board.string(), "directory\tb"),
              "line 3 does not name"},
             {"no directory", with_line("directory\t" + (board / "CVL").string() + "\n", ""),
              "does not name the directory"},
             {"a copy outside the folder", vfs::manifest_text(outside), "line 6"},
             {"a relative host path", vfs::manifest_text(relative), "line 6"},
         }) {
        Result<vfs::BackupManifest> refused = vfs::parse_manifest(c.text);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_NE(refused.reason().find(c.reason), std::string::npos)
            << c.name << ": " << refused.reason();
    }
}

// A manifest of an older version is read: its file lines alone, with no
// run, no mode and no state after the run.
TEST(BackupManifestTest, ReadsAnOlderManifest) {
    const std::string board = (fs::current_path().root_path() / "b").string();
    std::string body =
        "# kvtocvl backup manifest 1\n"
        "# copy\texisted\tsize\tsha256\thost path\tDOS name\n"
        "files/0001-USERS\tyes\t5\t" +
        vfs::sha256_hex("users") + "\t" + board + "/CVL/USERS\tC:\\CVL\\USERS\n";
    Result<vfs::BackupManifest> read =
        vfs::parse_manifest(body + "# end sha256 " + vfs::sha256_hex(body) + "\n");
    ASSERT_TRUE(read) << read.reason();
    EXPECT_EQ(read->version, 1);
    ASSERT_EQ(read->entries.size(), 1u);
    EXPECT_FALSE(read->entries[0].ownership);
    EXPECT_FALSE(read->entries[0].after);
}

}  // namespace
}  // namespace kvtocvl
