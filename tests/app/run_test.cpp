// Tests of the program and the run: board discovery, the listing on a full
// device and the run's status.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/run.h"
#include "platform/native_file.h"
#include "support/board.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;

// Expected listings are built by joining these three in the order a run prints them, then compared
// as whole strings, so a change to the program's wording, padding or line ends has to be made here
// too.
const std::string kBanner = "         Kavrin to Corvale Converter aid v1.05\n";
const std::string kCorvale = "Reading CORVALE.DAT for location of FIDOCVL.CFG\n";
const std::string kVersionLine = "Reading C:\\CVL\\FIDO\\CVLFIDO.CFG for version.\n";

// The real program with its standard output on a full device: the lost
// listing is status 1 and one line on standard error, for every kind of run.
TEST(ProgramTest, ListingThatCannotBeWrittenIsStatusOne) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full, and no POSIX shell for the redirections";
#else
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    Board board;
    const std::string errors = (board.root() / "errors.txt").string();
    struct Case {
        std::string arguments;
        // This status shows whether the 1 from the full device is due to the lost listing:
        // "--version" goes from 0 to 1, while a run with no arguments gives 1 either way and is
        // told apart by its error line alone.
        int status_to_null;  // the same run with its listing kept
    };
    for (const Case& c :
         std::vector<Case>{{"--version", 0}, {"--help", 0}, {"", 1}}) {  // "": the usage text
        // Both paths are quoted for the shell, so a space in the build or temporary directory
        // doesn't split them. "2>" truncates the errors file on each run.
        auto run = [&](const char* out) {
            std::string command = "'" + std::string(KVTOCVL_BINARY) + "' " + c.arguments + " >" +
                                  out + " 2>'" + errors + "'";
            int status = std::system(command.c_str());
            // A shell that did not exit normally gives -1, which matches none of the expected
            // statuses.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        EXPECT_EQ(run("/dev/null"), c.status_to_null) << c.arguments;
        // This run has to be the last before the file is read: the text checked below is then what
        // the full device caused, not what the /dev/null run left.
        EXPECT_EQ(run("/dev/full"), 1) << c.arguments;
        std::ifstream in(errors);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Just the fixed start of the message is looked for, as the system's own error text
        // follows it.
        EXPECT_NE(text.find("kvtocvl: could not write the listing to standard output: "),
                  std::string::npos)
            << c.arguments << ": " << text;
    }
#endif
}

TEST(DiscoveryTest, PathsFromCorvaleDat) {
    Board board;
    board.paths.user_path = "C:\\BBS\\USERS";
    board.paths.cnames_path = " C:\\CVL\\CNAMES ";  // used unchanged
    // 400 lines are more than the 324 a run needs, and the CR LF ends must not show up in the
    // paths read back.
    board.write_corvale(400, "\r\n");
    RunContext& ctx = board.context();
    EXPECT_EQ(ctx.kvpath, "C:\\KAVRIN\\");
    EXPECT_EQ(ctx.user_path, "C:\\BBS\\USERS");
    // Derived, not read: the directory part of C:\BBS\USERS, so moving the users file moves this
    // path with it, while USERS.INF below stays in C:\CVL.
    EXPECT_EQ(ctx.cvlndx_path, "C:\\BBS\\");
    EXPECT_EQ(ctx.cnames_path, " C:\\CVL\\CNAMES ");
    EXPECT_EQ(ctx.userinf_path, "C:\\CVL\\USERS.INF");
    EXPECT_EQ(ctx.fcvl_path, "C:\\CVL\\FIDO\\");
    EXPECT_EQ(ctx.fidocvl_path, "C:\\CVL\\FIDO\\CVLFIDO.CFG");
    EXPECT_EQ(ctx.version, 3);
}

TEST(DiscoveryTest, MailerDirectoryAndUsersDirectory) {
    struct Case {
        std::string argument;
        std::string kvpath;
    };
    // The argument is upper-cased and gets a backslash unless it already ends in one. A final
    // slash doesn't count, so "c:/mailer/" becomes "C:/MAILER/\", and an empty argument becomes a
    // lone backslash.
    for (const Case& c : std::vector<Case>{{"c:\\kavrin", "C:\\KAVRIN\\"},
                                           {"C:\\KAVRIN\\", "C:\\KAVRIN\\"},
                                           {"c:/mailer/", "C:/MAILER/\\"},
                                           {"", "\\"}}) {
        Board board;
        RunContext& ctx = board.context();
        // Only the mailer directory is looked at: the board here has no CORVALE.DAT.
        (void)discover_board(ctx, c.argument);
        EXPECT_EQ(ctx.kvpath, c.kvpath) << c.argument;
    }
    // The cut comes after the last separator of either kind, which is kept: "C:\BBS/USERS" gives
    // "C:\BBS/". A bare file name gives the current directory, ".\".
    EXPECT_EQ(directory_of("C:\\BBS\\USERS"), "C:\\BBS\\");
    EXPECT_EQ(directory_of("USERS"), ".\\");
    EXPECT_EQ(directory_of("/srv/bbs/USERS"), "/srv/bbs/");
    EXPECT_EQ(directory_of("C:\\BBS/USERS"), "C:\\BBS/");
}

// Every failure before the first converter: its exact listing and status.
TEST(DiscoveryTest, FailuresBeforeTheConverters) {
    struct Case {
        std::string name;
        // A plain function pointer, so the lambdas below can't capture and work on the board they
        // are handed alone.
        void (*prepare)(Board&);
        std::string output;
    };
    const std::string start = kBanner + kCorvale;
    const std::string gate = "This program will only work with Corvale V15.22. Aborting.\n";
    // The cases follow the run's progress, so each expected listing is as long as the steps
    // reached. Version 0x0103 has the accepted 3 as its low byte and is still refused, so both
    // bytes count.
    for (const Case& c : std::vector<Case>{
             {"no CORVALE.DAT", [](Board& b) { b.remove("CVL/CORVALE.DAT"); },
              start + "Could not open CORVALE.DAT\n"},
             {"short CORVALE.DAT", [](Board& b) { b.write_corvale(323); },
              start + "CORVALE.DAT has fewer than 324 lines.\n"},
             {"Ctrl-Z before line 324",
              [](Board& b) {
                  // Exactly enough lines, so the shortfall can come from nothing but the Ctrl-Z
                  // put in below, which ends the text at byte 100.
                  b.write_corvale(324);
                  Bytes text = b.read("CVL/CORVALE.DAT");
                  text.insert(text.begin() + 100, 0x1A);
                  b.write("CVL/CORVALE.DAT", text);
              },
              start + "CORVALE.DAT has fewer than 324 lines.\n"},
             {"a line longer than any configuration line",
              [](Board& b) {
                  b.write_corvale(324);
                  Bytes text = b.read("CVL/CORVALE.DAT");
                  text.insert(text.begin(), 64 * 1024 + 1, 'x');
                  b.write("CVL/CORVALE.DAT", text);
              },
              start},
             {"no CVLFIDO.CFG", [](Board& b) { b.remove("CVL/FIDO/CVLFIDO.CFG"); },
              start + kVersionLine + "Could not open C:\\CVL\\FIDO\\CVLFIDO.CFG.\n"},
             {"empty CVLFIDO.CFG", [](Board& b) { b.write("CVL/FIDO/CVLFIDO.CFG", {}); },
              start + kVersionLine + gate},
             {"one-byte CVLFIDO.CFG", [](Board& b) { b.write("CVL/FIDO/CVLFIDO.CFG", {3}); },
              start + kVersionLine},
             {"version 2", [](Board& b) { b.write_cvlfido(2); }, start + kVersionLine + gate},
             {"version 4", [](Board& b) { b.write_cvlfido(4); }, start + kVersionLine + gate},
             {"version 0x0103", [](Board& b) { b.write_cvlfido(0x0103); },
              start + kVersionLine + gate},
         }) {
        Board board;
        c.prepare(board);
        int status = board.run_main();
        // The one case that goes on past discovery: the single byte 3 reads as version 3. What
        // follows depends on the converters, so the listing is compared by its start and the
        // status is left out.
        if (c.name == "one-byte CVLFIDO.CFG") {
            // The missing high byte reads as zero: the gate passes.
            EXPECT_EQ(board.console.output().rfind(c.output, 0), 0u) << c.name;
            continue;
        }
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_EQ(board.console.output(), c.output) << c.name;
        // PHONEX.DAT is the table of the first conversion step, so its absence shows that no
        // converter got as far as its output.
        EXPECT_FALSE(board.exists("CVL/FIDO/PHONEX.DAT")) << c.name;
        if (c.name == "a line longer than any configuration line") {
            EXPECT_EQ(board.console.errors(),
                      "kvtocvl: line 1 of CORVALE.DAT is longer than 65536 characters, more than "
                      "any line of it can be; nothing was converted\n");
        }
    }
}

TEST(DiscoveryTest, UnmountedDriveIsAMissingFileWithAHint) {
    Board board;
    board.paths.fcvl_path = "E:\\FIDO\\";
    board.write_corvale();
    EXPECT_EQ(board.run_main(), 1);
    EXPECT_EQ(
        board.console.output(),
        kBanner + kCorvale +
            "Reading E:\\FIDO\\CVLFIDO.CFG for version.\nCould not open E:\\FIDO\\CVLFIDO.CFG.\n");
    // On a host that has an E: drive of its own the reason comes from the system, so just the
    // start of the line can be compared.
    if (platform::native::real_drive_root('E')) {
        EXPECT_EQ(board.console.errors().find("kvtocvl: cannot open E:\\FIDO\\CVLFIDO.CFG: "), 0u)
            << "E: is the host's own drive, not a missing mount: " << board.console.errors();
    } else {
        EXPECT_EQ(board.console.errors(),
                  "kvtocvl: drive E: is not mounted; give it a directory with --drive E:=DIR\n"
                  "kvtocvl: cannot open E:\\FIDO\\CVLFIDO.CFG: drive E: is not mounted\n");
    }
}

TEST(DiscoveryTest, MissingMailerDirectoryFailsAtItsFirstFile) {
    Board board;
    // The directory itself isn't checked up front: discovery and the version gate pass, and the
    // first file opened in it fails.
    EXPECT_EQ(board.run_main({"--drive", "C:=" + board.root().string(), "C:\\NOWHERE"}), 1);
    EXPECT_EQ(board.console.output(),
              kBanner + kCorvale + kVersionLine +
                  "Reading C:\\NOWHERE\\KTRANS.DAT\nCould not open C:\\NOWHERE\\KTRANS.DAT.\n");
}

// A drive mounted on a directory that is not there is refused before the
// run reads anything, as a -C directory that is not there is.
TEST(DiscoveryTest, BoardPathThatDoesNotExist) {
    Board board;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"-n"}}) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(),
                         {"--drive", "C:=" + board.root().string() + "/nope", "C:\\KAVRIN"});
        // Both runs share one board, so the first run's messages must be dropped before the second
        // is compared.
        board.console.clear();
        EXPECT_EQ(board.run_main(arguments), 1);
        // Not even the banner is printed.
        EXPECT_EQ(board.console.output(), "");
        // Joining an absolute path replaces what stands before it, so with an absolute root this
        // is just the root plus "/nope"; a relative one is taken from CVL.
        EXPECT_EQ(board.console.errors(),
                  "kvtocvl: cannot mount drive C: on " +
                      platform::native::utf8_of(board.root() / "CVL" /
                                                (board.root().string() + "/nope")) +
                      ": no such directory\n");
    }
}

TEST(RunTest, EmptyKtransEndsTheRunWithStatusTwo) {
    Board board;
    board.write_minimal_mailer();
    // Written after the minimal mailer files, so that this one is replaced by an empty file and
    // the rest stay usable.
    board.write("KAVRIN/KTRANS.DAT", {});
    // Status 2, unlike the 1 of the discovery failures: a failing step's own status becomes the
    // run's.
    EXPECT_EQ(board.run_main(), 2);
    EXPECT_EQ(board.console.output(),
              kBanner + kCorvale + kVersionLine + "Reading C:\\KAVRIN\\KTRANS.DAT\n");
    // The early end must still give back every block the run took.
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

}  // namespace
}  // namespace kvtocvl
