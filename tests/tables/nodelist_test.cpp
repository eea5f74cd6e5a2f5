// Tests of the nodelist converter (NODE1.CFG and KPNODE.DAT to
// NODELIST.DAT).
// May use tables and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "support/table_failures.h"
#include "support/tables_fixtures.h"
#include "tables/nodelist.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;
using testing::bytes_of;
using testing::Node1;
using testing::nodelist;
using testing::operator+;
using testing::private_nodelist;

// The 13 characters of the title and 56 blanks make 69, so the second title starts in the same
// column as the diff names that listed() pads to.
const std::string kHeading = "Nodelist Name" + std::string(56, ' ') + " Nodediff\n";
const std::string kWriting = "Writing nodelists to C:\\CVL\\FIDO\\NODELIST.DAT.\n";

// The base name column is 69 wide, but a table name may have 79 characters. Such a name is not cut
// in the listing; the diff name then follows after a single blank.
std::string listed(const std::string& basename, const std::string& diffname) {
    std::string line = basename;
    line.resize(std::max<std::size_t>(line.size(), 69), ' ');
    return line + " " + diffname + "\n";
}

// Gives the whole expected file, the version word followed by the records, so that a test compares
// the bytes of the table and not just its texts.
Bytes table(const std::vector<NODELIST_1521>& records) {
    return testing::table_bytes(bytes_of(records));
}

// The directory is stored just as given, with no backslash added, because the tests check how the
// converter joins it to the base name.
void write_node1(const Board& board, const std::string& directory,
                 const std::string& base = "NODELIST", const std::string& diff = "NODEDIFF") {
    Node1 node1;
    node1.nodelist_directory = directory;
    node1.nodelist_name = base;
    node1.nodediff_name = diff;
    board.write("KAVRIN/NODE1.CFG", node1.bytes());
}

TEST(ReadNodelistTest, MainNodelistFirstThenPrivateOnes) {
    Board board;
    write_node1(board, "D:\\NL\\");
    KAVRIN_PRIVATE_NL overlong = private_nodelist(std::string(80, 'P'), "PDIFF");
    // A length byte of 255 on a name of 80 characters must be cut to the 79 that the table keeps.
    overlong.NodeLNameLen = 255;
    KAVRIN_PRIVATE_NL junk_after = private_nodelist("E:\\NET\\NETLIST", "NETDIFFX");
    // Length 10 ends "E:\NET\NETLIST" after "E:\NET\NET", while 200 for the diff name is more than
    // its field holds and leaves all 8 characters of "NETDIFFX".
    junk_after.NodeLNameLen = 10;
    junk_after.NodediffNameLen = 200;
    // The 185 bytes at the end are not a complete record. They must add no entry and cause no
    // error, so the table has the main entry and three private ones.
    board.write("KAVRIN/KPNODE.DAT",
                bytes_of(std::vector<KAVRIN_PRIVATE_NL>{
                    private_nodelist("E:\\NET\\REGION", "REGDIFF"), overlong, junk_after}) +
                    Bytes(185, 0x41));
    EXPECT_EQ(read_nodelist(board.context()), 0);
    EXPECT_EQ(
        board.read("CVL/FIDO/NODELIST.DAT"),
        table({nodelist("D:\\NL\\NODELIST", "NODEDIFF"), nodelist("E:\\NET\\REGION", "REGDIFF"),
               nodelist(std::string(79, 'P'), "PDIFF"), nodelist("E:\\NET\\NET", "NETDIFFX")}));
    EXPECT_EQ(board.console.output(), kHeading + listed("D:\\NL\\NODELIST", "NODEDIFF") +
                                          listed("E:\\NET\\REGION", "REGDIFF") +
                                          std::string(79, 'P') + " PDIFF\n" +
                                          listed("E:\\NET\\NET", "NETDIFFX") + kWriting);
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

// The main entry is NODE1.CFG's directory joined directly to the base name.
TEST(ReadNodelistTest, MainEntryFromNode1) {
    struct Case {
        std::string name;
        Bytes node1;
        std::string basename;
        std::string diffname;
    };
    Node1 nul_inside;
    // The explicit length of 6 keeps the NUL and the B in the string. The directory ends at the
    // NUL, so the base name joins on to "D:\A" and gives "D:\ANODELIST".
    nul_inside.nodelist_directory = std::string("D:\\A\0B\\", 6);
    nul_inside.nodelist_name = "NODELIST";
    Node1 long_names;
    // Both names have 11 characters and are cut to 8. No directory is set, so the base name stands
    // alone in the entry.
    long_names.nodelist_name = "NODELISTXYZ";
    long_names.nodediff_name = "NODEDIFFXYZ";
    // Longer than the 79 characters an entry can hold, so the directory alone fills it and nothing
    // of the base name is left.
    const std::string long_directory = "D:\\" + std::string(197, 'L') + "\\";
    Node1 short_file;
    // The diff name lies beyond this end and comes out empty; a NODE1.CFG cut short is still
    // converted with status 0.
    short_file.size = 4507;  // ends after three characters of the nodelist name
    short_file.nodelist_name = "NODELIST";
    auto node1 = [](const std::string& directory) {
        Node1 fields;
        fields.nodelist_directory = directory;
        fields.nodelist_name = "NODELIST";
        fields.nodediff_name = "NODEDIFF";
        return fields.bytes();
    };
    for (const Case& c : std::vector<Case>{
             {"directory without a backslash", node1("D:\\NL"), "D:\\NLNODELIST", "NODEDIFF"},
             {"empty directory", node1(""), "NODELIST", "NODEDIFF"},
             {"NUL in the directory", nul_inside.bytes(), "D:\\ANODELIST", ""},
             {"names over 8 characters", long_names.bytes(), "NODELIST", "NODEDIFF"},
             {"directory of 200 characters", node1(long_directory), long_directory.substr(0, 79),
              "NODEDIFF"},
             {"NODE1.CFG ends early", short_file.bytes(), "NOD", ""},
         }) {
        // A new board for each case keeps the console text and the table of one case out of the
        // next.
        Board board;
        board.write("KAVRIN/NODE1.CFG", c.node1);
        // 100 bytes are less than one record, which leaves the main entry alone in the table. The
        // file can be neither left out nor empty: without it the run fails, and with an empty one
        // no table is written.
        board.write("KAVRIN/KPNODE.DAT", Bytes(100, 0));
        EXPECT_EQ(read_nodelist(board.context()), 0) << c.name;
        EXPECT_EQ(board.read("CVL/FIDO/NODELIST.DAT"), table({nodelist(c.basename, c.diffname)}))
            << c.name;
        EXPECT_EQ(board.console.output(), kHeading + listed(c.basename, c.diffname) + kWriting)
            << c.name;
    }
}

// Allocation 1 is then the node of the main entry and allocation 2 that of the private one, which
// the failure cases count on.
void one_private(Board& b) {
    write_node1(b, "D:\\NL\\");
    b.write_records("KAVRIN/KPNODE.DAT",
                    std::vector<KAVRIN_PRIVATE_NL>{private_nodelist("E:\\P", "PD")});
}

TEST(ReadNodelistTest, Failures) {
    using Case = testing::TableFailure;
    // The main entry is listed before KPNODE.DAT is opened, so this text comes first in each
    // failure after that point.
    const std::string main_entry = kHeading + listed("D:\\NL\\NODELIST", "NODEDIFF");
    testing::expect_table_failures(
        read_nodelist, "CVL/FIDO/NODELIST.DAT",
        std::vector<Case>{
            {"missing NODE1.CFG", [](Board&) {}, 0, 1, "Could not open C:\\KAVRIN\\NODE1.CFG.\n"},
            {"node of the main entry", one_private, 1, 1,
             kHeading + "Could not allocate memory for pNodelist. Aborting.\n"},
            {"node of a private nodelist", one_private, 2, 1,
             main_entry + "Could not allocate memory for pNodelist. Aborting.\n"},
            {"missing KPNODE.DAT", [](Board& b) { write_node1(b, "D:\\NL\\"); }, 0, 1,
             main_entry + "Could not open C:\\KAVRIN\\KPNODE.DAT.\n"},
            {"empty KPNODE.DAT",
             [](Board& b) {
                 // NODE1.CFG has to be there, or the run would stop at it with status 1 and never
                 // get to the empty file.
                 write_node1(b, "D:\\NL\\");
                 b.write("KAVRIN/KPNODE.DAT", {});
             },
             0, 0, main_entry},
            {"NODELIST.DAT cannot be created",
             [](Board& b) {
                 one_private(b);
                 std::filesystem::remove_all(b.host("CVL/FIDO"));
                 // The directory takes the table's name, so the run gets through both inputs and
                 // fails only on opening the output, before the writing line is printed.
                 std::filesystem::create_directories(b.host("CVL/FIDO/NODELIST.DAT"));
             },
             0, 1,
             main_entry + listed("E:\\P", "PD") + "Could not open C:\\CVL\\FIDO\\NODELIST.DAT.\n"},
        });
}

}  // namespace
}  // namespace kvtocvl
