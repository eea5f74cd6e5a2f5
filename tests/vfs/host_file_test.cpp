// The host file class's own error paths, failed one call at a time below
// it: a read error, a failed flush, sync, close or rename, each told and
// never taken for the end of a file or for a file written; and the order in
// which a replacement, an append and an update reach the disk.
// May use vfs and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/native_file.h"
#include "support/board.h"
#include "support/failing_host_calls.h"
#include "vfs/host_file_system.h"
#include "vfs/text_file.h"

namespace kvtocvl::vfs {
namespace {

namespace fs = std::filesystem;
using testing::Board;
using testing::Bytes;
using Call = testing::FailingHostCalls::Call;

class HostFileTest : public ::testing::Test {
  protected:
    void SetUp() override { board_.write_text("CVL/USERS", "users"); }
    HostFileSystem file_system() {
        return HostFileSystem(board_.host("CVL"), {{'C', board_.root()}}, nullptr, calls_);
    }
    // The files in CVL whose names start with `prefix`.
    std::size_t left_beside(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(board_.host("CVL"))) {
            count += entry.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    Board board_;
    testing::FailingHostCalls calls_;
};

TEST_F(HostFileTest, AReadErrorIsNotTheEndOfTheFile) {
    HostFileSystem fs = file_system();
    std::unique_ptr<File> file = fs.open("USERS", OpenMode::read).value_or(nullptr);
    ASSERT_NE(file, nullptr);
    calls_.fail(Call::read, 1);
    char bytes[8];
    Result<std::size_t> read = file->read(bytes, sizeof bytes);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.reason(), "Input/output error");

    // Read as text, the error ends the lines as the end does, and is told.
    std::unique_ptr<File> text = fs.open("USERS", OpenMode::read).value_or(nullptr);
    ASSERT_NE(text, nullptr);
    calls_.fail(Call::read, 1);
    TextReader reader(*text, TextReader::kAnyLength);
    std::string line;
    EXPECT_FALSE(reader.next_line(line));
    EXPECT_FALSE(reader.too_long());
    ASSERT_FALSE(reader.read_status());
    EXPECT_EQ(reader.read_status().reason(), "Input/output error");
}

// A replacement is in place only when every call on the way went well: a
// failed flush, sync, close or rename leaves the old file and no temporary.
TEST_F(HostFileTest, AReplacementThatFailsOnTheWayIsNotWritten) {
    for (Call call : {Call::flush, Call::sync, Call::close, Call::rename}) {
        HostFileSystem fs = file_system();
        std::unique_ptr<File> table = fs.replace("USERS").value_or(nullptr);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(table->write("new bytes", 9));
        calls_.fail(call, 1);
        Status finished = table->finish();
        ASSERT_FALSE(finished) << static_cast<int>(call);
        EXPECT_TRUE(calls_.fired()) << static_cast<int>(call);
        EXPECT_EQ(finished.reason(), "Input/output error") << static_cast<int>(call);
        table.reset();
        EXPECT_EQ(board_.read("CVL/USERS"), Bytes({'u', 's', 'e', 'r', 's'}))
            << static_cast<int>(call);
        EXPECT_EQ(left_beside(".USERS."), 0u) << static_cast<int>(call);
        calls_.fail(Call::read, 0);
    }
}

// A large append hands its bytes to the host as it goes: a flush that fails
// then fails the write that made it, not only the close.
TEST_F(HostFileTest, AFailedFlushDuringALargeAppendFailsItsWrite) {
    HostFileSystem fs = file_system();
    std::unique_ptr<File> users = fs.open("USERS", OpenMode::append).value_or(nullptr);
    ASSERT_NE(users, nullptr);
    calls_.fail(Call::flush, 1, ENOSPC);
    const std::string block(64 * 1024, 'u');
    std::size_t written = 0;
    Status last;
    for (; written < 64 && last; ++written) {
        last = users->write(block.data(), block.size());
    }
    ASSERT_FALSE(last) << "a failed flush is told by the write that made it";
    EXPECT_LT(written, 64u);
    EXPECT_EQ(last.reason(), "No space left on device");
    Status finished = users->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.reason(), "No space left on device") << "the first failed write's reason";
}

// Replacements and appends go to the host in blocks that end where the
// file's blocks end, whatever the writes' sizes and where the file began:
// every byte arrives once, in its place, also after a seek back over the
// start (as the passthru table's count is written last).
TEST_F(HostFileTest, WritesHandedOnInBlocksKeepEveryByteInItsPlace) {
    Bytes expected;
    auto write_pieces = [&](File& file) {
        for (std::size_t size : {2u, 1u, 65534u, 300000u, 7u, 262144u, 524288u, 99999u}) {
            Bytes piece(size);
            for (std::size_t i = 0; i < size; ++i) {
                piece[i] = static_cast<unsigned char>((expected.size() + i) * 7 / 5);
            }
            ASSERT_TRUE(file.write(piece.data(), piece.size()));
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
    };
    HostFileSystem fs = file_system();
    std::unique_ptr<File> table = fs.replace("USERS").value_or(nullptr);
    ASSERT_NE(table, nullptr);
    write_pieces(*table);
    ASSERT_TRUE(table->seek(0) && table->write("AB", 2));
    expected[0] = 'A';
    expected[1] = 'B';
    ASSERT_TRUE(table->finish());
    EXPECT_TRUE(board_.read("CVL/USERS") == expected);

    std::unique_ptr<File> users = fs.open("USERS", OpenMode::append).value_or(nullptr);
    ASSERT_NE(users, nullptr);
    write_pieces(*users);
    ASSERT_TRUE(users->finish());
    EXPECT_TRUE(board_.read("CVL/USERS") == expected);
}

TEST_F(HostFileTest, AFailedCloseOfAnAppendIsAFailedWrite) {
    HostFileSystem fs = file_system();
    std::unique_ptr<File> users = fs.open("USERS", OpenMode::append).value_or(nullptr);
    ASSERT_NE(users, nullptr);
    ASSERT_TRUE(users->write("+", 1));
    calls_.fail(Call::close, 1);
    Status finished = users->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.reason(), "Input/output error");
}

// What reaches the disk, in order: a replacement's bytes before its rename,
// its directory after it (once per directory, when asked); an append's and
// an update's bytes before they are reported finished.
TEST_F(HostFileTest, FilesReachTheDiskBeforeTheyCount) {
    HostFileSystem fs = file_system();
    calls_.forget_events();
    std::unique_ptr<File> table = fs.replace("C:\\CVL\\USERS").value_or(nullptr);
    ASSERT_TRUE(table && table->write("table", 5) && table->finish());
    fs.sync_directories();
    std::unique_ptr<File> appended = fs.open("USERS", OpenMode::append).value_or(nullptr);
    ASSERT_TRUE(appended && appended->write("+", 1) && appended->finish());
    std::unique_ptr<File> updated = fs.open("USERS", OpenMode::update).value_or(nullptr);
    ASSERT_TRUE(updated && updated->write("T", 1) && updated->finish());

    const fs::path users = board_.host("CVL/USERS");
    std::vector<std::string> seen;
    for (const testing::FailingHostCalls::Event& event : calls_.events()) {
        std::string what = event.call == Call::write            ? "write"
                           : event.call == Call::sync           ? "sync"
                           : event.call == Call::rename         ? "rename"
                           : event.call == Call::sync_directory ? "sync directory"
                                                                : "?";
        std::string where = event.path == users                              ? "USERS"
                            : event.path == users.parent_path()              ? "CVL"
                            : event.path.parent_path() == board_.host("CVL") ? "temporary"
                                                                             : event.path.string();
        seen.push_back(what + " " + where);
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"write temporary", "sync temporary", "rename temporary",
                                        "sync directory CVL", "write USERS", "sync USERS",
                                        "write USERS", "sync USERS"}));
    EXPECT_EQ(board_.read("CVL/USERS"), Bytes({'T', 'a', 'b', 'l', 'e', '+'}));
}

// The current directory is found once, when the file system is made. When
// it cannot be, a name without a drive letter resolves nowhere (never from
// the host's root), and a name with one still does.
TEST_F(HostFileTest, ACurrentDirectoryNotFoundResolvesNoRelativeName) {
    calls_.fail(Call::canonical, 1);
    HostFileSystem fs = file_system();
    Status found = fs.places_found();
    ASSERT_FALSE(found);
    EXPECT_EQ(found.reason(), "cannot find the current directory " + board_.host_text("CVL") +
                                  ": cannot find " + board_.host("CVL").string() +
                                  ": Input/output error");
    for (const char* name : {"USERS", "\\CVL\\USERS", "..\\CVL\\USERS"}) {
        EXPECT_EQ(fs.resolve(name), std::nullopt) << name;
        Result<std::unique_ptr<File>> opened = fs.open(name, OpenMode::read);
        ASSERT_FALSE(opened) << name;
        EXPECT_EQ(opened.reason(), "cannot open " + std::string(name) + ": " + found.reason());
        EXPECT_FALSE(fs.remove(name)) << name << ": a removal that went nowhere is not done";
        EXPECT_FALSE(fs.presence(name)) << name;
    }
    EXPECT_TRUE(board_.exists("CVL/USERS"));
    EXPECT_NE(fs.open("C:\\CVL\\USERS", OpenMode::read).value_or(nullptr), nullptr);
}

// A stat that fails on the way is no missing file: presence cannot tell,
// and an open fails with the reason.
TEST_F(HostFileTest, AFailedStatIsNotAMissingFile) {
    HostFileSystem fs = file_system();
    calls_.fail(Call::stat, 1);
    Result<Presence> there = fs.presence("C:\\CVL\\USERS");
    ASSERT_FALSE(there);
    EXPECT_NE(there.reason().find("Input/output error"), std::string::npos) << there.reason();
    calls_.fail(Call::stat, 1);
    EXPECT_FALSE(fs.remove("C:\\CVL\\USERS"));
    EXPECT_TRUE(board_.exists("CVL/USERS"));
}

}  // namespace
}  // namespace kvtocvl::vfs
