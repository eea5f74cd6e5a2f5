// Tests of --dry-run over the sample board and boards with failures: the
// same listing and status as a real run, no change on disk, later steps
// seeing earlier steps' writes, the account of what would change, memory.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/run.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "vfs/host_file_system.h"
#include "vfs/overlay_file_system.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::Board;
using testing::BoardCase;

std::vector<std::string> run_arguments(const Board& board, std::vector<std::string> options) {
    options.insert(options.end(), {"--drive", "C:=" + board.root().string(), "C:\\KAVRIN"});
    return options;
}

// Per board: a real run on one copy, a dry run on another. The dry run
// prints the same listing, ends with the same status and leaves every file
// and directory as it was, modification times included.
TEST(DryRunTest, SameListingAndStatusAsARealRunAndNothingChanges) {
    for (const BoardCase& c : testing::board_cases()) {
        Board real;
        Board dry;
        c.build(real);
        c.build(dry);
        testing::TreeSnapshot before = testing::snapshot(dry.root());
        int real_status = real.run_main(run_arguments(real, {}));
        int dry_status = dry.run_main(run_arguments(dry, {"--dry-run"}));
        EXPECT_EQ(dry_status, real_status) << c.name;
        EXPECT_EQ(dry.console.output(), real.console.output()) << c.name;
        testing::TreeSnapshot after = testing::snapshot(dry.root());
        EXPECT_TRUE(after == before) << c.name << ":" << testing::tree_differences(before, after);
        EXPECT_NE(dry.console.errors().find("kvtocvl: dry run: "), std::string::npos) << c.name;
        EXPECT_EQ(dry.memory.live_blocks(), 0u) << c.name;
    }
}

// What the dry run holds at its end is, file for file, what the real run
// wrote: the passthru table counts the link users the run added, the second
// link's name check saw the first link's append, a table read back saw what
// was written.
TEST(DryRunTest, TheRunSeesWhatItWouldHaveWritten) {
    for (const BoardCase& c : testing::board_cases()) {
        Board real;
        Board dry;
        c.build(real);
        c.build(dry);
        (void)real.run_main(run_arguments(real, {}));

        vfs::HostFileSystem host(dry.root() / "CVL", {{'C', dry.root()}}, &dry.console);
        vfs::OverlayFileSystem overlay(
            host, [&host](const std::string& name) { return host.resolve(name); });
        RunContext ctx(overlay, dry.console, dry.memory);
        (void)run(ctx, "C:\\KAVRIN");
        cleanup(ctx);

        for (const auto& [name, item] : testing::snapshot(real.root(), false)) {
            if (item.directory) {
                continue;
            }
            std::string dos_name = "C:\\" + name;
            std::unique_ptr<vfs::File> file =
                overlay.open(dos_name, vfs::OpenMode::read).value_or(nullptr);
            ASSERT_TRUE(file) << c.name << ": " << name;
            std::string seen(file->length().value_or(0), '\0');
            EXPECT_EQ(file->read(seen.data(), seen.size()).value_or(0), seen.size());
            EXPECT_TRUE(seen == item.bytes) << c.name << ": " << name;
        }
    }
}

TEST(DryRunTest, TellsWhatARealRunWouldChange) {
    Board board;
    testing::copy_sample_board(board);
    ASSERT_EQ(board.run_main(run_arguments(board, {"-n"})), 0);
    EXPECT_EQ(board.console.errors(),
              "kvtocvl: would create C:\\CVL\\FIDO\\PHONEX.DAT (3 records)\n"
              "kvtocvl: would create C:\\CVL\\FIDO\\FREQPATH.DAT (11 records)\n"
              "kvtocvl: would create C:\\CVL\\FIDO\\MAGICNAM.DAT (4 records)\n"
              "kvtocvl: would create C:\\CVL\\FIDO\\NODELIST.DAT (3 records)\n"
              "kvtocvl: would create C:\\CVL\\FIDO\\ORIGINS.DAT (4 records)\n"
              "kvtocvl: would create C:\\CVL\\FIDO\\AKAS.DAT (3 records)\n"
              "kvtocvl: would append 4 users to C:\\CVL\\USERS.INF, C:\\CVL\\USERS and "
              "C:\\CVL\\CVLNDX.Z\n"
              "kvtocvl: would create C:\\CVL\\FIDO\\AREAS.DAT (10 records)\n"
              "kvtocvl: would create C:\\CVL\\FIDO\\AREAS.IDX (10 records)\n"
              "kvtocvl: would set 10 conferences to the FidoNet conference type in "
              "C:\\CVL\\CNAMES.ADD\n"
              "kvtocvl: would create C:\\CVL\\FIDO\\PASSTHRU\\PTARS.DAT (248 bytes)\n"
              "kvtocvl: dry run: no file was changed\n");

    // After a real run whose tables are then changed or cut short, the
    // replacements are counted against them.
    board.console.clear();
    ASSERT_EQ(board.run_main(run_arguments(board, {"--quiet"})), 0);
    EXPECT_EQ(board.console.errors(), "");
    testing::Bytes areas = board.read("CVL/FIDO/AREAS.DAT");
    areas[2 + 81 * 3] ^= 0xFF;
    areas[2 + 81 * 5 + 10] ^= 0xFF;
    areas.resize(2 + 81 * 8);
    board.write("CVL/FIDO/AREAS.DAT", areas);
    board.console.clear();
    ASSERT_EQ(board.run_main(run_arguments(board, {"--dry-run"})), 0);
    const std::string& told = board.console.errors();
    EXPECT_NE(told.find("kvtocvl: would replace C:\\CVL\\FIDO\\AREAS.DAT (10 records; was 8, 2 "
                        "differ)\n"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("kvtocvl: would replace C:\\CVL\\FIDO\\PHONEX.DAT (3 records; was 3, 0 "
                        "differ)\n"),
              std::string::npos)
        << told;
    // As the real run tells it ("set 10 conferences to the FidoNet
    // conference type"), though none of their bytes changes.
    EXPECT_NE(told.find("kvtocvl: would set 10 conferences to the FidoNet conference type in "
                        "C:\\CVL\\CNAMES.ADD (10 of them already have it)\n"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("would append"), std::string::npos) << "every link is a user already";
}

// A dry run that fails says in which step, that a real run stops there too
// (or, for a failure the later steps outlive, goes on), and then what a real
// run changes up to there: the very files a real run on a copy changes.
TEST(DryRunTest, FailingDryRunSaysWhereARealRunStops) {
    struct Case {
        std::string name;
        void (*prepare)(Board&);
        std::string first_line;
    };
    const std::string stops = "), and a real run would stop there too";
    for (const Case& c : std::vector<Case>{
             {"no CVLFIDO.CFG", [](Board& b) { b.remove("CVL/FIDO/CVLFIDO.CFG"); },
              "dry run: the run fails in reading the board's configuration (status 1" + stops +
                  ", before it changes any file"},
             {"no KMAGIC.DAT", [](Board& b) { b.remove("KAVRIN/KMAGIC.DAT"); },
              "dry run: the run fails in the magic names (status 1" + stops +
                  "; up to there it would change:"},
             {"no KALIAS.DAT", [](Board& b) { b.remove("KAVRIN/KALIAS.DAT"); },
              "dry run: the AKA table fails (status 1 at the end; the later steps still run), as "
              "in a real run, which would change:"},
         }) {
        Board real;
        Board dry;
        for (Board* board : {&real, &dry}) {
            testing::copy_sample_board(*board);
            c.prepare(*board);
        }
        const testing::FileTree before = testing::file_tree(real.root());
        const int real_status = real.run_main(run_arguments(real, {"--quiet"}));
        EXPECT_EQ(dry.run_main(run_arguments(dry, {"-n"})), real_status) << c.name;
        EXPECT_NE(real_status, 0) << c.name;
        const std::string& told = dry.console.errors();
        const std::size_t first = told.find("kvtocvl: " + c.first_line + "\n");
        ASSERT_NE(first, std::string::npos) << c.name << ":\n" << told;
        EXPECT_EQ(told.find("no file was changed"), std::string::npos) << c.name;
        // The lines after it name exactly the files the real run changed.
        const std::string account = told.substr(first);
        const testing::FileTree after = testing::file_tree(real.root());
        std::size_t changed = 0;
        std::size_t user_files = 0;  // told in one line
        for (const auto& [name, content] : after) {
            if (before.count(name) != 0 && before.at(name) == content) {
                continue;
            }
            ++changed;
            user_files += name == "CVL/USERS" || name == "CVL/USERS.INF" || name == "CVL/CVLNDX.Z";
            std::string dos_name = "C:\\" + name;
            std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
            EXPECT_NE(account.find(dos_name), std::string::npos)
                << c.name << ": " << dos_name << " is not told:\n"
                << account;
        }
        const auto lines =
            static_cast<std::size_t>(std::count(account.begin(), account.end(), '\n'));
        EXPECT_EQ(lines - 1, changed - user_files + (user_files != 0 ? 1 : 0)) << c.name << ":\n"
                                                                               << account;
    }
}

// A users file of tens of megabytes: the dry run holds the pages it appends
// to and the tables, not the file.
TEST(DryRunTest, HoldsOnlyWhatChangesInMemory) {
    Board board;
    testing::copy_sample_board(board);
    const std::uint64_t big = 60000ull * 400;
    fs::resize_file(board.host("CVL/USERS"), big);
    vfs::HostFileSystem host(board.root() / "CVL", {{'C', board.root()}}, &board.console);
    vfs::OverlayFileSystem overlay(host,
                                   [&host](const std::string& name) { return host.resolve(name); });
    RunContext ctx(overlay, board.console, board.memory);
    ASSERT_EQ(run(ctx, "C:\\KAVRIN"), 0) << board.console.output();
    cleanup(ctx);
    EXPECT_LT(overlay.bytes_held(), 256u * 1024) << "of a board of " << big << " bytes";
    std::unique_ptr<vfs::File> users =
        overlay.open("C:\\CVL\\USERS", vfs::OpenMode::read).value_or(nullptr);
    ASSERT_TRUE(users);
    EXPECT_EQ(users->length().value(), big + 4 * 400);
    EXPECT_EQ(fs::file_size(board.host("CVL/USERS")), big);
}

}  // namespace
}  // namespace kvtocvl
