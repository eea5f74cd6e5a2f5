// Tests of the host file system (DOS names, mounts, case,
// replacement, failures) and of the DOS text-mode reader.
// May use platform and the layers below it, and tests/support.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/ascii.h"
#include "platform/native_file.h"
#include "support/board.h"
#include "vfs/host_file_system.h"
#include "vfs/record_io.h"
#include "vfs/text_file.h"

namespace kvtocvl::vfs {
namespace native = platform::native;
using platform::ascii_upper;
using platform::Console;
namespace {

using testing::Board;
using testing::Bytes;

std::string read_all(File& file) {
    std::string text(static_cast<std::size_t>(file.length().value()), '\0');
    EXPECT_EQ(file.read(text.data(), text.size()).value_or(0), text.size());
    return text;
}

#ifndef _WIN32
// While it lives, files of this process cannot grow past `bytes`; a write
// beyond fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};
#endif

std::set<std::string> stored_names(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(native::utf8_of(entry.path().filename()));
    }
    return names;
}

class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        board_.write_text("CVL/Users.Dat", "users");
        board_.write_text("KAVRIN/NODE1.CFG", "node");
        board_.write_text("DATA/d/file.txt", "deep");
    }
    HostFileSystem file_system() {
        return HostFileSystem(board_.host("CVL"),
                              {{'C', board_.root()}, {'D', board_.host("DATA/d")}}, &console_);
    }
    Board board_;
    Console console_;
};

TEST_F(FileSystemTest, DosNamesResolveUnderMountsAndCurrentDirectory) {
    HostFileSystem fs = file_system();
    struct Case {
        std::string dos_name;
        std::string content;
    };
    for (const Case& c : std::vector<Case>{
             {"C:\\KAVRIN\\NODE1.CFG", "node"},
             {"c:/kavrin/node1.cfg", "node"},        // both separators, any case
             {"C:KAVRIN\\NODE1.CFG", "node"},        // X:NAME lies in the root of the mount
             {"C:\\\\KAVRIN\\\\NODE1.CFG", "node"},  // empty components are skipped
             {"USERS.DAT", "users"},                 // relative to the current directory
             {".\\USERS.DAT", "users"},
             {"..\\KAVRIN\\NODE1.CFG", "node"},
             {"\\KAVRIN\\NODE1.CFG", "node"},  // root of the drive holding the current directory
             {"D:\\FILE.TXT", "deep"},
         }) {
        auto file = fs.open(c.dos_name, OpenMode::read).value_or(nullptr);
        ASSERT_NE(file, nullptr) << c.dos_name;
        EXPECT_EQ(read_all(*file), c.content) << c.dos_name;
    }
}

// One file has one host path, whatever case its DOS name is given in: the
// dry run and the backup know files by it, on hosts that fold case too.
TEST_F(FileSystemTest, AnyCaseResolvesToTheNamesOnDisk) {
    HostFileSystem fs = file_system();
    struct Case {
        std::string dos_name;
        std::filesystem::path host;
    };
    for (const Case& c : std::vector<Case>{
             {"C:\\KAVRIN\\NODE1.CFG", board_.host("KAVRIN/NODE1.CFG")},
             {"c:\\kavrin\\node1.cfg", board_.host("KAVRIN/NODE1.CFG")},
             {"users.dat", board_.host("CVL/Users.Dat")},
             {"USERS.DAT", board_.host("CVL/Users.Dat")},
             {"d:\\FILE.TXT", board_.host("DATA/d/file.txt")},
             // A file yet to be made keeps the name given, below folders as stored.
             {"c:\\kavrin\\new.dat", board_.host("KAVRIN/new.dat")},
         }) {
        std::optional<std::filesystem::path> resolved = fs.resolve(c.dos_name);
        ASSERT_TRUE(resolved) << c.dos_name;
        EXPECT_TRUE(*resolved == c.host) << c.dos_name << " gave " << native::utf8_of(*resolved);
    }
}

// A name that begins with a separator lies under the deepest mount holding
// the current directory, whatever the letters of the mounts.
TEST_F(FileSystemTest, DeepestMountWinsForANameFromTheRoot) {
    board_.write_text("FILE.TXT", "top");
    for (const HostFileSystem::Mounts& mounts :
         {HostFileSystem::Mounts{{'C', board_.root()}, {'D', board_.host("DATA/d")}},
          HostFileSystem::Mounts{{'A', board_.host("DATA/d")}, {'Z', board_.root()}},
          HostFileSystem::Mounts{
              {'B', board_.host("DATA")}, {'C', board_.host("DATA/d")}, {'D', board_.root()}}}) {
        HostFileSystem fs(board_.host("DATA/d"), mounts, &console_);
        auto file = fs.open("\\FILE.TXT", OpenMode::read).value_or(nullptr);
        ASSERT_NE(file, nullptr) << mounts.begin()->first;
        EXPECT_EQ(read_all(*file), "deep") << mounts.begin()->first;
    }
}

// A table in a directory the user may not write cannot be replaced; the old
// file stays as it was.
TEST_F(FileSystemTest, TableWithoutWritePermissionIsNotReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no write permission bit to take away";
#else
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write anywhere";
    }
#endif
    namespace fs = std::filesystem;
    const fs::path directory = board_.host("CVL");
    auto names = [&directory] {
        std::set<fs::path> found;
        for (const auto& entry : fs::directory_iterator(directory)) {
            found.insert(entry.path().filename());
        }
        return found;
    };
    const std::set<fs::path> before = names();
    fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
    HostFileSystem host = file_system();
    auto replacement = host.replace("USERS.DAT").value_or(nullptr);
    bool replaced = replacement != nullptr && replacement->write("new", 3) && replacement->finish();
    replacement.reset();
    fs::permissions(directory, fs::perms::owner_all);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'u', 's', 'e', 'r', 's'}));
    EXPECT_EQ(names(), before) << "nothing else is left";
}

// A replaced table keeps the modes of the file it replaces (the board's
// other programs may rely on them); a new table gets the default ones.
TEST_F(FileSystemTest, ReplacedTableKeepsItsModes) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps no POSIX modes";
#endif
    namespace fs = std::filesystem;
    const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(board_.host("CVL/Users.Dat"), kept);
    HostFileSystem host = file_system();
    auto replacement = host.replace("USERS.DAT").value_or(nullptr);
    ASSERT_NE(replacement, nullptr);
    ASSERT_TRUE(replacement->write("new", 3));
    ASSERT_TRUE(replacement->finish());
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'n', 'e', 'w'}));
    EXPECT_EQ(fs::status(board_.host("CVL/Users.Dat")).permissions() & fs::perms::all, kept);
}

TEST_F(FileSystemTest, ExactNameWinsOverCaseInsensitiveMatch) {
    board_.write_text("CVL/USERS.DAT", "upper");
    if (board_.read("CVL/Users.Dat") == Bytes({'u', 'p', 'p', 'e', 'r'})) {
        GTEST_SKIP() << "the host file system folds case: USERS.DAT is Users.Dat";
    }
    HostFileSystem fs = file_system();
    EXPECT_EQ(read_all(*fs.open("USERS.DAT", OpenMode::read).value_or(nullptr)), "upper");
    EXPECT_EQ(read_all(*fs.open("Users.Dat", OpenMode::read).value_or(nullptr)), "users");
}

TEST_F(FileSystemTest, UnmountedDriveFailsWithOneHint) {
    if (native::real_drive_root('E')) {
        GTEST_SKIP() << "this host has drive letters: an unmounted one is the real drive";
    }
    HostFileSystem fs = file_system();
    EXPECT_EQ(fs.open("E:\\X.DAT", OpenMode::read).value_or(nullptr), nullptr);
    EXPECT_EQ(fs.open("E:\\Y.DAT", OpenMode::write).value_or(nullptr), nullptr);
    Result<std::unique_ptr<File>> replaced = fs.replace("E:\\Z.DAT");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.reason(), "cannot replace E:\\Z.DAT: drive E: is not mounted");
    EXPECT_EQ(console_.errors(),
              "kvtocvl: drive E: is not mounted; give it a directory with --drive E:=DIR\n");
}

// Windows: a letter that no mount names is the host's own drive, and a
// mounted letter still goes to its mount.
TEST_F(FileSystemTest, UnmountedLetterIsTheRealDriveWhereTheHostHasLetters) {
    std::filesystem::path node = std::filesystem::absolute(board_.host("KAVRIN/NODE1.CFG"));
    std::string letter = node.root_name().string();
    if (!native::real_drive_root('C') || letter.size() != 2) {
        GTEST_SKIP() << "this host has no drive letters";
    }
    std::string dos_name = native::utf8_of(node);
    HostFileSystem fs(board_.host("CVL"), {{'D', board_.host("DATA/d")}}, &console_);
    auto real = fs.open(dos_name, OpenMode::read).value_or(nullptr);
    ASSERT_NE(real, nullptr) << dos_name;
    EXPECT_EQ(read_all(*real), "node");
    auto written = fs.replace(native::utf8_of(node.parent_path() / "NEW.DAT")).value_or(nullptr);
    ASSERT_NE(written, nullptr);
    (void)written->write("new", 3);
    EXPECT_TRUE(written->finish());
    EXPECT_EQ(board_.read("KAVRIN/NEW.DAT"), Bytes({'n', 'e', 'w'}));
    EXPECT_EQ(read_all(*fs.open("D:\\FILE.TXT", OpenMode::read).value_or(nullptr)), "deep");
    EXPECT_EQ(console_.errors(), "");

    HostFileSystem elsewhere(board_.host("CVL"), {{ascii_upper(letter[0]), board_.host("DATA")}},
                             &console_);
    EXPECT_EQ(elsewhere.open(dos_name, OpenMode::read).value_or(nullptr), nullptr)
        << "the mount wins";
}

// Folders with names beyond ASCII (given as UTF-8, as the command line gives
// them) are read and written, through a mount and through a relative name.
TEST_F(FileSystemTest, NonAsciiHostFoldersReadAndWrite) {
    namespace fs = std::filesystem;
    const std::string folder = "B\xC3\xBCro \xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0";
    const fs::path root = board_.root() / native::path_from_utf8(folder);
    fs::create_directories(root / "CVL");
    std::ofstream(root / "CVL" / "USERS.DAT", std::ios::binary) << "users";

    HostFileSystem mounted(root / "CVL", {{'C', native::path_from_utf8(native::utf8_of(root))}},
                           &console_);
    EXPECT_EQ(read_all(*mounted.open("C:\\CVL\\USERS.DAT", OpenMode::read).value_or(nullptr)),
              "users");
    auto replaced = mounted.replace("USERS.DAT").value_or(nullptr);
    ASSERT_NE(replaced, nullptr) << "a temporary file next to the target";
    (void)replaced->write("whole", 5);
    EXPECT_TRUE(replaced->finish());
    auto appended = mounted.open("C:\\CVL\\NEW.DAT", OpenMode::append).value_or(nullptr);
    ASSERT_NE(appended, nullptr);
    (void)appended->write("x", 1);
    EXPECT_TRUE(appended->finish());

    HostFileSystem relative(board_.root(), {}, &console_);
    auto read_back = relative.open(folder + "\\CVL\\users.dat", OpenMode::read).value_or(nullptr);
    ASSERT_NE(read_back, nullptr);
    EXPECT_EQ(read_all(*read_back), "whole");
    EXPECT_TRUE(fs::exists(root / "CVL" / "NEW.DAT"));
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(root / "CVL")) {
        EXPECT_NE(native::utf8_of(entry.path().filename())[0], '.') << "no temporary file is left";
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(console_.errors(), "");
}

// A call that fails says what it tried on which host path, and the system's
// reason: one line the steps print on standard error.
TEST_F(FileSystemTest, FailuresNameTheHostPathAndTheReason) {
    HostFileSystem fs = file_system();
    const std::string missing = "No such file or directory";
    const std::string directory = "Is a directory";
    auto at = [&](const std::string& relative) { return board_.host_text(relative); };
    struct Case {
        const char* what;
        Status outcome;
        std::string reason;
    };
    auto status_of = [](Result<std::unique_ptr<File>> opened) -> Status {
        return opened ? Status() : opened.failure();
    };
    for (const Case& c : std::vector<Case>{
             {"a missing directory", status_of(fs.open("C:\\NOPE\\X.DAT", OpenMode::read)),
              "cannot open " + at("NOPE/X.DAT") + ": " + missing},
             {"a directory", status_of(fs.open("C:\\KAVRIN", OpenMode::read)),
              "cannot open " + at("KAVRIN") + ": " + directory},
             {"a directory by its separator", status_of(fs.open("C:\\KAVRIN\\", OpenMode::read)),
              "cannot open " + at("KAVRIN") + ": " + directory},
             {"a new file in a missing directory",
              status_of(fs.open("C:\\NOPE\\X.DAT", OpenMode::write)),
              "cannot open " + at("NOPE/X.DAT") + ": " + missing},
             {"an update of a missing file",
              status_of(fs.open("C:\\KAVRIN\\MISSING", OpenMode::update)),
              "cannot open " + at("KAVRIN/MISSING") + ": " + missing},
             {"a replacement in a missing directory", status_of(fs.replace("C:\\NOPE\\X.DAT")),
              "cannot replace " + at("NOPE/X.DAT") + ": " + missing},
             {"a replacement of a directory", status_of(fs.replace("C:\\KAVRIN")),
              "cannot replace " + at("KAVRIN") + ": " + directory},
             {"no name", status_of(fs.open("", OpenMode::read)),
              "cannot open a file without a name"},
         }) {
        ASSERT_FALSE(c.outcome) << c.what;
        EXPECT_EQ(c.outcome.reason(), c.reason) << c.what;
    }
    // The host's own words for a failed rename (Windows: "File not found").
    Status renamed = fs.rename("C:\\NOPE.DAT", "C:\\CVL\\X.DAT");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.reason().rfind(
                  "cannot rename " + at("NOPE.DAT") + " to " + at("CVL/X.DAT") + ": ", 0),
              0u)
        << renamed.reason();
    EXPECT_TRUE(fs.remove("C:\\CVL\\GONE.DAT")) << "nothing there is nothing to remove";
}

// Whether a file is there has three answers, and "cannot tell" is none of
// the other two.
TEST_F(FileSystemTest, PresenceIsThereNotThereOrCannotTell) {
    HostFileSystem fs = file_system();
    Result<Presence> file = fs.presence("users.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, Presence::Kind::regular_file);
    EXPECT_EQ(file->size, 5u);
    Result<Presence> folder = fs.presence("C:\\KAVRIN");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->kind, Presence::Kind::other);
    for (const char* absent : {"C:\\KAVRIN\\MISSING", "C:\\NOPE\\X.DAT", "E:\\X.DAT"}) {
        Result<Presence> none = fs.presence(absent);
        ASSERT_TRUE(none) << absent;
        EXPECT_FALSE(none->exists()) << absent;
    }
#ifndef _WIN32
    // A name below a regular file cannot be there; one in a directory that
    // cannot be searched cannot be told (a privileged process searches any).
    Result<Presence> below_a_file = fs.presence("users.dat\\X");
    ASSERT_TRUE(below_a_file);
    EXPECT_FALSE(below_a_file->exists());
    if (geteuid() != 0) {
        std::filesystem::permissions(board_.host("KAVRIN"), std::filesystem::perms::none);
        Result<Presence> hidden = fs.presence("C:\\KAVRIN\\NODE1.CFG");
        std::filesystem::permissions(board_.host("KAVRIN"), std::filesystem::perms::owner_all);
        ASSERT_FALSE(hidden);
        EXPECT_EQ(hidden.reason(), "cannot tell whether " + board_.host_text("KAVRIN/NODE1.CFG") +
                                       " exists: Permission denied");
    }
#endif
}

TEST_F(FileSystemTest, CreatedFileTakesTheExistingEntryOrTheGivenName) {
    HostFileSystem fs = file_system();
    auto existing = fs.open("users.dat", OpenMode::write).value_or(nullptr);
    (void)existing->write("new", 3);
    EXPECT_TRUE(existing->finish());
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'n', 'e', 'w'}));

    auto created = fs.open("C:\\CVL\\Fresh.Dat", OpenMode::append).value_or(nullptr);
    (void)created->write("x", 1);
    EXPECT_TRUE(created->finish());
    EXPECT_TRUE(board_.exists("CVL/Fresh.Dat"));
}

TEST_F(FileSystemTest, ReplacementAppearsOnlyWhenFinished) {
    HostFileSystem fs = file_system();
    {
        auto abandoned = fs.replace("users.dat").value_or(nullptr);
        ASSERT_NE(abandoned, nullptr);
        (void)abandoned->write("half", 4);
    }
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'u', 's', 'e', 'r', 's'}));
    auto done = fs.replace("users.dat").value_or(nullptr);
    (void)done->write("whole", 5);
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'u', 's', 'e', 'r', 's'}));
    EXPECT_TRUE(done->finish());
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'w', 'h', 'o', 'l', 'e'}));
    for (const auto& entry : std::filesystem::directory_iterator(board_.host("CVL"))) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "no temporary file is left behind";
    }
}

// The directories of finished replacements are synced together later; a
// replacement finished after its file system went syncs its own.
TEST_F(FileSystemTest, ReplacementFinishedAfterItsFileSystemStillReplaces) {
    std::unique_ptr<File> late;
    {
        HostFileSystem fs = file_system();
        auto early = fs.replace("users.dat").value_or(nullptr);
        (void)early->write("early", 5);
        EXPECT_TRUE(early->finish());
        fs.sync_directories();
        late = fs.replace("users.dat").value_or(nullptr);
        ASSERT_NE(late, nullptr);
    }
    (void)late->write("late", 4);
    EXPECT_TRUE(late->finish());
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'l', 'a', 't', 'e'}));
    for (const std::string& name : stored_names(board_.host("CVL"))) {
        EXPECT_NE(name[0], '.') << "no temporary file is left behind";
    }
}

// Only a regular file is opened, in any mode: a device, a FIFO (which would
// block a plain open until a writer comes) or a directory is refused at once.
TEST_F(FileSystemTest, OnlyRegularFilesOpen) {
#ifdef _WIN32
    GTEST_SKIP() << "no devices or FIFOs by name on Windows";
#else
    ASSERT_EQ(mkfifo(board_.host("CVL/PIPE").c_str(), 0600), 0);
    HostFileSystem fs(board_.host("CVL"), {{'C', board_.root()}, {'F', "/dev"}});
    const std::string not_regular = ": it is not a regular file (a FIFO, a device or a socket)";
    struct Case {
        std::string name;
        OpenMode mode;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{
             {"F:\\null", OpenMode::read, "cannot open /dev/null" + not_regular},
             {"F:\\full", OpenMode::write, "cannot open /dev/full" + not_regular},
             {"PIPE", OpenMode::read, "cannot open " + board_.host_text("CVL/PIPE") + not_regular},
             {"PIPE", OpenMode::append,
              "cannot open " + board_.host_text("CVL/PIPE") + not_regular},
             {"C:\\CVL", OpenMode::update,
              "cannot open " + board_.host_text("CVL") + ": Is a directory"},
         }) {
        Result<std::unique_ptr<File>> opened = fs.open(c.name, c.mode);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.reason(), c.reason) << c.name;
    }
#endif
}

TEST_F(FileSystemTest, FailedWriteIsReportedAndKeepsTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "no file-size limit on Windows";
#else
    // A replacement whose writes fail (here past the file-size limit) is
    // discarded: the old bytes stay, and no temporary file is left beside them.
    HostFileSystem host = file_system();
    auto replacement = host.replace("USERS.DAT").value_or(nullptr);
    ASSERT_NE(replacement, nullptr);
    {
        FileSizeLimit limit(16);
        const std::string text(64 * 1024, 'x');
        (void)replacement->write(text.data(), text.size());
        EXPECT_FALSE(replacement->finish());
    }
    replacement.reset();
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'u', 's', 'e', 'r', 's'}));
    for (const auto& entry : std::filesystem::directory_iterator(board_.host("CVL"))) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".Users.Dat"))
            << entry.path() << ": the temporary file is removed";
    }
#endif
}

TEST_F(FileSystemTest, UpdateAndTruncateWorkInPlace) {
    HostFileSystem fs = file_system();
    auto file = fs.open("USERS.DAT", OpenMode::update).value_or(nullptr);
    ASSERT_TRUE(file->seek(1));
    (void)file->write("XY", 2);
    EXPECT_TRUE(file->truncate(4));
    EXPECT_FALSE(file->truncate(10)) << "truncate never extends";
    EXPECT_TRUE(file->finish());
    EXPECT_EQ(board_.read("CVL/Users.Dat"), Bytes({'u', 'X', 'Y', 'r'}));
}

TEST_F(FileSystemTest, RenameMovesDosNames) {
    HostFileSystem fs = file_system();
    EXPECT_TRUE(fs.rename("USERS.DAT", "C:\\KAVRIN\\MOVED.DAT"));
    EXPECT_TRUE(board_.exists("KAVRIN/MOVED.DAT"));
}

TEST_F(FileSystemTest, KeptListingsSeeFilesMadeDuringTheRun) {
    HostFileSystem fs = file_system();
    // The first case-insensitive match lists the directory.
    ASSERT_NE(fs.open("users.dat", OpenMode::read).value_or(nullptr), nullptr);
    ASSERT_NE(fs.open("C:\\KAVRIN\\node1.cfg", OpenMode::read).value_or(nullptr), nullptr);

    auto created = fs.open("C:\\CVL\\Fresh.Dat", OpenMode::write).value_or(nullptr);
    ASSERT_TRUE(created && created->finish());
    auto replaced = fs.replace("C:\\CVL\\Table.Dat").value_or(nullptr);
    (void)replaced->write("t", 1);
    ASSERT_TRUE(replaced->finish());
    board_.write_text("CVL/Outside.Txt", "made by another program");
    ASSERT_TRUE(fs.rename("C:\\KAVRIN\\NODE1.CFG", "C:\\CVL\\Moved.Cfg"));

    struct Case {
        std::string dos_name;
        std::string content;
    };
    for (const Case& c : std::vector<Case>{
             {"FRESH.DAT", ""},
             {"fresh.dat", ""},
             {"TABLE.DAT", "t"},
             {"OUTSIDE.TXT", "made by another program"},
             {"MOVED.CFG", "node"},
             {"USERS.DAT", "users"},
         }) {
        auto file = fs.open(c.dos_name, OpenMode::read).value_or(nullptr);
        ASSERT_NE(file, nullptr) << c.dos_name;
        EXPECT_EQ(read_all(*file), c.content) << c.dos_name;
    }
    EXPECT_EQ(fs.open("C:\\KAVRIN\\node1.cfg", OpenMode::read).value_or(nullptr), nullptr)
        << "a renamed file is gone from its old directory";

    // A file created in another case than an entry takes the entry's name.
    auto again = fs.open("FRESH.DAT", OpenMode::append).value_or(nullptr);
    (void)again->write("x", 1);
    ASSERT_TRUE(again->finish());
    EXPECT_EQ(board_.read("CVL/Fresh.Dat"), Bytes({'x'}));
    // The names as the folder stores them: a host that folds case finds
    // CVL/FRESH.DAT whatever the spelling.
    EXPECT_EQ(stored_names(board_.host("CVL")).count("FRESH.DAT"), 0u);

    // A removed file is gone from the listing: made again, it takes the new
    // spelling.
    ASSERT_TRUE(fs.remove("FRESH.DAT"));
    EXPECT_EQ(fs.open("fresh.dat", OpenMode::read).value_or(nullptr), nullptr);
    auto remade = fs.open("FrEsH.dAt", OpenMode::write).value_or(nullptr);
    ASSERT_TRUE(remade && remade->finish());
    EXPECT_EQ(stored_names(board_.host("CVL")).count("FrEsH.dAt"), 1u);
    EXPECT_EQ(stored_names(board_.host("CVL")).count("Fresh.Dat"), 0u);
}

TEST(TextReaderTest, ReadsAsDosTextMode) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    for (const Case& c : std::vector<Case>{
             {"", {}},
             {"a\nb\n", {"a", "b"}},
             {"a\r\nb\r\n", {"a", "b"}},
             {"a\r\nlast", {"a", "last"}},
             {"\n\n", {"", ""}},
             {"a\rb\n", {"a\rb"}},  // only a CR right before LF is removed
             {"a\nb\x1A"
              "c\nd\n",
              {"a", "b"}},
             {"a\n\x1A", {"a"}},
             {"trailing\r", {"trailing\r"}},
             {std::string(5000, 'x') + "\n", {std::string(5000, 'x')}},
             // Lines longer than the reader's buffer, a CR LF split between two
             // reads, a Ctrl-Z and the end of the file after a long line.
             {std::string(65535, 'a') + "\r\n" + "b\r\n", {std::string(65535, 'a'), "b"}},
             {std::string(65536, 'a') + "\r\nb", {std::string(65536, 'a'), "b"}},
             {std::string(200000, 'c'), {std::string(200000, 'c')}},
             {std::string(100000, 'd') + "\x1A" + "e\n", {std::string(100000, 'd')}},
             {std::string(65535, 'f') + "\n\x1A" + "g\n", {std::string(65535, 'f')}},
             {"h\r\n" + std::string(70000, 'i') + "\r", {"h", std::string(70000, 'i') + "\r"}},
             {"\x1A", {}},
             {"ab\r\nabc\r\na\r\n", {"ab", "abc", "a"}},  // CR LF around the small limits
         }) {
        Board board;
        board.write_text("t.txt", c.bytes);
        HostFileSystem fs(board.root(), {});
        auto file = fs.open("t.txt", OpenMode::read).value_or(nullptr);
        TextReader reader(*file, TextReader::kAnyLength);
        std::vector<std::string> lines;
        std::string line;
        while (reader.next_line(line)) {
            lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.bytes);

        // A line read with a limit is the start of the whole line: a CR
        // before LF that falls past the limit is never taken for text. Lines
        // read as views are the same lines.
        for (std::size_t keep : {0U, 1U, 2U, 3U, 66U, 65535U, 65536U, 70000U}) {
            auto again = fs.open("t.txt", OpenMode::read).value_or(nullptr);
            auto viewed = fs.open("t.txt", OpenMode::read).value_or(nullptr);
            TextReader limited(*again, TextReader::kAnyLength);
            TextReader views(*viewed, TextReader::kAnyLength);
            std::vector<std::string> starts;
            while (limited.next_line(line, keep)) {
                starts.push_back(line);
            }
            std::vector<std::string> viewed_starts;
            std::string_view view;
            while (views.next_line(view, keep)) {
                viewed_starts.emplace_back(view);
            }
            std::vector<std::string> expected;
            for (const std::string& whole : c.lines) {
                expected.push_back(whole.substr(0, keep));
            }
            EXPECT_EQ(starts, expected) << ::testing::PrintToString(c.bytes) << " keep " << keep;
            EXPECT_EQ(viewed_starts, expected)
                << ::testing::PrintToString(c.bytes) << " keep " << keep << " viewed";
        }
    }
}

// A file of `size` bytes (as good as endless) of `fill`, then `tail`; counts
// what it delivered.
class GeneratedFile : public File {
  public:
    GeneratedFile(std::uint64_t size, char fill, std::string tail)
        : size_(size), fill_(fill), tail_(std::move(tail)) {}

    Result<std::size_t> read(void* destination, std::size_t count) override {
        auto* out = static_cast<char*>(destination);
        std::size_t done = 0;
        if (position_ < size_) {
            done = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
            std::memset(out, fill_, done);
            position_ += done;
        }
        for (; done < count && position_ - size_ < tail_.size(); ++done, ++position_) {
            out[done] = tail_[position_ - size_];
        }
        return done;
    }
    Status write(const void*, std::size_t) override { return fail("read only"); }
    Status seek(std::uint64_t) override { return fail("read in order only"); }
    Result<std::uint64_t> length() override { return size_ + tail_.size(); }
    Status truncate(std::uint64_t) override { return fail("read only"); }
    Status finish() override { return {}; }

    std::uint64_t delivered() const { return position_; }

  private:
    std::uint64_t size_;
    char fill_;
    std::string tail_;
    std::uint64_t position_ = 0;
};

TEST(TextReaderTest, ALineLongerThanTheBoundEndsTheReading) {
    struct Case {
        std::string bytes;
        std::size_t longest;
        std::vector<std::string> lines;  // the lines delivered before the end
        bool too_long;
    };
    const std::string wide(70000, 'w');
    for (const Case& c : std::vector<Case>{
             {"", 4, {}, false},
             {"abcd\n", 4, {"abcd"}, false},
             {"abcde\n", 4, {}, true},
             {"abcd\r\n", 4, {"abcd"}, false},  // the CR belongs to the line end
             {"abc\r", 4, {"abc\r"}, false},    // a CR at the end is the line's own
             {"abcd\r", 4, {}, true},
             {"ab\nabcde\nab\n", 4, {"ab"}, true},  // nothing after the long line
             {"abcd\x1A"
              "abcdefgh",
              4,
              {"abcd"},
              false},
             {"ab\nabcde\x1A", 4, {"ab"}, true},
             {"abcde", 4, {}, true},
             {"\n\n", 0, {"", ""}, false},
             {"\na", 0, {""}, true},
             // Lines across the reader's buffer.
             {wide + "\r\nb\n", 70000, {wide, "b"}, false},
             {wide + "w\r\nb\n", 70000, {}, true},
             {"a\n" + wide + "\r", 70000, {"a"}, true},
         }) {
        for (std::size_t keep : {std::string::npos, std::size_t{2}}) {
            for (bool viewed : {false, true}) {
                GeneratedFile file(0, 0, c.bytes);
                TextReader reader(file, c.longest);
                std::vector<std::string> lines;
                std::string line;
                std::string_view view;
                while (viewed ? reader.next_line(view, keep) : reader.next_line(line, keep)) {
                    lines.emplace_back(viewed ? view : std::string_view(line));
                }
                std::vector<std::string> expected;
                for (const std::string& whole : c.lines) {
                    expected.push_back(whole.substr(0, keep));
                }
                const std::string shown = ::testing::PrintToString(c.bytes.substr(0, 20)) +
                                          " keep " + std::to_string(keep) +
                                          (viewed ? " viewed" : "");
                EXPECT_EQ(lines, expected) << shown;
                EXPECT_EQ(reader.too_long(), c.too_long) << shown;
                EXPECT_EQ(reader.lines_read(), c.lines.size()) << shown;
                EXPECT_FALSE(reader.next_line(line)) << "the reading stays ended: " << shown;
            }
        }
    }
    GeneratedFile file(0, 0, "a\nbcdef\n");
    TextReader reader(file, 4);
    std::string line;
    while (reader.next_line(line)) {
    }
    EXPECT_EQ(reader.too_long_message("CORVALE.DAT"),
              "line 2 of CORVALE.DAT is longer than 4 characters, more than any line of it can be");
}

// A file that never ends (a link to a device) holds no more than the bound
// and a buffer; without a bound, only what the caller keeps of a line is held.
TEST(TextReaderTest, AnEndlessLineIsNotHeldInMemory) {
    GeneratedFile endless(std::uint64_t{1} << 40, 0, "");
    TextReader bounded(endless, kLongestConfigurationLine);
    std::string line;
    EXPECT_FALSE(bounded.next_line(line));
    EXPECT_TRUE(bounded.too_long());
    EXPECT_LE(endless.delivered(), kLongestConfigurationLine + 2 * 65536);
    EXPECT_LE(line.capacity(), 2 * (kLongestConfigurationLine + 1));

    GeneratedFile long_line(50'000'000, 'p', "\r\nnext\n");
    TextReader whole(long_line, TextReader::kAnyLength);
    std::string kept;
    ASSERT_TRUE(whole.next_line(kept, 66));
    EXPECT_EQ(kept, std::string(66, 'p'));
    EXPECT_LT(kept.capacity(), 1000u);
    ASSERT_TRUE(whole.next_line(kept, 66));
    EXPECT_EQ(kept, "next");
    EXPECT_FALSE(whole.next_line(kept, 66));
    EXPECT_FALSE(whole.too_long());
}

// ".." never climbs above the root of a drive, as on DOS; below it, it
// keeps its meaning.
TEST_F(FileSystemTest, DotDotStopsAtTheRootOfTheDrive) {
    board_.write_text("OUT/X.DAT", "beside");
    HostFileSystem fs = file_system();
    struct Case {
        std::string dos_name;
        std::filesystem::path host;
    };
    for (const Case& c : std::vector<Case>{
             {"C:\\..\\OUT\\X.DAT", board_.host("OUT/X.DAT")},
             {"..\\..\\..\\OUT\\X.DAT", board_.host("OUT/X.DAT")},
             {"D:\\..\\file.txt", board_.host("DATA/d/file.txt")},
             {"\\..\\CVL\\..\\OUT\\X.DAT", board_.host("OUT/X.DAT")},
         }) {
        std::optional<std::filesystem::path> path = fs.resolve(c.dos_name);
        ASSERT_TRUE(path) << c.dos_name;
        EXPECT_EQ(std::filesystem::weakly_canonical(*path),
                  std::filesystem::weakly_canonical(c.host))
            << c.dos_name;
    }
}

}  // namespace
}  // namespace kvtocvl::vfs
