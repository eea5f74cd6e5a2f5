// Tests of the magic names converter (KMAGIC.DAT to MAGICNAM.DAT).
// May use tables and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "support/table_failures.h"
#include "support/tables_fixtures.h"
#include "tables/magic.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;
using testing::bytes_of;
using testing::magic_entry;
using testing::magic_name;

// The expected console text is joined from these in the order of printing: this line, the heading,
// two lines for each entry, then the writing line. A run that stops early must match just the part
// printed until then.
const std::string kReading = "Reading C:\\KAVRIN\\KMAGIC.DAT\n";
const std::string kHeading = "Magic Name           Password  (wrap) Real Name\n";
const std::string kWriting = "Writing magic names to C:\\CVL\\FIDO\\MAGICNAM.DAT.\n";

// Pads the name to 20 columns and stands one asterisk for each password character. The max keeps a
// longer name whole; a plain resize to 20 would cut it here and could hide a missing cut in the
// converter.
std::string listed(const std::string& magic, std::size_t password_length, const std::string& real) {
    std::string line = magic;
    line.resize(std::max<std::size_t>(line.size(), 20), ' ');
    return line + " " + std::string(password_length, '*') + "\n" + real + "\n";
}

TEST(ReadMagicTest, FirstFileOfEachEntryWithCuts) {
    Board board;
    // An entry whose first file name is empty still gets a record and its two listed lines.
    KAVRIN_FREQ_MAGIC only_later_names = magic_entry("LATER", "", "pw");
    KAVRIN_FREQ_MAGIC overlong =
        magic_entry(std::string(20, 'M'), std::string(80, 'N'), "12345678");
    // Length bytes of 255 reach far beyond the fields, so the converter has to limit them: 20 M's
    // come out as 19, 80 N's as 65, and the password keeps its 8 characters.
    overlong.MagicLen = 255;
    overlong.Name1Len = 255;
    overlong.PwdLen = 255;
    KAVRIN_FREQ_MAGIC junk_after = magic_entry("ABCDEFGH", "C:\\F\\ILE.ZIP", "secret");
    // Here the length bytes are shorter than the stored text, and they win: "ABCDEFGH" with length
    // 3 becomes "ABC".
    junk_after.MagicLen = 3;
    junk_after.Name1Len = 4;
    junk_after.PwdLen = 1;
    KAVRIN_FREQ_MAGIC nul_inside = magic_entry("NU", "C:\\N", "p");
    // Copied as raw bytes so that the characters after the NUL get into the field. The length of 5
    // covers them, yet the name must end at the NUL, as "NU".
    std::memcpy(nul_inside.Magic, "NU\0LL", 5);
    nul_inside.MagicLen = 5;
    board.write_records(
        "KAVRIN/KMAGIC.DAT",
        std::vector<KAVRIN_FREQ_MAGIC>{magic_entry("FILES", "C:\\FILES\\ALLFILES.ZIP"),
                                       only_later_names, overlong, junk_after, nul_inside});
    EXPECT_EQ(read_magic(board.context()), 0);
    EXPECT_EQ(board.read("CVL/FIDO/MAGICNAM.DAT"),
              testing::table_bytes(bytes_of(std::vector<FREQ_MAGIC_1522>{
                  magic_name("FILES", "C:\\FILES\\ALLFILES.ZIP"), magic_name("LATER", "", "pw"),
                  magic_name(std::string(19, 'M'), std::string(65, 'N'), "12345678"),
                  magic_name("ABC", "C:\\F", "s"), magic_name("NU", "C:\\N", "p")})));
    EXPECT_EQ(board.console.output(),
              kReading + kHeading + listed("FILES", 0, "C:\\FILES\\ALLFILES.ZIP") +
                  listed("LATER", 2, "") + listed(std::string(19, 'M'), 8, std::string(65, 'N')) +
                  listed("ABC", 1, "C:\\F") + listed("NU", 1, "C:\\N") + kWriting);
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

TEST(ReadMagicTest, FileShorterThanOneRecordGivesTheVersionWordAlone) {
    Board board;
    // Too short for a record but not empty, so the heading and the table still appear; an empty
    // file stops after the reading line, as in the failure cases.
    board.write("KAVRIN/KMAGIC.DAT", Bytes(486, 1));
    EXPECT_EQ(read_magic(board.context()), 0);
    EXPECT_EQ(board.read("CVL/FIDO/MAGICNAM.DAT"), Bytes({3, 0}));
    EXPECT_EQ(board.console.output(), kReading + kHeading + kWriting);
}

TEST(ReadMagicTest, Failures) {
    using Case = testing::TableFailure;
    // Two entries are needed to reach allocation 3: the record buffer is the first, the node of
    // ONE the second and the node of TWO the third.
    const auto two_entries = [](Board& b) {
        b.write_records("KAVRIN/KMAGIC.DAT",
                        std::vector<KAVRIN_FREQ_MAGIC>{magic_entry("ONE", "C:\\1"),
                                                       magic_entry("TWO", "C:\\2")});
    };
    // Each case gives its setup, the number of the allocation that fails (0 for none), the status
    // and the exact console text.
    testing::expect_table_failures(
        read_magic, "CVL/FIDO/MAGICNAM.DAT",
        std::vector<Case>{
            {"record buffer", two_entries, 1, 1, ""},
            {"missing KMAGIC.DAT", [](Board&) {}, 0, 1,
             kReading + "Could not open C:\\KAVRIN\\KMAGIC.DAT.\n"},
            {"empty KMAGIC.DAT", [](Board& b) { b.write("KAVRIN/KMAGIC.DAT", {}); }, 0, 0,
             kReading},
            {"second node", two_entries, 3, 1,
             kReading + kHeading + listed("ONE", 0, "C:\\1") +
                 "Could not allocate memory for pMagic"},
            {"MAGICNAM.DAT cannot be created",
             [](Board& b) {
                 b.write_records("KAVRIN/KMAGIC.DAT",
                                 std::vector<KAVRIN_FREQ_MAGIC>{magic_entry("ONE", "C:\\1")});
                 std::filesystem::remove_all(b.host("CVL/FIDO"));
                 // A directory under the table's own name makes opening it for writing fail.
                 std::filesystem::create_directories(b.host("CVL/FIDO/MAGICNAM.DAT"));
             },
             0, 1,
             kReading + kHeading + listed("ONE", 0, "C:\\1") +
                 "Could not open C:\\CVL\\FIDO\\MAGICNAM.DAT. Aborting.\n"},
        });
}

}  // namespace
}  // namespace kvtocvl
