// Tests of the phone translation converter (KTRANS.DAT to PHONEX.DAT).
// May use tables and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "builders/mailer.h"
#include "formats/mailer_records.h"
#include "support/board.h"
#include "support/failing_file_system.h"
#include "support/table_failures.h"
#include "tables/phones.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;
using testing::bytes_of;
using testing::operator+;

// Fills the cost, a pad byte and a third text that have no place in the output. If the converter
// let them through, the comparison of the table's bytes would fail.
KAVRIN_TRANSLATE translation(const std::string& real, const std::string& translated) {
    KAVRIN_TRANSLATE record = builders::translation(real, translated, "not converted");
    record.Cost = 99;
    record.Pad[0] = 0x55;
    return record;
}

// Starts from a zeroed record, so the bytes after each text are expected to be zero as well.
TRANSLATE_1521 expected(const std::string& in, const std::string& out) {
    TRANSLATE_1521 record{};
    testing::set_text(record.in, in);
    testing::set_text(record.out, out);
    return record;
}

// Unlike the other tables this one has no heading: the In and Out lines follow the reading line
// directly.
const std::string kReading = "Reading C:\\KAVRIN\\KTRANS.DAT\n";
const std::string kWriting = "Writing phone number translations to C:\\CVL\\FIDO\\PHONEX.DAT.\n";

TEST(ReadPhonesTest, TranslationsInFileOrderWithCuts) {
    Board board;
    KAVRIN_TRANSLATE nul_inside = translation("12", "34");
    // Puts a NUL in the place of the 2, so the number ends after "1".
    nul_inside.RealNumber[1] = '\0';
    KAVRIN_TRANSLATE long_length = translation("1-800", "");
    long_length.RealNumberLen = 255;  // taken as unsigned, cut to 29
    // Replaces the text with 45 sevens, so that the field has more digits than the 29 that are
    // kept. If the length were taken as negative, the number would come out wrong or empty.
    std::memset(long_length.RealNumber, '7', 45);
    // Besides the special records, the 35 nines are cut to 29 and the empty pair still makes a
    // record. The 50 bytes at the end are less than a record and add nothing.
    Bytes input =
        bytes_of(std::vector<KAVRIN_TRANSLATE>{translation("1-416-555-0100", "555-0100"),
                                               translation(std::string(35, '9'), "x"),
                                               translation("", ""), nul_inside, long_length}) +
        Bytes(50, 0xAA);
    board.write("KAVRIN/KTRANS.DAT", input);
    EXPECT_EQ(read_phones(board.context()), 0);
    EXPECT_EQ(board.read("CVL/FIDO/PHONEX.DAT"),
              testing::table_bytes(bytes_of(std::vector<TRANSLATE_1521>{
                  expected("1-416-555-0100", "555-0100"), expected(std::string(29, '9'), "x"),
                  expected("", ""), expected("1", "34"), expected(std::string(29, '7'), "")})));
    // The listing shows the numbers as they go into the table, after the cuts, and in the order of
    // the file.
    EXPECT_EQ(board.console.output(), kReading +
                                          "In: 1-416-555-0100  Out: 555-0100\n"
                                          "In: " +
                                          std::string(29, '9') +
                                          "  Out: x\n"
                                          "In:   Out: \n"
                                          "In: 1  Out: 34\n"
                                          "In: " +
                                          std::string(29, '7') + "  Out: \n" + kWriting);
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

TEST(ReadPhonesTest, FileShorterThanOneRecordGivesTheVersionWordAlone) {
    Board board;
    // 100 bytes hold no complete record, whereas the 173 zero bytes used in the failure cases make
    // one with two empty numbers.
    board.write("KAVRIN/KTRANS.DAT", Bytes(100, 1));
    EXPECT_EQ(read_phones(board.context()), 0);
    EXPECT_EQ(board.read("CVL/FIDO/PHONEX.DAT"), Bytes({3, 0}));
    EXPECT_EQ(board.console.output(), kReading + kWriting);
}

TEST(ReadPhonesTest, Failures) {
    using Case = testing::TableFailure;
    // An empty KTRANS.DAT gives status 2 here, where the other converters return 0, so a caller
    // can tell it from a failure with status 1. The record buffer is allocated before the reading
    // line, which is why that case expects no text at all.
    testing::expect_table_failures(
        read_phones, "CVL/FIDO/PHONEX.DAT",
        std::vector<Case>{
            {"missing KTRANS.DAT", [](Board&) {}, 0, 1,
             kReading + "Could not open C:\\KAVRIN\\KTRANS.DAT.\n"},
            {"empty KTRANS.DAT", [](Board& b) { b.write("KAVRIN/KTRANS.DAT", {}); }, 0, 2,
             kReading},
            {"record buffer", [](Board& b) { b.write("KAVRIN/KTRANS.DAT", Bytes(173, 0)); }, 1, 1,
             ""},
            {"second node",
             [](Board& b) {
                 // With the record buffer as allocation 1 and a node for each record, allocation 3
                 // is the node of the second one. The first is listed by then.
                 b.write("KAVRIN/KTRANS.DAT", bytes_of(std::vector<KAVRIN_TRANSLATE>{
                                                  translation("1", "2"), translation("3", "4")}));
             },
             3, 1, kReading + "In: 1  Out: 2\nCould not allocate memory for phoneinfo"},
            {"PHONEX.DAT cannot be created",
             [](Board& b) {
                 b.write("KAVRIN/KTRANS.DAT", Bytes(173, 0));
                 std::filesystem::remove_all(b.host("CVL/FIDO"));
                 // The table is opened before the writing line is printed, so this failure ends
                 // the text without it.
                 std::filesystem::create_directories(b.host("CVL/FIDO/PHONEX.DAT"));
             },
             0, 1, kReading + "In:   Out: \nCould not open C:\\CVL\\FIDO\\PHONEX.DAT.\n"},
        });
}

TEST(ReadPhonesTest, FailedWriteKeepsTheEarlierTable) {
    Board board;
    board.write("KAVRIN/KTRANS.DAT", bytes_of(translation("1", "2")));
    // Three bytes that no run would produce stand for a table from an earlier run, so any change
    // to the file shows.
    board.write("CVL/FIDO/PHONEX.DAT", {9, 9, 9});
    // Here the open succeeds and the write to the table fails, the reverse of the case with the
    // directory.
    testing::WrappedRun run(board, [](vfs::FileSystem& host) {
        return std::make_unique<testing::FailingFileSystem>(
            host, "C:\\CVL\\FIDO\\PHONEX.DAT", vfs::OpenMode::write, 1,
            testing::FailingFileSystem::Failure::write);
    });
    EXPECT_EQ(read_phones(run.context()), 1);
    // The writing line comes before the error, which shows that the run got past opening the
    // table.
    EXPECT_EQ(board.console.output(), kReading + "In: 1  Out: 2\n" + kWriting +
                                          "Could not write C:\\CVL\\FIDO\\PHONEX.DAT.\n");
    // The old bytes must still be there in full: a failed write may neither empty the file nor
    // leave part of the new table in it.
    EXPECT_EQ(board.read("CVL/FIDO/PHONEX.DAT"), Bytes({9, 9, 9}));
}

}  // namespace
}  // namespace kvtocvl
