// Tests of the closing summary of a real run: the link users refused and
// why, and --quiet; never on standard output.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "app/run.h"
#include "support/board.h"
#include "support/board_snapshot.h"

namespace kvtocvl {
namespace {

using testing::Board;

// Runs each board case on two boards built alike, once plainly and once with --quiet, and compares
// the two. Status and standard output must match exactly, so --quiet may change nothing but
// standard error. The map is looked up by case name and holds the users line expected of the plain
// run.
TEST(SummaryTest, TellsTheUsersAddedAndRefusedAndWhy) {
    const std::map<std::string, std::string> users_line = {
        {"the sample board", "kvtocvl: link users added: 4\n"},
        {"a link that stands twice, refused the second time",
         "kvtocvl: link users added: 4; refused: 1 (1 already a user)\n"},
        {"a second run: every link is already a user and the tables exist",
         "kvtocvl: link users added: 0; refused: 4 (4 already a user)\n"},
        {"a link whose name is too long",
         "kvtocvl: link users added: 3; refused: 1 (1 with a name longer than 25 characters)\n"},
        {"a full users file",
         "kvtocvl: link users added: 0; refused: 1 (1 because the users file is full)\n"},
    };
    for (const testing::BoardCase& c : testing::board_cases()) {
        Board board;
        Board quiet;
        c.build(board);
        c.build(quiet);
        int status = board.run_main({"--drive", "C:=" + board.root().string(), "C:\\KAVRIN"});
        int quiet_status =
            quiet.run_main({"--quiet", "--drive", "C:=" + quiet.root().string(), "C:\\KAVRIN"});
        EXPECT_EQ(quiet_status, status) << c.name;
        EXPECT_EQ(quiet.console.output(), board.console.output()) << c.name;
        // Just the start of the tables line is looked for, so other text on the quiet run's
        // standard error does not fail the test.
        EXPECT_EQ(quiet.console.errors().find("kvtocvl: wrote "), std::string::npos) << c.name;
        EXPECT_EQ(board.console.output().find("kvtocvl: "), std::string::npos) << c.name;
        auto expected = users_line.find(c.name);
        // The key must equal the case's name exactly: a case that is not found skips this check
        // without failing.
        if (expected != users_line.end()) {
            EXPECT_NE(board.console.errors().find(expected->second), std::string::npos)
                << c.name << ": " << board.console.errors();
        }
    }
}

}  // namespace
}  // namespace kvtocvl
