// Tests of the echo step as a whole: its files and listing, origins,
// NETMAIL and BAD, conference types, limits and failures.
// May use echo and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/echo_fixtures.h"
#include "support/failing_file_system.h"
#include "support/forwarding_file_system.h"
#include "support/steps.h"

namespace kvtocvl {
namespace {

using testing::area_line;
using testing::area_record;
using testing::Board;
using testing::Bytes;
using testing::bytes_of;
using testing::echo_area;
using testing::kPassthru;
using testing::word_bytes;
using testing::operator+;

// Runs the echo step as a whole on a Board and compares what it leaves: the files, the console
// text, the error lines, the status and the memory still held. write_echo_board supplies a
// complete set of input files, a test then changes single files, and run_echo_steps does the work.
// Origin lines and echo areas are read into the context, and from there come ORIGINS.DAT,
// AREAS.DAT, AREAS.IDX and the type bytes in CNAMES.ADD, with the AKA table written in between.
// The helpers at the top build the expected text piece by piece in that order of steps.
const std::string kReadingOrigins = "Reading C:\\KAVRIN\\KORIGIN.DAT \n";
const std::string kReadingAreas = "Reading C:\\KAVRIN\\KECHOS.DAT\n";
const std::string kAka = "AKA\n1:234/56\n";
// The passthru step on a board without FidoNet users: no address, no spinner.
const std::string kPassthruSetup = "Setting up PASSTHRU areas.  \n";

// Each step is one character followed by a backspace, so the next overwrites it on the screen. The
// four characters repeat: step 5 shows the bar of step 1 again.
std::string spinner_steps(std::size_t count) {
    std::string steps;
    for (std::size_t k = 0; k < count; ++k) {
        steps += "|/-\\"[k % 4];
        steps += '\b';
    }
    return steps;
}

// Expected text of the type step: each conference has at least five digits and then five
// backspaces, so 300 appears as 00300. The text ends with a space and a line feed, which a step
// that fails midway does not print.
std::string conference_steps(const std::vector<unsigned>& conferences) {
    std::string text = "Setting CONFERENCE TYPE to 5 for FIDO Conference: ";
    for (unsigned conference : conferences) {
        // Sixteen bytes hold the longest case exactly: ten digits of a 32-bit number, five
        // backspaces and the terminating zero.
        char step[16];
        std::snprintf(step, sizeof step, "%05u\b\b\b\b\b", conference);
        text += step;
    }
    return text + " \n";
}

std::string origin_block(const std::string& origin, const std::string& conferences) {
    return "Origin line:\n  " + origin + "\nConferences:\n  " + conferences + "\n";
}

// The braces zero the rest of the record, so bytes behind the two texts compare equal to those in
// the file.
ORIGIN_1522 origin_record(const std::string& origin, const std::string& conferences) {
    ORIGIN_1522 record{};
    testing::set_text(record.Origin, origin);
    testing::set_text(record.Conferences, conferences);
    return record;
}

// One AREAS.IDX entry, four bytes long: the conference first, then the area's position in the
// list.
Bytes pair_bytes(std::uint16_t conference, std::uint16_t index) {
    return word_bytes(conference) + word_bytes(index);
}

// The two passthru areas lie between the others on purpose: they take a place in the list, so they
// show up as gaps in the index numbers.
const std::vector<KAVRIN_AREA> kExampleAreas = {
    echo_area("GAMES", 12, 1, 1, 500),   echo_area("ALLFIX", 10, 2, 1, 600),
    echo_area("FIDONEWS", kPassthru, 3), echo_area("ZYXEL", 14, 4, 1, 700),
    echo_area("BETA", kPassthru, 5),     echo_area("CHAT", 11, 6, 1, 800)};

TEST(ReadEchosTest, SixAreasWithTwoPassthruAreasAndAnAlias) {
    Board board;
    testing::write_echo_board(board, kExampleAreas);
    board.write_records("KAVRIN/KALIAS.DAT",
                        std::vector<KAVRIN_AKA>{testing::alias({1, 234, 56, 1})});
    EXPECT_EQ(testing::run_echo_steps(board.context()), 0);

    // The spinner turns eight times, for the six echo areas, NETMAIL and BAD; the passthru areas
    // are counted although they get no record. The type step then names six conferences in
    // ascending order.
    EXPECT_EQ(board.console.output(),
              kReadingOrigins + kReadingAreas + testing::area_header() + area_line("GAMES", 12) +
                  area_line("ALLFIX", 10) + area_line("FIDONEWS", kPassthru) +
                  area_line("ZYXEL", 14) + area_line("BETA", kPassthru) + area_line("CHAT", 11) +
                  area_line("NETMAIL", 1) + area_line("BAD", 2) + "\nWorking on conferences. 14\n" +
                  "Writing origin lines to C:\\CVL\\FIDO\\ORIGINS.DAT.\n" +
                  origin_block("Origin 1", "1-14 ") + kAka +
                  "1:234/56.1\nWriting AKA's to C:\\CVL\\FIDO\\AKAS.DAT.\n" +
                  "Writing areas to C:\\CVL\\FIDO\\AREAS.DAT. " + spinner_steps(8) +
                  " \nResorting... \n" + "Writing to C:\\CVL\\FIDO\\AREAS.IDX.\n" +
                  conference_steps({1, 2, 10, 11, 12, 14}) + kPassthruSetup);

    // 488 bytes are the two in front of the table and six records of 81. FIDONEWS and BETA are
    // missing because they are passthru.
    Bytes areas = board.read("CVL/FIDO/AREAS.DAT");
    EXPECT_EQ(areas.size(), 488u);
    EXPECT_EQ(areas, testing::table_bytes(bytes_of(std::vector<AREA_STRUCT_1522>{
                         area_record("ALLFIX", 10), area_record("BAD", 2, 0),
                         area_record("CHAT", 11), area_record("GAMES", 12),
                         area_record("NETMAIL", 1, 1, 'Y', 'Y'), area_record("ZYXEL", 14)})));
    // 26 bytes are two in front and six entries of four. The positions count the passthru areas:
    // FIDONEWS is fifth in the list, so NETMAIL has 6 and ZYXEL 7.
    Bytes index = board.read("CVL/FIDO/AREAS.IDX");
    EXPECT_EQ(index.size(), 26u);
    EXPECT_EQ(index,
              testing::table_bytes(pair_bytes(1, 6) + pair_bytes(2, 2) + pair_bytes(10, 1) +
                                   pair_bytes(11, 3) + pair_bytes(12, 4) + pair_bytes(14, 7)));
    // Conferences 3 to 9 and 13 have no area, yet the list of origin 1 runs through them up to 14,
    // the highest conference in use.
    EXPECT_EQ(board.read("CVL/FIDO/ORIGINS.DAT"),
              testing::table_bytes(bytes_of(origin_record("Origin 1", "1-14 "))));

    // A conference's record starts at 256 times its number and its type is byte 127 of it. Sixteen
    // records cover conferences 0 to 15, so 14 still has one. The whole file is compared, which
    // shows that no other byte changed.
    Bytes expected_add = testing::add_file(16);
    for (unsigned conference : {1, 2, 10, 11, 12, 14}) {
        expected_add[conference * 256 + 127] = 5;
    }
    EXPECT_EQ(board.read("CVL/CNAMES.ADD"), expected_add);

    THIS_ADDRESS_1522 main_aka{};
    main_aka.this_zone = 1;
    main_aka.this_net = 234;
    main_aka.this_node = 56;
    main_aka.primary = 1;
    main_aka.seen_by = 1;
    main_aka.present = 1;
    THIS_ADDRESS_1522 point = main_aka;  // no links: no conference lists
    point.this_point = 1;
    point.primary = 0;
    point.seen_by = 0;
    EXPECT_EQ(board.read("CVL/FIDO/AKAS.DAT"),
              testing::table_bytes(bytes_of(std::vector<THIS_ADDRESS_1522>{main_aka, point})));

    RunContext& ctx = board.context();
    // There is no call to cleanup here: a complete run has to empty the area list and release its
    // memory by itself.
    EXPECT_TRUE(ctx.area2_list.empty());
    EXPECT_EQ(ctx.total_origin, 0u);
    EXPECT_EQ(board.memory.live_blocks(), 0u);
    EXPECT_EQ(board.console.errors(), "");
}

TEST(ReadEchosTest, OriginListsTakeOnlyUsedOrigins) {
    Board board;
    testing::write_echo_board(board, {echo_area("ONE", 1, 1, 1), echo_area("THREE", 3, 2, 3)});
    std::vector<KAVRIN_ORIGIN> lines = testing::origin_lines();
    lines[2] = testing::origin_line(
        std::string(200, 'x'));  // length byte 200: the 60 characters of the field
    lines[2].OriginLen = 200;
    board.write_records("KAVRIN/KORIGIN.DAT", lines);
    EXPECT_EQ(testing::run_echo_steps(board.context()), 0);
    Bytes origins = board.read("CVL/FIDO/ORIGINS.DAT");
    // 302 bytes are two in front and two records of 150. The fixture has more origin lines, but
    // those that no conference uses get no record.
    EXPECT_EQ(origins.size(), 302u);
    EXPECT_EQ(origins,
              testing::table_bytes(bytes_of(std::vector<ORIGIN_1522>{
                  origin_record("Origin 1", "1-2 "), origin_record(std::string(60, 'x'), "3 ")})));
    EXPECT_NE(board.console.output().find("\nWorking on conferences. 3\nWriting origin lines to "
                                          "C:\\CVL\\FIDO\\ORIGINS.DAT.\n" +
                                          origin_block("Origin 1", "1-2 ") +
                                          origin_block(std::string(60, 'x'), "3 ") + kAka),
              std::string::npos);
}

TEST(ReadEchosTest, OriginTableSignsAndBounds) {
    // Conference 7 twice (origins 3 then 5): the later wins. OriginIndex 0
    // counts for origin 1, 0xFF and 36 for no origin line; passthru areas
    // and conference 12000 neither count for hiconf nor enter the table.
    Board board;
    // Worked out by conference: 4 has index 0 and so joins origin 1 together with 1 to 3. 5 and 6
    // have an index without an origin line and appear in no list. 7 ends up with origin 5, which
    // lies beyond the three lines in the file, so its record has an empty text.
    testing::write_echo_board(
        board, {echo_area("A", 7, 1, 3), echo_area("B", 7, 2, 5), echo_area("C", 4, 3, 0),
                echo_area("D", 5, 4, -1), echo_area("E", 6, 5, 36), echo_area("F", kPassthru, 6, 2),
                echo_area("G", 12000, 7, 2)});
    board.write_records("KAVRIN/KORIGIN.DAT",
                        testing::origin_lines(3));  // short file: the rest are empty
    EXPECT_EQ(testing::run_echo_steps(board.context()), 0);
    EXPECT_EQ(board.read("CVL/FIDO/ORIGINS.DAT"),
              testing::table_bytes(bytes_of(std::vector<ORIGIN_1522>{
                  origin_record("Origin 1", "1-4 "), origin_record("", "7 ")})));
    EXPECT_NE(board.console.output().find("\nWorking on conferences. 7\n"), std::string::npos);
    Bytes areas = board.read("CVL/FIDO/AREAS.DAT");
    // Eight records, because the passthru area F is left out while G with conference 12000 stays
    // in the table. C and D are at positions 3 and 4, counted from 0, since BAD sorts between B
    // and C.
    ASSERT_EQ(areas.size(), 2u + 81 * 8);  // A, B, BAD, C, D, E, G, NETMAIL
    // The area record keeps the index as the mailer gave it: C still has 0 although it counts for
    // origin 1, and the -1 of D is stored as 65535.
    EXPECT_EQ(testing::record_from<AREA_STRUCT_1522>(areas, 2 + 81 * 3).Origin_index, 0);      // C
    EXPECT_EQ(testing::record_from<AREA_STRUCT_1522>(areas, 2 + 81 * 4).Origin_index, 65535);  // D
    EXPECT_NE(board.console.errors().find("conference 12000 has no record in C:\\CVL\\CNAMES.ADD"),
              std::string::npos);
}

TEST(ReadEchosTest, NetmailAndBadFromNode1) {
    struct Case {
        std::string name;
        std::uint16_t netmail;
        std::uint16_t bad;
        std::vector<KAVRIN_AREA> areas;
        std::vector<AREA_STRUCT_1522> records;
        std::string listing_tail;
    };
    // In the last row the echo area is stored before the one from NODE1.CFG, so the later NETMAIL
    // is dropped as a duplicate. It is still listed, which is why two NETMAIL lines are expected
    // but one record.
    for (const Case& c : std::vector<Case>{
             {"netmail 0 allows no attach",
              0,
              3,
              {},
              {area_record("BAD", 3, 0), area_record("NETMAIL", 0, 1, 'Y', 'N')},
              area_line("NETMAIL", 0) + area_line("BAD", 3)},
             {"65535 makes passthru areas",
              65535,
              65535,
              {},
              {},
              area_line("NETMAIL", kPassthru) + area_line("BAD", kPassthru)},
             {"an echo area of the same tag wins",
              1,
              2,
              {echo_area("NETMAIL", 9, 1, 4)},
              {area_record("BAD", 2, 0), area_record("NETMAIL", 9, 4)},
              area_line("NETMAIL", 9) + area_line("NETMAIL", 1) + area_line("BAD", 2)},
         }) {
        Board board;
        testing::write_echo_board(board, c.areas);
        if (c.areas.empty()) {
            // One byte short of a 147-byte record. An empty file would end the step early, before
            // NETMAIL and BAD are added, and the row would test nothing.
            board.write("KAVRIN/KECHOS.DAT", Bytes(146, 0x33));  // no whole record, but not empty
        }
        testing::Node1 node1;
        node1.main_address = {1, 234, 56, 0};
        node1.netmail_conference = c.netmail;
        node1.bad_conference = c.bad;
        // Written after write_echo_board so that the row's two conference numbers are the ones
        // that count.
        board.write("KAVRIN/NODE1.CFG", node1.bytes());
        EXPECT_EQ(testing::run_echo_steps(board.context()), 0) << c.name;
        // With both areas passthru the file is still written, as a table without records.
        EXPECT_EQ(board.read("CVL/FIDO/AREAS.DAT"), testing::table_bytes(bytes_of(c.records)))
            << c.name;
        EXPECT_NE(board.console.output().find(testing::area_header() + c.listing_tail +
                                              "\nWorking on conferences. "),
                  std::string::npos)
            << c.name;
    }
}

TEST(ReadEchosTest, ConferenceTypesInPlace) {
    // Conference 300's record lies at 76800, beyond 16 bits; only its byte
    // 127 changes. In a file that ends one byte into that record, the
    // conference is left alone and its step is still shown.
    Board board;
    testing::write_echo_board(board, {echo_area("FAR", 300, 1), echo_area("NEAR", 20, 2)});
    // 301 records include conference 300. The five extra bytes do not make up a record and have to
    // come through unchanged.
    Bytes add = testing::add_file(301) + Bytes(5, 0xAB);
    board.write("CVL/CNAMES.ADD", add);
    EXPECT_EQ(testing::run_echo_steps(board.context()), 0);
    Bytes expected = add;
    expected[1 * 256 + 127] = 5;
    expected[2 * 256 + 127] = 5;
    expected[20 * 256 + 127] = 5;
    expected[300 * 256 + 127] = 5;
    EXPECT_EQ(board.read("CVL/CNAMES.ADD"), expected);
    EXPECT_NE(board.console.output().find(conference_steps({1, 2, 20, 300})), std::string::npos);

    Board short_file;
    testing::write_echo_board(short_file, {echo_area("FAR", 300, 1)});
    // The type byte of conference 300, at 76800 + 127, does lie within this file. The conference
    // is left alone all the same, because its record is one byte short of 256.
    short_file.write("CVL/CNAMES.ADD",
                     testing::add_file(300) + Bytes(255, 0xCD));  // 76800 + 255 bytes
    EXPECT_EQ(testing::run_echo_steps(short_file.context()), 0);
    Bytes unchanged = testing::add_file(300) + Bytes(255, 0xCD);
    unchanged[1 * 256 + 127] = 5;
    unchanged[2 * 256 + 127] = 5;
    EXPECT_EQ(short_file.read("CVL/CNAMES.ADD"), unchanged);
    EXPECT_NE(short_file.console.output().find(conference_steps({1, 2, 300})), std::string::npos);
    // The missing record is reported on standard error and does not make the step fail: the status
    // above is 0.
    EXPECT_NE(short_file.console.errors().find("kvtocvl: conference 300 has no record in "
                                               "C:\\CVL\\CNAMES.ADD: its type is left unchanged\n"),
              std::string::npos);
}

TEST(ReadEchosTest, ConferenceTypesAcrossTheWholeFile) {
    // Conferences in and across blocks of records, one named twice, one past
    // the end: every record in the file is its old bytes or has type 5, and
    // the bytes after the last whole record are left alone.
    Board board;
    testing::write_echo_board(board,
                              {echo_area("A", 3, 1), echo_area("B", 255, 2), echo_area("C", 256, 3),
                               echo_area("D", 3, 4), echo_area("E", 257, 5), echo_area("F", 600, 6),
                               echo_area("G", 1000, 7), echo_area("H", 699, 8)});
    // Conferences 0 to 699 have whole records, so 699 is the last that can be set and 1000 is past
    // the end. The 100 bytes behind them must stay as they are.
    const Bytes add = testing::add_file(700) + Bytes(100, 0xAB);
    board.write("CVL/CNAMES.ADD", add);
    EXPECT_EQ(testing::run_echo_steps(board.context()), 0);
    Bytes expected = add;
    for (std::size_t conference : {1, 2, 3, 255, 256, 257, 600, 699}) {
        expected[conference * 256 + 127] = 5;
    }
    EXPECT_EQ(board.read("CVL/CNAMES.ADD"), expected);
    // Conference 3 belongs to two areas and is shown twice, although its byte is set to the same
    // value. Conference 1000 is shown too, before its warning.
    EXPECT_NE(
        board.console.output().find(conference_steps({1, 2, 3, 3, 255, 256, 257, 600, 699, 1000})),
        std::string::npos);
    const std::string& errors = board.console.errors();
    const std::string far =
        "kvtocvl: conference 1000 has no record in "
        "C:\\CVL\\CNAMES.ADD: its type is left unchanged\n";
    EXPECT_NE(errors.find(far), std::string::npos) << errors;
    // The first and the last match are at the same place, so there is exactly one such warning;
    // none of the records inside the file may be reported.
    EXPECT_EQ(errors.find("has no record"), errors.rfind("has no record")) << errors;
}

// Reads of one file deliver nothing after the first `good` reads, as from a
// file cut short by another program (an I/O error is the fault sweep's).
class ShortReads : public testing::ForwardingFileSystem {
  public:
    ShortReads(vfs::FileSystem& host, std::string name, int good)
        : ForwardingFileSystem(host), name_(std::move(name)), good_(good) {}
    // Only the file with the given DOS name is wrapped; the others pass through untouched. The
    // count is copied into the wrapper, so opening the file again starts with the full number of
    // good reads.
    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        Opened file = host_.open(dos_name, mode);
        if (file && dos_name == name_) {
            return std::unique_ptr<vfs::File>(std::make_unique<Reads>(*std::move(file), good_));
        }
        return file;
    }

  private:
    class Reads : public testing::ForwardingFile {
      public:
        Reads(std::unique_ptr<vfs::File> inner, int good)
            : ForwardingFile(std::move(inner)), good_(good) {}
        Result<std::size_t> read(void* destination, std::size_t count) override {
            // After the good reads the result is a successful read of 0 bytes, as at the end of a
            // file, and not an error. The caller has to notice the missing bytes itself.
            return good_-- > 0 ? inner_->read(destination, count) : Result<std::size_t>(0);
        }

      private:
        int good_;
    };
    std::string name_;
    int good_;
};

TEST(ReadEchosTest, UnreadableConferenceRecordStopsWithoutWritingElsewhere) {
    Board board;
    // The two areas lie far apart on purpose: the one good read brings in the records of
    // conferences 1 to 3, and 600 needs another read, which delivers nothing.
    testing::write_echo_board(board, {echo_area("NEAR", 3, 1), echo_area("FAR", 600, 2)});
    const Bytes add = testing::add_file(700);
    board.write("CVL/CNAMES.ADD", add);
    testing::WrappedRun run(board, [](vfs::FileSystem& host) {
        return std::make_unique<ShortReads>(host, "C:\\CVL\\CNAMES.ADD", 1);
    });
    // This differs from a conference past the end of the file, which is a mere warning. The file
    // is long enough for 600, so a read that brings nothing is a failure with status 1.
    EXPECT_EQ(testing::run_echo_steps(run.context()), 1);
    Bytes expected = add;
    for (std::size_t conference : {1, 2, 3}) {
        expected[conference * 256 + 127] = 5;
    }
    EXPECT_EQ(board.read("CVL/CNAMES.ADD"), expected)
        << "the records read are set, the unread one and all others stay";
    std::string steps = conference_steps({1, 2, 3, 600});
    // The number 600 is printed before its record turns out to be unreadable, so the error message
    // follows the backspaces directly on the same line.
    steps.resize(steps.size() - 2);  // no " \n": the step ends in its failure
    const std::string tail = steps + "Could not write C:\\CVL\\CNAMES.ADD.\n";
    const std::string& output = board.console.output();
    ASSERT_GE(output.size(), tail.size());
    // Only the end of the output is compared, since the earlier steps have tests of their own. The
    // length check before it keeps the subtraction from wrapping around.
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
    EXPECT_NE(board.console.errors().find("conference 600"), std::string::npos);
}

// Without echo areas the step stops after the two reading lines: no listing, no NETMAIL or BAD, no
// output files and no changed type, and the status is still 0.
TEST(ReadEchosTest, EmptyAreaFileEndsQuietly) {
    Board board;
    testing::write_echo_board(board, {});
    EXPECT_EQ(testing::run_echo_steps(board.context()), 0);
    EXPECT_EQ(board.console.output(), kReadingOrigins + kReadingAreas);
    for (const char* name : {"CVL/FIDO/ORIGINS.DAT", "CVL/FIDO/AKAS.DAT", "CVL/FIDO/AREAS.DAT",
                             "CVL/FIDO/AREAS.IDX"}) {
        EXPECT_FALSE(board.exists(name)) << name;
    }
    EXPECT_EQ(board.read("CVL/CNAMES.ADD"), testing::add_file(16));
    cleanup(board.context());
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

TEST(ReadEchosTest, TooManyEchoAreas) {
    Board board;
    testing::write_echo_board(board, {});
    // 65534 records of 147 bytes, and NETMAIL and BAD would bring the list to 65536 areas.
    // Positions count from 1 and have 16 bits, so the last one could not be numbered. The file is
    // refused before the listing header is printed.
    board.write("KAVRIN/KECHOS.DAT", Bytes(147 * 65534, 0));
    EXPECT_EQ(testing::run_echo_steps(board.context()), 1);
    EXPECT_EQ(board.console.output(),
              kReadingOrigins + kReadingAreas + "Too many echo areas in C:\\KAVRIN\\KECHOS.DAT.\n");
}

// Allocations of a run: first the work records, then one per origin line of
// the fixture, then one per area node.
constexpr std::size_t kWorkRecords = 7;  // tempkvp to kvorigin, the rows below
// Numbers to pass to fail_at. The work records take 1 to 7, so the first origin line is allocation
// 8, and the first area node follows the last origin line. An added or removed allocation shifts
// the rows that use these numbers.
const std::size_t kFirstOriginLine = kWorkRecords + 1;
const std::size_t kFirstAreaNode = kFirstOriginLine + testing::origin_lines().size();

TEST(ReadEchosTest, Failures) {
    const std::vector<KAVRIN_AREA> areas = {echo_area("GAMES", 12, 1),
                                            echo_area("FIDONEWS", kPassthru, 2)};
    // The expected outputs build on each other, step by step, so that a row can name the point
    // where the run stopped by adding its message to the right prefix.
    const std::string listing = kReadingOrigins + kReadingAreas + testing::area_header() +
                                area_line("GAMES", 12) + area_line("FIDONEWS", kPassthru);
    const std::string through_specials = listing + area_line("NETMAIL", 1) + area_line("BAD", 2);
    const std::string through_origins = through_specials + "\nWorking on conferences. 12\n" +
                                        "Writing origin lines to C:\\CVL\\FIDO\\ORIGINS.DAT.\n" +
                                        origin_block("Origin 1", "1-12 ");
    // Four spinner steps for GAMES, FIDONEWS, NETMAIL and BAD.
    const std::string areas_written =
        "Writing areas to C:\\CVL\\FIDO\\AREAS.DAT. " + spinner_steps(4) + " \nResorting... \n";
    const std::string index_written = "Writing to C:\\CVL\\FIDO\\AREAS.IDX.\n";
    struct Case {
        std::string name;
        void (*prepare)(Board&);
        std::size_t fail_allocation;  // 0: none
        int status;
        std::string output;
        std::vector<std::string> written;  // files of the FidoNet directory that exist afterwards
    };
    auto work_record = [](const char* name, int size) {
        return "Could not allocate memory for " + std::string(name) + " (" + std::to_string(size) +
               " bytes).\n";
    };
    // The rows follow the order of the steps. Most failures end the run at once, and the files
    // written before them remain. A failed read_aka or read_links is different: the areas, the
    // index and the conference types still follow, and the failure shows in the final status.
    const std::vector<Case> cases = {
        {"tempkvp", nullptr, 1, 1, work_record("tempkvp", 147), {}},
        {"kvuser", nullptr, 2, 1, work_record("kvuser", 1393), {}},
        {"dirs", nullptr, 3, 1, work_record("dirs", 594), {}},
        {"tempac", nullptr, 4, 1, work_record("tempac", 256), {}},
        {"userndx", nullptr, 5, 1, work_record("userndx", 27), {}},
        {"fidoaddr", nullptr, 6, 1, work_record("fidoaddr", 8), {}},
        {"kvorigin", nullptr, 7, 1, work_record("kvorigin", 61), {}},
        {"KORIGIN.DAT missing",
         [](Board& b) { b.remove("KAVRIN/KORIGIN.DAT"); },
         0,
         1,
         kReadingOrigins + "Could not open C:\\KAVRIN\\KORIGIN.DAT.\n",
         {}},
        {"first origin record",
         nullptr,
         kFirstOriginLine,
         1,
         kReadingOrigins + "Could not allocate memory for pOrigin\n",
         {}},
        {"last origin record",
         nullptr,
         kFirstAreaNode - 1,
         1,
         kReadingOrigins + "Could not allocate memory for pOrigin\n",
         {}},
        {"KECHOS.DAT missing",
         [](Board& b) { b.remove("KAVRIN/KECHOS.DAT"); },
         0,
         1,
         kReadingOrigins + kReadingAreas + "Could not open C:\\KAVRIN\\KECHOS.DAT.\n",
         {}},
        {"second area node",
         nullptr,
         kFirstAreaNode + 1,
         1,
         kReadingOrigins + kReadingAreas + testing::area_header() + area_line("GAMES", 12) +
             "\nCould not allocate memory for pEcho.\n",
         {}},
        {"NODE1.CFG missing",
         [](Board& b) { b.remove("KAVRIN/NODE1.CFG"); },
         0,
         1,
         listing + "Could not open C:\\KAVRIN\\NODE1.CFG.\n",
         {}},
        {"NETMAIL node",
         nullptr,
         kFirstAreaNode + 2,
         1,
         listing + "Could not allocate memory for pEcho.\n",
         {}},
        {"BAD node",
         nullptr,
         kFirstAreaNode + 3,
         1,
         listing + area_line("NETMAIL", 1) + "Could not allocate memory for pEcho.\n",
         {}},
        {"ORIGINS.DAT cannot be created",
         [](Board& b) { std::filesystem::create_directories(b.host("CVL/FIDO/ORIGINS.DAT")); },
         0,
         1,
         through_specials +
             "\nWorking on conferences. 12\nCould not open C:\\CVL\\FIDO\\ORIGINS.DAT.\n",
         {}},
        {"read_aka fails: the later steps run, the status is 1",
         [](Board& b) { b.remove("KAVRIN/KALIAS.DAT"); },
         0,
         1,
         through_origins + kAka + "Could not open C:\\KAVRIN\\KALIAS.DAT.\n" + areas_written +
             index_written + conference_steps({1, 2, 12}) + kPassthruSetup,
         {"ORIGINS.DAT", "AREAS.DAT", "AREAS.IDX"}},
        {"read_links fails: the later steps run, the status is 1",
         [](Board& b) { b.remove("CVL/USERS.INF"); },
         0,
         1,
         through_origins + kAka + areas_written + index_written + conference_steps({1, 2, 12}) +
             kPassthruSetup,
         {"ORIGINS.DAT", "AREAS.DAT", "AREAS.IDX"}},
        {"AREAS.DAT cannot be created",
         [](Board& b) { std::filesystem::create_directories(b.host("CVL/FIDO/AREAS.DAT")); },
         0,
         1,
         through_origins + kAka + "Could not open C:\\CVL\\FIDO\\AREAS.DAT.\n",
         {"ORIGINS.DAT"}},
        {"AREAS.IDX cannot be created",
         [](Board& b) { std::filesystem::create_directories(b.host("CVL/FIDO/AREAS.IDX")); },
         0,
         1,
         through_origins + kAka + areas_written + "Could not open C:\\CVL\\FIDO\\AREAS.IDX.\n",
         {"ORIGINS.DAT", "AREAS.DAT"}},
        {".ADD missing",
         [](Board& b) { b.remove("CVL/CNAMES.ADD"); },
         0,
         1,
         through_origins + kAka + areas_written + index_written +
             "Could not open C:\\CVL\\CNAMES.ADD.\n",
         {"ORIGINS.DAT", "AREAS.DAT", "AREAS.IDX"}},
        {"passthru table fails",
         [](Board& b) { std::filesystem::remove_all(b.host("CVL/FIDO/PASS")); },
         0,
         1,
         through_origins + kAka + areas_written + index_written + conference_steps({1, 2, 12}),
         {"ORIGINS.DAT", "AREAS.DAT", "AREAS.IDX"}},
    };
    for (const Case& c : cases) {
        Board board;
        testing::write_echo_board(board, areas);
        RunContext& ctx = board.context();
        if (c.prepare != nullptr) {
            // The row's change comes after write_echo_board, which puts down the intact file that
            // the change then removes or blocks.
            c.prepare(board);
        }
        if (c.fail_allocation != 0) {
            board.memory.fail_at(c.fail_allocation);
        }
        EXPECT_EQ(testing::run_echo_steps(ctx), c.status) << c.name;
        EXPECT_EQ(board.console.output(), c.output) << c.name;
        // AKAS.DAT is in no row's list: the fixture's KALIAS.DAT is empty, and the row that
        // removes it makes the step fail. A directory put in the way of a file does not count as
        // written.
        for (const char* name : {"ORIGINS.DAT", "AKAS.DAT", "AREAS.DAT", "AREAS.IDX"}) {
            bool expected = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            std::string path = std::string("CVL/FIDO/") + name;
            EXPECT_EQ(board.exists(path) && !std::filesystem::is_directory(board.host(path)),
                      expected)
                << c.name << ": " << name;
        }
        // These three rows fail and yet have set the conference types, because their failure comes
        // after that step or does not stop the run. They are recognised by the start of their
        // names, so renaming a row means changing this test too.
        bool types_set = c.name == "passthru table fails" || c.name.starts_with("read_aka fails") ||
                         c.name.starts_with("read_links fails");
        if (c.name.starts_with("read_aka fails")) {
            EXPECT_EQ(board.console.errors(),
                      board.missing_line("KAVRIN/KALIAS.DAT") +
                          "kvtocvl: the AKA table failed; the remaining echo steps still run\n")
                << "exactly the warning of the failed step, after the reason of its failed open";
        }
        // The alias message comes first because the AKA step runs before the link users are added.
        // It is a warning and not a failure, so the status 1 comes from the missing USERS.INF.
        if (c.name.starts_with("read_links fails")) {
            EXPECT_EQ(
                board.console.errors(),
                "kvtocvl: C:\\KAVRIN\\KALIAS.DAT is empty: AKAS.DAT is not written\n"
                "kvtocvl: cannot open C:\\CVL\\USERS.INF; no link user added\n" +
                    board.missing_line("CVL/USERS.INF") +
                    "kvtocvl: adding the link users failed; the remaining echo steps still run\n");
        }
        // For the rows that stop earlier, the file must still be the one the fixture wrote. The
        // inner test is needed for the row that removes CNAMES.ADD, where there is nothing to
        // compare.
        if ((c.status != 0 && !types_set) || c.name.find(".ADD") != std::string::npos) {
            if (board.exists("CVL/CNAMES.ADD")) {
                EXPECT_EQ(board.read("CVL/CNAMES.ADD"), testing::add_file(16))
                    << c.name << ": no type changed";
            }
        }
        // A failed run may leave origin lines and area nodes with the context, so memory is
        // counted after cleanup, unlike in the test of a complete run.
        cleanup(ctx);
        EXPECT_EQ(board.memory.live_blocks(), 0u) << c.name;
    }
}

}  // namespace
}  // namespace kvtocvl
