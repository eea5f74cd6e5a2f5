// Tests of the file-request path converter (KRPATH.DAT and the
// conferences' download directories to FREQPATH.DAT).
// May use tables and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "support/failing_file_system.h"
#include "support/table_failures.h"
#include "support/tables_fixtures.h"
#include "tables/paths.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;
using testing::bytes_of;
using testing::conference_file;
using testing::conference_path;
using testing::freq_path;
using testing::operator+;
using testing::plain_path;

// A full run prints this line and the heading once, then the entries. The conferences line comes
// before the directories of each conference entry, and the writing line ends the text.
const std::string kReading = "Reading C:\\KAVRIN\\KRPATH.DAT\n";
// 9 characters and 56 blanks make 65, the width listed() pads a path to; 65 is also the longest
// path a record keeps.
const std::string kHeading = "FREQ Path" + std::string(56, ' ') + " Password\n";
const std::string kWriting = "Writing file request paths to C:\\CVL\\FIDO\\FREQPATH.DAT.\n";
const std::string kConferences = "Reading C:\\CVL\\CNAMES.@@@.\n";

// Without a password the line still ends in the blank after the path column, so that blank is part
// of the expected text.
std::string listed(const std::string& path, std::size_t password_length = 0) {
    std::string line = path;
    line.resize(std::max<std::size_t>(line.size(), 65), ' ');
    return line + " " + std::string(password_length, '*') + "\n";
}

Bytes table(const std::vector<FREQ_PATH_1522>& records) {
    return testing::table_bytes(bytes_of(records));
}

void write_entries(const Board& board, const std::vector<KAVRIN_FREQ_PATH>& entries) {
    board.write_records("KAVRIN/KRPATH.DAT", entries);
}

TEST(ReadPathsTest, ConferenceEntryExpandsInPlace) {
    Board board;
    write_entries(
        board, {plain_path("C:\\FILES", "secret"), conference_path(12), plain_path("D:\\LAST\\")});
    // Record size 548 and 16 records, of which only record 12 names a list. The conference number
    // in the entry is thus the index of the record, counted from 0.
    board.write("CVL/CNAMES.@@@", conference_file(548, 16, {{12, "C:\\CVL\\CONF\\C12.PTH"}}));
    // One line without a backslash, one with it and one that is empty. The first gets a backslash,
    // the second is left as it is, and the empty one becomes a lone backslash and is not skipped.
    board.write_text("CVL/CONF/C12.PTH", "C:\\A\r\nC:\\B\\\r\n\r\n");
    EXPECT_EQ(read_paths(board.context()), 0);
    // The three directories of the list stand between the two plain entries and carry no password.
    EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT"),
              table({freq_path("C:\\FILES\\", "secret"), freq_path("C:\\A\\"), freq_path("C:\\B\\"),
                     freq_path("\\"), freq_path("D:\\LAST\\")}));
    EXPECT_EQ(board.console.output(), kReading + kHeading + listed("C:\\FILES\\", 6) +
                                          kConferences + listed("C:\\A\\") + listed("C:\\B\\") +
                                          listed("\\") + listed("D:\\LAST\\") + kWriting);
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

TEST(ReadPathsTest, DirectoriesAndPasswordsOfPlainEntries) {
    struct Case {
        std::string name;
        KAVRIN_FREQ_PATH entry;
        std::string str;
        std::string password;
    };
    KAVRIN_FREQ_PATH nul_inside = plain_path("C:\\X\0YZ", "pw");
    // Writes the NUL and the characters behind it straight into the field, as a literal turned
    // into a string would end at the NUL. The length of 7 covers them all, so only the NUL can end
    // the path.
    std::memcpy(nul_inside.Path, "C:\\X\0YZ", 7);
    nul_inside.PathLen = 7;
    KAVRIN_FREQ_PATH nul_after_backslash = plain_path("C:\\X\\");
    // The text ends at the NUL before its last character is looked at. That character is then the
    // backslash and no second one is added; judged by the length of 8 it would be the Z.
    std::memcpy(nul_after_backslash.Path, "C:\\X\\\0YZ", 8);
    nul_after_backslash.PathLen = 8;
    KAVRIN_FREQ_PATH overlong = plain_path(std::string(80, 'D'), "12345678");
    // With both length bytes beyond their fields, the path is cut to 65 characters and the
    // password to 8.
    overlong.PathLen = 255;
    overlong.PwdLen = 200;
    KAVRIN_FREQ_PATH junk_after = plain_path("C:\\ABCDEFGH", "abcdefgh");
    // The length decides although more text follows: 4 leaves "C:\A", which then gets its
    // backslash, and 2 leaves "ab" of the password.
    junk_after.PathLen = 4;
    junk_after.PwdLen = 2;
    // These two lie on either side of the limit of 65. A path of 64 characters has room for the
    // backslash and ends up with 65, while a path of 65 has none left and stays without it.
    const std::string p64 = "C:\\" + std::string(61, 'P');
    const std::string p65 = "C:\\" + std::string(62, 'P');
    for (const Case& c : std::vector<Case>{
             {"no backslash", plain_path("C:\\FILES"), "C:\\FILES\\", ""},
             {"backslash kept", plain_path("C:\\FILES\\"), "C:\\FILES\\", ""},
             {"empty path", plain_path(""), "\\", ""},
             {"64 characters", plain_path(p64), p64 + "\\", ""},
             {"65 characters", plain_path(p65), p65, ""},
             {"65 with backslash", plain_path(p64 + "\\"), p64 + "\\", ""},
             {"70 characters", plain_path(p65 + "QRSTU"), p65, ""},
             {"NUL ends the path", nul_inside, "C:\\X\\", "pw"},
             {"NUL after a backslash", nul_after_backslash, "C:\\X\\", ""},
             {"length bytes beyond the fields", overlong, std::string(65, 'D'), "12345678"},
             {"characters after the length", junk_after, "C:\\A\\", "ab"},
             {"six-character password", plain_path("C:\\P\\", "abc123"), "C:\\P\\", "abc123"},
         }) {
        // No CNAMES.@@@ is written here: plain entries convert without it, and the expected text
        // has no conferences line.
        Board board;
        write_entries(board, {c.entry});
        EXPECT_EQ(read_paths(board.context()), 0) << c.name;
        EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT"), table({freq_path(c.str, c.password)}))
            << c.name;
        // The listing shows the password only as asterisks, so the text depends on its length and
        // not on its characters.
        EXPECT_EQ(board.console.output(),
                  kReading + kHeading + listed(c.str, c.password.size()) + kWriting)
            << c.name;
    }
}

TEST(ReadPathsTest, FileShorterThanOneRecordGivesTheVersionWordAlone) {
    Board board;
    // Fewer bytes than one record needs, but not empty. An empty file ends with status 0 after the
    // heading and without the writing line.
    board.write("KAVRIN/KRPATH.DAT", Bytes(193, 1));
    EXPECT_EQ(read_paths(board.context()), 0);
    EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT"), Bytes({3, 0}));
    EXPECT_EQ(board.console.output(), kReading + kHeading + kWriting);
}

// The conference's record is found at 2 + conference x RecSize, beyond 64 KB
// too; every other record is empty, so a wrong offset adds nothing.
TEST(ReadPathsTest, ConferenceRecordOffsets) {
    struct Case {
        std::uint16_t record_size;
        std::uint16_t conference;
        std::size_t offset;
    };
    // 548 x 200 + 2 is 109,602, which would wrap to 44,066 in 16 bits. The size 32767 is just
    // below the first one that the failure cases show to be refused.
    for (const Case& c : std::vector<Case>{{548, 0, 2},
                                           {548, 3, 1'646},
                                           {548, 200, 109'602},
                                           {1024, 70, 71'682},
                                           {32767, 5, 163'837}}) {
        Board board;
        write_entries(board, {conference_path(c.conference)});
        // Two more records than the conference number puts one empty record after the wanted one,
        // so reading one too far finds nothing either.
        Bytes file =
            conference_file(c.record_size, c.conference + 2, {{c.conference, "C:\\CVL\\HERE.PTH"}});
        // Checks the test's own input first: the name must really stand at the offset worked out
        // by hand. ASSERT ends the test if not, because the results below would then prove nothing
        // about the converter.
        ASSERT_EQ(testing::record_from<cvlconftype>(file, c.offset).PthNameLoc,
                  std::string("C:\\CVL\\HERE.PTH"));
        board.write("CVL/CNAMES.@@@", file);
        board.write_text("CVL/HERE.PTH", "E:\\FOUND\r\n");
        EXPECT_EQ(read_paths(board.context()), 0) << c.conference;
        EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT"), table({freq_path("E:\\FOUND\\")}))
            << c.conference;
    }
}

TEST(ReadPathsTest, ConferencesThatAddNothing) {
    struct Case {
        std::string name;
        Bytes file;
    };
    Bytes cut_record = conference_file(548, 4, {{3, "C:\\CVL\\HERE.PTH"}});
    // 2 + 3 x 548 = 1,646 is where record 3 starts, and 300 bytes of it remain. A record that is
    // only partly there counts as missing and is not an error.
    cut_record.resize(2 + 3 * 548 + 300);  // ends before PthNameLoc
    // In the first case records 0 to 2 fill the file, so record 3 would start exactly at its end.
    // In the first and last cases record 0 names a list, so falling back to it would add a
    // directory.
    for (const Case& c : std::vector<Case>{
             {"past the end", conference_file(548, 3, {{0, "C:\\CVL\\HERE.PTH"}})},
             {"partly past the end", cut_record},
             {"no list named", conference_file(548, 4, {{0, "C:\\CVL\\HERE.PTH"}})},
         }) {
        Board board;
        // The plain entry after the conference shows that the run goes on when a conference adds
        // nothing.
        write_entries(board, {conference_path(3), plain_path("C:\\Z")});
        board.write("CVL/CNAMES.@@@", c.file);
        // The list exists, so a name picked up by mistake would show as E:\FOUND in the table
        // instead of passing unseen.
        board.write_text("CVL/HERE.PTH", "E:\\FOUND\r\n");
        EXPECT_EQ(read_paths(board.context()), 0) << c.name;
        EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT"), table({freq_path("C:\\Z\\")})) << c.name;
        // The conferences line is printed even though no directory follows it.
        EXPECT_EQ(board.console.output(),
                  kReading + kHeading + kConferences + listed("C:\\Z\\") + kWriting)
            << c.name;
    }
}

TEST(ReadPathsTest, DownloadPathListLines) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> directories;
    };
    // 300 characters, of which the first 65 are kept.
    const std::string long_line = "C:\\" + std::string(297, 'L');
    // Text after the last line end counts as a line, but a line end that closes the text starts no
    // further one. The Ctrl-Z literal is in two pieces because the C after it would be read as one
    // more hex digit. In the line of 3 MB the backslash lies far beyond the cut and is lost, and
    // the rest of the line must be skipped up to its end, so that C:\NEXT is the very next
    // directory.
    for (const Case& c : std::vector<Case>{
             {"empty list", "", {}},
             {"last line without a line end", "C:\\A\nC:\\LAST", {"C:\\A\\", "C:\\LAST\\"}},
             {"LF and CR LF", "C:\\A\r\nC:\\B\n\n", {"C:\\A\\", "C:\\B\\", "\\"}},
             {"Ctrl-Z ends the list",
              "C:\\A\r\n\x1A"
              "C:\\B\r\n",
              {"C:\\A\\"}},
             {"NUL ends a line",
              std::string("C:\\A\0XY\r\nC:\\B\\\0\r\n", 16),
              {"C:\\A\\", "C:\\B\\"}},
             {"long line", long_line + "\r\n", {long_line.substr(0, 65)}},
             {"line of 80 without a backslash",
              std::string(80, 'M') + "\r\n",
              {std::string(65, 'M')}},
             {"64 characters take the backslash",
              std::string(64, 'P') + "\n",
              {std::string(64, 'P') + "\\"}},
             {"65 characters and a backslash are cut",
              std::string(65, 'N') + "\\\r\n",
              {std::string(65, 'N')}},
             {"line of 3 MB",
              "C:\\" + std::string(3000000, 'W') + "\\\r\nC:\\NEXT",
              {"C:\\" + std::string(62, 'W'), "C:\\NEXT\\"}},
         }) {
        Board board;
        write_entries(board, {conference_path(1)});
        // The list is named without a drive or a leading directory here, and is found below
        // C:\CVL.
        board.write("CVL/CNAMES.@@@", conference_file(548, 2, {{1, "CONF\\ONE.PTH"}}));
        board.write_text("CVL/CONF/ONE.PTH", c.text);
        EXPECT_EQ(read_paths(board.context()), 0) << c.name;
        std::vector<FREQ_PATH_1522> records;
        std::string listing;
        // Builds the expected records and the expected listing side by side from the same
        // directories. With the empty list both stay empty, and the table is the version word
        // alone.
        for (const std::string& directory : c.directories) {
            records.push_back(freq_path(directory));
            listing += listed(directory);
        }
        EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT"), table(records)) << c.name;
        EXPECT_EQ(board.console.output(), kReading + kHeading + kConferences + listing + kWriting)
            << c.name;
    }
}

// Equal entries are not merged: each adds its own record and its own conferences line.
TEST(ReadPathsTest, SameConferenceTwiceIsReadTwice) {
    Board board;
    write_entries(board, {conference_path(0), conference_path(0)});
    board.write("CVL/CNAMES.@@@", conference_file(548, 1, {{0, "C:\\CVL\\ZERO.PTH"}}));
    board.write_text("CVL/ZERO.PTH", "C:\\DL\\\r\n");
    EXPECT_EQ(read_paths(board.context()), 0);
    EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT"),
              table({freq_path("C:\\DL\\"), freq_path("C:\\DL\\")}));
    EXPECT_EQ(board.console.output(), kReading + kHeading + kConferences + listed("C:\\DL\\") +
                                          kConferences + listed("C:\\DL\\") + kWriting);
}

TEST(ReadPathsTest, ListNamedByManyEntriesIsReadOnce) {
    // The list cannot be opened a second time: entries after the first that
    // name it still get its directories, in their places.
    Board board;
    // Conferences 1 and 2 have different records that name the same list, so the kept list must be
    // found by its file name and not by the conference number.
    write_entries(
        board, {conference_path(1), plain_path("C:\\X"), conference_path(2), conference_path(1)});
    board.write("CVL/CNAMES.@@@",
                conference_file(548, 3, {{1, "C:\\CVL\\SHARED.PTH"}, {2, "C:\\CVL\\SHARED.PTH"}}));
    board.write_text("CVL/SHARED.PTH", "C:\\A\r\nC:\\B\\\r\n");
    // Lets the first open of the list for reading pass and makes the second fail, which turns any
    // new reading of it into a failed run.
    testing::WrappedRun run(board, [](vfs::FileSystem& host) {
        return std::make_unique<testing::FailingFileSystem>(
            host, "C:\\CVL\\SHARED.PTH", vfs::OpenMode::read, 2,
            testing::FailingFileSystem::Failure::open);
    });
    EXPECT_EQ(read_paths(run.context()), 0);
    const std::vector<FREQ_PATH_1522> list = {freq_path("C:\\A\\"), freq_path("C:\\B\\")};
    std::vector<FREQ_PATH_1522> expected = list;
    // Seven records in all: the two of the list, the plain one, then the list twice more.
    expected.push_back(freq_path("C:\\X\\"));
    expected.insert(expected.end(), list.begin(), list.end());
    expected.insert(expected.end(), list.begin(), list.end());
    EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT"), table(expected));
    // The conferences line is expected for each of the three entries, also where the directories
    // come from the kept list.
    const std::string listed_list = kConferences + listed("C:\\A\\") + listed("C:\\B\\");
    EXPECT_EQ(board.console.output(), kReading + kHeading + listed_list + listed("C:\\X\\") +
                                          listed_list + listed_list + kWriting);
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

TEST(ReadPathsTest, ListTooLargeToKeepIsReadAgainOnlyWhenNamedAgain) {
    // More lines than the kept lists may hold: the list is not held after
    // its first entry, is read a second time for the next and kept from then
    // on. `failing_open` is the open of the list that fails.
    constexpr std::size_t kLines = 16000;
    std::string text;
    for (std::size_t line = 0; line < kLines; ++line) {
        // The number makes each directory different, and the filling to 70 characters takes each
        // one over the limit of 65.
        std::string directory = "C:\\D\\" + std::to_string(line);
        directory.resize(70, 'X');
        text += directory + "\r\n";
    }
    struct Case {
        int failing_open;
        int status;
        std::size_t records;
    };
    // Together the cases show exactly two opens. When the second open fails the run fails, so the
    // list was not kept after the first entry. When the third is set to fail the run still
    // succeeds with 3 x 16,000 = 48,000 records, so no third open took place.
    for (const Case& c : {Case{2, 1, kLines}, Case{3, 0, 3 * kLines}}) {
        SCOPED_TRACE(c.failing_open);
        Board board;
        write_entries(board, {conference_path(1), conference_path(1), conference_path(1)});
        board.write("CVL/CNAMES.@@@", conference_file(548, 2, {{1, "C:\\CVL\\BIG.PTH"}}));
        board.write_text("CVL/BIG.PTH", text);
        testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
            return std::make_unique<testing::FailingFileSystem>(
                host, "C:\\CVL\\BIG.PTH", vfs::OpenMode::read, c.failing_open,
                testing::FailingFileSystem::Failure::open);
        });
        EXPECT_EQ(read_paths(run.context()), c.status);
        if (c.status == 0) {
            // Only the size is compared: two bytes of version word and the records.
            EXPECT_EQ(board.read("CVL/FIDO/FREQPATH.DAT").size(),
                      2 + c.records * sizeof(FREQ_PATH_1522));
        } else {
            // The message stands after thousands of listed directories, so it is searched for
            // instead of comparing the whole text.
            EXPECT_NE(board.console.output().find("Could not open C:\\CVL\\BIG.PTH.\n"),
                      std::string::npos);
        }
        // Checked after the failed run too: an early end must also release the nodes made so far.
        EXPECT_EQ(board.memory.live_blocks(), 0u);
    }
}

TEST(ReadPathsTest, Failures) {
    using Case = testing::TableFailure;
    // The heading is already part of the text when KRPATH.DAT is missing, as it is printed before
    // the file is opened.
    const std::string start = kReading + kHeading;
    const std::string one_plain = start + listed("C:\\A\\");
    // Fixes the order of allocations that the cases below count: 1 the record buffer, 2 the node
    // of C:\A, 3 the buffer for the conference record, 4 the made-up record and 5 the node of
    // C:\B. One more allocation in the converter shifts these numbers.
    const auto plain_then_conference = [](Board& b) {
        write_entries(b, {plain_path("C:\\A"), conference_path(1)});
        b.write("CVL/CNAMES.@@@", conference_file(548, 2, {{1, "C:\\CVL\\ONE.PTH"}}));
        b.write_text("CVL/ONE.PTH", "C:\\B\r\n");
    };
    // The conference record buffer fails before the conferences line is printed, the made-up
    // record fails without a message of its own, and a bad record size is reported only after that
    // line.
    testing::expect_table_failures(
        read_paths, "CVL/FIDO/FREQPATH.DAT",
        std::vector<Case>{
            {"record buffer", [](Board& b) { write_entries(b, {plain_path("C:\\A")}); }, 1, 1, ""},
            {"missing KRPATH.DAT", [](Board&) {}, 0, 1,
             start + "Could not open C:\\KAVRIN\\KRPATH.DAT.\n"},
            {"empty KRPATH.DAT", [](Board& b) { b.write("KAVRIN/KRPATH.DAT", {}); }, 0, 0, start},
            {"node of a plain entry",
             [](Board& b) {
                 write_entries(b, {plain_path("C:\\A"), plain_path("C:\\B")});
             },
             3, 1, one_plain + "Could not allocate memory for pPaths"},
            {"conference record buffer", plain_then_conference, 3, 1,
             one_plain + "Could not allocate memory for ConfRec (548 bytes).\n"},
            {"made-up record", plain_then_conference, 4, 1, one_plain},
            {"node of a conference directory", plain_then_conference, 5, 1,
             one_plain + kConferences + "Could not allocate memory for pPaths"},
            {"missing conference record file",
             [](Board& b) {
                 write_entries(b, {plain_path("C:\\A"), conference_path(1)});
             },
             0, 1, one_plain + "Could not open C:\\CVL\\CNAMES.@@@.\n"},
            {"record size 0",
             [](Board& b) {
                 write_entries(b, {plain_path("C:\\A"), conference_path(1)});
                 // The 2,000 zero bytes give the file enough length, so that the run must fail
                 // because of the size 0 and not because the file ends.
                 b.write("CVL/CNAMES.@@@", conference_file(0, 0, {}) + Bytes(2000, 0));
             },
             0, 1, one_plain + kConferences + "Invalid record size 0 in C:\\CVL\\CNAMES.@@@.\n"},
            {"record size 32768",
             [](Board& b) {
                 // Conference 0 starts at offset 2 whatever the record size is, and its record is
                 // there in full. Only the check of the size itself can refuse it.
                 write_entries(b, {plain_path("C:\\A"), conference_path(0)});
                 b.write("CVL/CNAMES.@@@", conference_file(32768, 1, {{0, "C:\\CVL\\ONE.PTH"}}));
             },
             0, 1,
             one_plain + kConferences + "Invalid record size 32768 in C:\\CVL\\CNAMES.@@@.\n"},
            {"missing download path list",
             [](Board& b) {
                 write_entries(b, {plain_path("C:\\A"), conference_path(1)});
                 // A list that is named but does not exist fails the run, unlike a conference that
                 // names none.
                 b.write("CVL/CNAMES.@@@", conference_file(548, 2, {{1, "C:\\CVL\\NONE.PTH"}}));
             },
             0, 1, one_plain + kConferences + "Could not open C:\\CVL\\NONE.PTH.\n"},
            {"FREQPATH.DAT cannot be created",
             [](Board& b) {
                 write_entries(b, {plain_path("C:\\A")});
                 std::filesystem::remove_all(b.host("CVL/FIDO"));
                 // With a directory in the place of the table the output cannot be opened, and the
                 // text ends without the writing line.
                 std::filesystem::create_directories(b.host("CVL/FIDO/FREQPATH.DAT"));
             },
             0, 1, one_plain + "Could not open C:\\CVL\\FIDO\\FREQPATH.DAT.\n"},
        });
}

}  // namespace
}  // namespace kvtocvl
