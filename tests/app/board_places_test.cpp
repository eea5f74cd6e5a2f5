// Where a run may write and with what permissions: a board's names without a
// drive letter outside every mounted drive are refused, and new tables take
// the mode, owner and group of the board's own CVLFIDO.CFG while a replaced
// table keeps its own.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "support/board.h"
#include "support/board_snapshot.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::Board;

// CORVALE.DAT's text with lines 29, 31, 180 and 324 (the users file, the
// conference file, the users information file, the FidoNet directory) put
// in place.
std::string corvale_with(const std::string& text, const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    const std::size_t numbers[] = {29, 31, 180, 324};
    for (std::size_t i = 0; i < 4; ++i) {
        lines.at(numbers[i] - 1) = paths[i] + "\r\n";
    }
    std::string joined;
    for (const std::string& line : lines) {
        joined += line;
    }
    return joined;
}

// A copy of the board beside its mount: the directory the run starts in lies
// outside the mounted drive, and the copy's CORVALE.DAT names the board's
// files without drive letters, from the host's root. Each such name is
// refused, and nothing is written where they lead.
TEST(BoardPlacesTest, NamesWithoutADriveOutsideEveryMountAreRefused) {
    Board board;
    testing::copy_sample_board(board);
    Board copy;
    fs::remove_all(copy.host("CVL"));
    fs::remove_all(copy.host("KAVRIN"));
    copy.copy_tree(board.host("CVL").parent_path());
    Board other;
    fs::create_directories(other.host("fido"));
    const std::string from_root = "\\" + other.root().relative_path().string() + "\\";
    std::ofstream(copy.host("CVL/CORVALE.DAT"), std::ios::binary | std::ios::trunc) << corvale_with(
        testing::host_file_text(board.host("CVL/CORVALE.DAT")),
        {from_root + "USERS", from_root + "CNAMES", from_root + "USERS.INF", from_root + "fido\\"});
    testing::TreeSnapshot before = testing::snapshot(other.root());
    platform::Console console;
    Memory memory;
    int status = kvtocvl_main({"--quiet", "--drive", "C:=" + board.root().string(), "C:\\KAVRIN"},
                              copy.host("CVL"), console, memory);
    EXPECT_EQ(status, 1) << console.output();
    const std::string name = from_root + "fido\\CVLFIDO.CFG";
    EXPECT_NE(console.errors().find("kvtocvl: cannot open " + name +
                                    ": the name has no drive "
                                    "letter, and the current directory " +
                                    copy.host_text("CVL") +
                                    " lies outside every mounted drive "
                                    "(C: " +
                                    board.root().string() + ")"),
              std::string::npos)
        << console.errors();
    EXPECT_TRUE(testing::snapshot(other.root()) == before) << "nothing is written there";
}

#ifndef _WIN32
// A new table is the board's as its other files are: it takes the mode,
// owner and group of CVLFIDO.CFG (PTARS.DAT too, a directory below); a table
// that is there keeps its own.
TEST(BoardPlacesTest, NewTablesTakeThePermissionsOfTheBoardsOwnFile) {
    Board board;
    testing::copy_sample_board(board);
    const bool privileged = geteuid() == 0;
    const fs::path config = board.host("CVL/FIDO/CVLFIDO.CFG");
    ASSERT_EQ(chmod(config.c_str(), 0640), 0);
    if (privileged) {
        ASSERT_EQ(chown(config.c_str(), 1234, 5678), 0);
    }
    board.write("CVL/FIDO/AREAS.DAT", testing::table_bytes({}));
    const fs::path kept = board.host("CVL/FIDO/AREAS.DAT");
    ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
    if (privileged) {
        ASSERT_EQ(chown(kept.c_str(), 4321, 8765), 0);
    }
    ASSERT_EQ(board.run_main(), 0) << board.console.output();
    auto facts = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info;
    };
    for (const char* table : {"PHONEX.DAT", "FREQPATH.DAT", "MAGICNAM.DAT", "NODELIST.DAT",
                              "ORIGINS.DAT", "AKAS.DAT", "AREAS.IDX", "PASSTHRU/PTARS.DAT"}) {
        struct stat info = facts(board.host(std::string("CVL/FIDO/") + table));
        EXPECT_EQ(info.st_mode & 07777, 0640u) << table;
        if (privileged) {
            EXPECT_EQ(info.st_uid, 1234u) << table;
            EXPECT_EQ(info.st_gid, 5678u) << table;
        }
    }
    struct stat replaced = facts(kept);
    EXPECT_EQ(replaced.st_mode & 07777, 0604u);
    if (privileged) {
        EXPECT_EQ(replaced.st_uid, 4321u);
        EXPECT_EQ(replaced.st_gid, 8765u);
    }
}
#endif

}  // namespace
}  // namespace kvtocvl
