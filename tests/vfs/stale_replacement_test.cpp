// Replacements that a run cut short leaves behind carry the tool's name, and
// the next replacement of the same file removes them, and only them; so does
// the removal of the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/board.h"
#include "vfs/host_file_system.h"

namespace kvtocvl::vfs {
namespace native = platform::native;
namespace {

namespace fs = std::filesystem;
using testing::Board;
using testing::Bytes;

std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(StaleReplacementTest, NextReplacementRemovesOnlyItsOwnLeftovers) {
    Board board;
    board.write_text("CVL/FIDO/AREAS.DAT", "old");
    const std::set<std::string> kept = {
        ".AREAS.DAT.Q1w2E3",           // not the tool's
        ".AREAS.IDX.kvtocvl-Q1w2E3",   // another table's, removed when that one is replaced
        ".AREAS.DAT.kvtocvl-Q1w2E3x",  // not a mkstemp name
        "AREAS.DAT.kvtocvl-Q1w2E3",    // not hidden
    };
    for (const std::string& name : kept) {
        board.write_text("CVL/FIDO/" + name, "someone's");
    }
    const std::set<std::string> expected = names_in(board.host("CVL/FIDO"));
    board.write_text("CVL/FIDO/.AREAS.DAT.kvtocvl-aB3dE6", "half a table");
    board.write_text("CVL/FIDO/.AREAS.DAT.kvtocvl-000000", "");

    HostFileSystem fs(board.host("CVL"), {{'C', board.root()}});
    std::unique_ptr<File> table = fs.replace("C:\\CVL\\FIDO\\AREAS.DAT").value_or(nullptr);
    ASSERT_NE(table, nullptr);
    std::set<std::string> during = names_in(board.host("CVL/FIDO"));
    std::size_t own = 0;
    for (const std::string& name : during) {
        own += name.rfind(".AREAS.DAT.kvtocvl-", 0) == 0 && kept.count(name) == 0 ? 1 : 0;
    }
    EXPECT_EQ(own, 1u) << "only the new temporary, named for the tool";
    (void)table->write("new", 3);
    ASSERT_TRUE(table->finish());

    EXPECT_EQ(names_in(board.host("CVL/FIDO")), expected);
    EXPECT_EQ(board.read("CVL/FIDO/AREAS.DAT"), Bytes({'n', 'e', 'w'}));
}

// The journal is made, then removed once the run's users are in: its
// leftovers go with it, whether its directory was listed before (and changed
// since, by the run itself) or not at all.
TEST(StaleReplacementTest, RemovalTakesTheLeftoversOfTheFileWithIt) {
    for (bool listed_before : {false, true}) {
        SCOPED_TRACE(listed_before ? "listed before" : "never listed");
        Board board;
        board.write_text("CVL/KVTOCVL.JNL", "journal");
        board.write_text("CVL/.KVTOCVL.JNL.Q1w2E3", "not the tool's");
        board.write_text("CVL/.KVTOCVL.JNL.kvtocvl-aB3dE6", "half a journal");

        HostFileSystem fs(board.host("CVL"), {{'C', board.root()}});
        if (listed_before) {
            // A name matched without its case lists the directory; a table
            // written there moves its times.
            ASSERT_TRUE(fs.presence("C:\\CVL\\kvtocvl.jnl"));
            std::unique_ptr<File> table = fs.replace("C:\\CVL\\CNAMES.ADD").value_or(nullptr);
            ASSERT_NE(table, nullptr);
            (void)table->write("x", 1);
            ASSERT_TRUE(table->finish());
        }
        ASSERT_TRUE(fs.remove("C:\\CVL\\KVTOCVL.JNL"));

        std::set<std::string> left = names_in(board.host("CVL"));
        EXPECT_EQ(left.count("KVTOCVL.JNL"), 0u);
        EXPECT_EQ(left.count(".KVTOCVL.JNL.kvtocvl-aB3dE6"), 0u);
        EXPECT_EQ(left.count(".KVTOCVL.JNL.Q1w2E3"), 1u);
    }
}

}  // namespace
}  // namespace kvtocvl::vfs
