// Tests of whole runs on a copy of the sample board: the exact listing and
// the bytes of every file written, and a second run that refuses the users and changes nothing.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "app/run.h"
#include "platform/native_file.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/sample_files.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

const fs::path& golden_root() {
    static const fs::path root =
        fs::path(KVTOCVL_SOURCE_DIR) / "tests" / "app" / "data" / "sample_after";
    return root;
}

// Every file a run on the sample board writes or changes (the nine tables,
// the user files, CNAMES.ADD) holds the bytes kept under
// tests/app/data/sample_after/, and every other file is as before. When a
// change of the output is intended, refresh them with
//   KVTOCVL_REFRESH_GOLDEN=1 build-debug/tests/kvtocvl_tests
//       --gtest_filter=SampleBoardRunTest.ListingOfAWholeRun
// and look at the difference (kvtocvl-dump shows the tables) before committing.
void expect_golden_files(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
    if (std::getenv("KVTOCVL_REFRESH_GOLDEN") != nullptr) {
        fs::remove_all(golden_root());
        for (const auto& [name, content] : after) {
            auto old = before.find(name);
            if (old == before.end() || old->second != content) {
                fs::create_directories((golden_root() / name).parent_path());
                std::ofstream(golden_root() / name, std::ios::binary) << content;
            }
        }
    }
    std::map<std::string, std::string> golden = testing::file_tree(golden_root());
    ASSERT_GE(golden.size(), 12u) << "the golden files are missing";
    for (const auto& [name, content] : golden) {
        auto written = after.find(name);
        ASSERT_NE(written, after.end()) << name << " was not written";
        EXPECT_TRUE(written->second == content) << name << " differs from its golden bytes";
    }
    for (const auto& [name, content] : after) {
        if (golden.count(name) == 0) {
            auto old = before.find(name);
            EXPECT_TRUE(old != before.end() && old->second == content)
                << name << " was written but has no golden file";
        }
    }
}

class SampleBoardRunTest : public ::testing::Test {
  protected:
    void SetUp() override { board_.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board"); }
    testing::Board board_;
};

// The sample board may come from a read-only checkout; a run must still be
// able to write into the copy, as a user who is not root.
TEST(BoardCopyTest, CopyOfAReadOnlyTreeIsWritable) {
    testing::Board source;
    source.write("TREE/DATA/USERS", {1, 2, 3});
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read;
    const fs::path tree_root = source.root() / "TREE";
    fs::permissions(tree_root / "DATA" / "USERS", read_only);
    fs::permissions(tree_root / "DATA", read_only | fs::perms::owner_exec);
    testing::Board copy;
    copy.copy_tree(tree_root);
    fs::permissions(tree_root / "DATA", fs::perms::owner_all);  // so that it can be removed

    EXPECT_EQ(copy.read("DATA/USERS"), testing::Bytes({1, 2, 3}));
    for (const char* name : {"DATA", "DATA/USERS"}) {
        fs::perms modes = fs::status(copy.host(name)).permissions();
        EXPECT_NE(modes & fs::perms::owner_write, fs::perms::none) << name;
    }
}

// What a run on the sample board says on standard error: the closing summary.
const char* const kSampleSummary =
    "kvtocvl: wrote 8 tables in C:\\CVL\\FIDO\\: PHONEX.DAT (3 records), FREQPATH.DAT "
    "(11 records), MAGICNAM.DAT (4 records), NODELIST.DAT (3 records), ORIGINS.DAT (4 "
    "records), AKAS.DAT (3 records), AREAS.DAT (10 records) and AREAS.IDX (10 records)\n"
    "kvtocvl: wrote 1 table in C:\\CVL\\FIDO\\PASSTHRU\\: PTARS.DAT (248 bytes)\n"
    "kvtocvl: set 10 conferences to the FidoNet conference type\n"
    "kvtocvl: link users added: 4\n";

// The whole listing of a run on the sample board, byte for byte. When a
// change of the listing is intended, rewrite the expected file from
// scratch/sample-listing.txt after scripts/run-sample.
TEST_F(SampleBoardRunTest, ListingOfAWholeRun) {
    auto before = testing::file_tree(board_.root());
    ASSERT_EQ(board_.run_main(), 0) << board_.console.output();
    EXPECT_EQ(board_.console.output(),
              testing::host_file_text(fs::path(KVTOCVL_SOURCE_DIR) / "tests" / "app" / "data" /
                                      "sample_listing.txt"));
    EXPECT_EQ(board_.console.errors(), kSampleSummary)
        << "only the closing summary goes to standard error";
    EXPECT_EQ(board_.memory.live_blocks(), 0u);

    auto after = testing::file_tree(board_.root());
    for (const testing::NamedFile& file : testing::sample_board_files()) {
        if (file.entry->role == FileRole::table) {
            EXPECT_EQ(after.count(file.tree_path), 1u) << file.tree_path;
        }
    }
    expect_golden_files(before, after);
    const std::size_t links = 4;
    EXPECT_EQ(after["CVL/USERS"].size(), before["CVL/USERS"].size() + links * 400);
    EXPECT_EQ(after["CVL/CVLNDX.Z"].size(), before["CVL/CVLNDX.Z"].size() + links * 27);
    EXPECT_GT(after["CVL/USERS.INF"].size(), before["CVL/USERS.INF"].size());
    for (const auto& [name, content] : before) {
        if (name.rfind("KAVRIN/", 0) == 0) {
            EXPECT_TRUE(after[name] == content) << name << ": the mailer's files are only read";
        }
    }
}

// A board in a folder whose name is beyond ASCII, named on the command line
// in UTF-8: the same listing, and every table written next to its old file.
TEST_F(SampleBoardRunTest, BoardInANonAsciiFolder) {
    const std::string folder = "B\xC3\xBCro \xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0";
    const fs::path root = board_.root() / platform::native::path_from_utf8(folder);
    // The fixture's writable copy of the sample board, moved into the folder.
    std::vector<fs::path> entries(fs::directory_iterator(board_.root()), {});
    fs::create_directory(root);
    for (const fs::path& entry : entries) {
        fs::rename(entry, root / entry.filename());
    }
    ASSERT_EQ(kvtocvl_main({"--drive", "C:=" + platform::native::utf8_of(root), "C:\\KAVRIN"},
                           root / "CVL", board_.console, board_.memory),
              0)
        << board_.console.output() << board_.console.errors();
    EXPECT_EQ(board_.console.output(),
              testing::host_file_text(fs::path(KVTOCVL_SOURCE_DIR) / "tests" / "app" / "data" /
                                      "sample_listing.txt"));
    EXPECT_EQ(board_.console.errors(), kSampleSummary);
    auto after = testing::file_tree(root);
    for (const char* table : {"PHONEX.DAT", "AREAS.DAT", "PASSTHRU/PTARS.DAT"}) {
        EXPECT_EQ(after.count(std::string("CVL/FIDO/") + table), 1u) << table;
    }
}

TEST_F(SampleBoardRunTest, SecondRunRefusesTheUsersAndWritesTheSameFiles) {
    ASSERT_EQ(board_.run_main(), 0);
    auto first = testing::file_tree(board_.root());
    std::string first_listing = board_.console.output();
    board_.console.clear();

    ASSERT_EQ(board_.run_main(), 0) << board_.console.output();
    std::string second_listing = board_.console.output();
    EXPECT_EQ(count_of(second_listing, "Adding ~FIDO~"), 4u);
    EXPECT_EQ(count_of(second_listing, "Adding ~FIDO~"),
              count_of(second_listing, "Duplicute user. User not added. \n"));
    EXPECT_EQ(count_of(first_listing, "Duplicute user"), 0u);
    auto second = testing::file_tree(board_.root());
    EXPECT_EQ(second.size(), first.size());
    for (const auto& [name, content] : first) {
        EXPECT_TRUE(second[name] == content) << name << " changed on the second run";
    }
}

}  // namespace
}  // namespace kvtocvl
