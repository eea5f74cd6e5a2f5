// Tests of the record layouts, little-endian fields, the mailer's
// string rule and the link area bitmap.
// May use formats and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "formats/node1_cfg.h"
#include "formats/text_fields.h"
#include "support/board.h"
#include "vfs/host_file_system.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;
using testing::bytes_of;

// Compares the stored bytes, not just the values, so the order is checked whatever the byte order
// of the host; get() must then give the number back with its sign.
TEST(LittleEndianTest, StoresLowByteFirst) {
    EXPECT_EQ(bytes_of(ule16(0x1234)), Bytes({0x34, 0x12}));
    EXPECT_EQ(bytes_of(ule32(0x01020304)), Bytes({4, 3, 2, 1}));
    EXPECT_EQ(bytes_of(sle16(-1)), Bytes({0xFF, 0xFF}));
    EXPECT_EQ(sle16(-2).get(), -2);
    EXPECT_EQ(ule32(0xFFFFFFFFu).get(), 0xFFFFFFFFu);
}

// These structures mirror records in files, so a field that is added, resized or padded shifts all
// fields after it. Offsets late in a structure catch this: a change anywhere before ExpireDate
// moves it away from 1349.
TEST(RecordLayoutTest, FieldsLieAtTheirFileOffsets) {
    EXPECT_EQ(offsetof(KAVRIN_USER, selected_conferences), 16u);
    EXPECT_EQ(offsetof(KAVRIN_USER, AreaFixPwdLen), 1273u);
    EXPECT_EQ(offsetof(KAVRIN_USER, SessionPwdLen), 1293u);
    EXPECT_EQ(offsetof(KAVRIN_USER, PacketPwdLen), 1302u);
    EXPECT_EQ(offsetof(KAVRIN_USER, ExpireDate), 1349u);
    EXPECT_EQ(offsetof(KAVRIN_USER, u4), 1358u);
    EXPECT_EQ(offsetof(KAVRIN_TRANSLATE, Cost), 118u);
    EXPECT_EQ(offsetof(KAVRIN_FREQ_PATH, Secured), 92u);
    EXPECT_EQ(offsetof(KAVRIN_FREQ_MAGIC, PwdLen), 426u);
    EXPECT_EQ(offsetof(KAVRIN_PRIVATE_NL, NodediffNameLen), 97u);
    EXPECT_EQ(offsetof(KAVRIN_AREA, HighMsg), 86u);
    EXPECT_EQ(offsetof(KAVRIN_AREA, OriginIndex), 97u);
    EXPECT_EQ(offsetof(KAVRIN_AKA, DomainLen), 16u);
    EXPECT_EQ(offsetof(AREA_STRUCT_1522, HighAscii), 66u);
    EXPECT_EQ(offsetof(AREA_STRUCT_1522, AllowAttach), 70u);
    EXPECT_EQ(offsetof(THIS_ADDRESS_1522, conference_str), 12u);
    EXPECT_EQ(offsetof(NODELIST_1521, last_compile), 89u);
    EXPECT_EQ(offsetof(cvlconftype, PthNameLoc), 515u);
    EXPECT_EQ(offsetof(addconftype, ConfType), 127u);
    EXPECT_EQ(offsetof(addconftype, Name2), 208u);
    EXPECT_EQ(offsetof(DIRECTORIES_1522, passthrough), 396u);
}

// The result is the shortest of four bounds: the length byte, the size of the field, the limit
// given by the caller and the first NUL. The field starts out with no NUL at all, so length 200 is
// held back by the array size alone.
TEST(MailerStringTest, LengthByteFieldSizeLimitAndNul) {
    char field[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    struct Case {
        u8 length;
        std::size_t limit;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {0, std::string::npos, ""},
             {2, std::string::npos, "ab"},
             {200, std::string::npos, "abcdefgh"},  // cut to the field
             {8, 5, "abcde"},                       // cut to the destination
         }) {
        EXPECT_EQ(mailer_string(c.length, field, c.limit), c.expected) << int(c.length);
    }
    // The length byte still says 8, but the NUL at index 3 ends the string after three characters.
    field[3] = '\0';
    EXPECT_EQ(mailer_string(8, field), "abc");
}

// set_field keeps the last byte for the NUL, so five bytes hold four characters.
TEST(MailerStringTest, FieldsStayTerminated) {
    char destination[5];
    set_field(destination, "abcdefgh");
    EXPECT_EQ(std::string(destination), "abcd");
    set_field(destination, "x");
    // The whole array is compared because the rest must be cleared too: after "abcd", a plain copy
    // of "x" would leave "cd" behind its terminator.
    EXPECT_EQ(Bytes(destination, destination + 5), Bytes({'x', 0, 0, 0, 0}));
    char spaces[6];
    fill_spaces(spaces);
    // Unlike set_field, the overlay writes the text alone, with no NUL, and leaves the spaces
    // after it. The result is therefore read with an explicit length of 6.
    overlay_field(spaces, "ab");
    EXPECT_EQ(std::string(spaces, 6), "ab    ");
    EXPECT_EQ(masked("secret"), "******");
}

// select appends to the list it is given, so a fresh one is used here to get only the areas of
// this link.
std::vector<std::uint16_t> selected(const AreaMask& mask, const KAVRIN_USER& link) {
    std::vector<std::uint16_t> areas;
    mask.select(link.selected_conferences, areas);
    return areas;
}

// Area 15 is bit 7 of byte 1, thus 0x80 there, and area 9999 is bit 7 of byte 1249, since 1249 x 8
// + 7 = 9999. That makes 10000 the first number beyond the bitmap.
TEST(AreaBitmapTest, BitNOfByteNDiv8) {
    AreaMask every;
    for (unsigned area = 0; area <= 10000; ++area) {
        every.add(area);  // 10000 has no bit
    }
    KAVRIN_USER link{};
    link.selected_conferences[0] = 0x01;
    link.selected_conferences[1] = 0x80;
    link.selected_conferences[1249] = 0x80;
    // Every area is asked for one by one, so a bit taken from the wrong end of a byte would show
    // both as a missing area and as an extra one.
    for (unsigned area = 0; area < 10000; ++area) {
        bool expected = area == 0 || area == 15 || area == 9999;
        EXPECT_EQ(is_connected(link, area), expected) << area;
    }
    EXPECT_EQ(selected(every, link), (std::vector<std::uint16_t>{0, 15, 9999}));
    // Each side of an eight-byte boundary, and the two bytes after the last
    // whole eight.
    for (unsigned area : {63u, 64u, 9983u, 9984u}) {
        // 63 is bit 7 of byte 7 and 64 is bit 0 of byte 8; 9983 is bit 7 of byte 1247 and 9984 is
        // bit 0 of byte 1248.
        link.selected_conferences[area / 8] |= static_cast<std::uint8_t>(1u << (area % 8));
    }
    EXPECT_EQ(selected(every, link), (std::vector<std::uint16_t>{0, 15, 63, 64, 9983, 9984, 9999}));
    // A number with no bit counts as not connected, so callers may ask about any 16-bit area
    // number.
    EXPECT_FALSE(is_connected(link, 10000));
    EXPECT_FALSE(is_connected(link, 65535));
}

// A mask of a few areas, added out of order, selects and joins those alone,
// in ascending order, wherever their words lie.
TEST(AreaBitmapTest, AMaskLooksOnlyAtItsAreas) {
    AreaMask mask;
    for (unsigned area : {9999u, 64u, 15u, 9984u, 20000u}) {
        mask.add(area);
    }
    KAVRIN_USER link{};
    // With all bits of the link set, what select returns depends on the mask alone. Area 20000
    // lies beyond the bitmap and must not appear.
    std::memset(link.selected_conferences, 0xff, sizeof link.selected_conferences);
    EXPECT_EQ(selected(mask, link), (std::vector<std::uint16_t>{15, 64, 9984, 9999}));
    // Takes area 64 off the link while it stays in the mask, so it must drop out of both the
    // selection and the join below.
    link.selected_conferences[64 / 8] = 0;
    std::vector<std::uint16_t> areas{7};  // appended to
    mask.select(link.selected_conferences, areas);
    EXPECT_EQ(areas, (std::vector<std::uint16_t>{7, 15, 9984, 9999}));

    AreaBitmap joined{};
    joined[0] = 0x01;  // kept, though not in the mask
    // The join adds the bits that are set in both the mask and the link: 15 is 0x80 in byte 1,
    // 9984 is 0x01 in byte 1248 and 9999 is 0x80 in byte 1249. The link's many other bits must not
    // come through.
    mask.join(joined, link.selected_conferences);
    KAVRIN_USER expected{};
    expected.selected_conferences[0] = 0x01;
    expected.selected_conferences[1] = 0x80;
    expected.selected_conferences[1248] = 0x01;
    expected.selected_conferences[1249] = 0x80;
    EXPECT_EQ(
        Bytes(std::begin(joined), std::end(joined)),
        Bytes(std::begin(expected.selected_conferences), std::end(expected.selected_conferences)));
}

TEST(Node1CfgTest, ReadsFieldsAtTheirOffsetsAndZeroBeyondTheEnd) {
    Board board;
    testing::Node1 node1;
    node1.main_address = {2, 280, 17, 3};
    node1.nodelist_name = "NODELISTX";
    node1.nodelist_directory = std::string(200, 'd');
    node1.bad_conference = 7;
    node1.netmail_conference = 65535;
    board.write("n.cfg", node1.bytes());
    vfs::HostFileSystem fs(board.root(), {});
    auto file = fs.open("n.cfg", vfs::OpenMode::read).value_or(nullptr);
    FIDOADR address = read_node1_address(*file).value();
    EXPECT_EQ((std::vector<unsigned>{address.zone, address.net, address.node, address.point}),
              (std::vector<unsigned>{2, 280, 17, 3}));
    // The stored name has nine characters; the limit of 8 cuts off the "X".
    EXPECT_EQ(read_node1_string(*file, node1::kNodelistName, 8).value(), "NODELIST");
    EXPECT_EQ(read_node1_string(*file, node1::kNodelistDirectory, 255).value(),
              std::string(200, 'd'));
    EXPECT_EQ(read_node1_word(*file, node1::kBadConference).value(), std::uint16_t{7});
    EXPECT_EQ(read_node1_word(*file, node1::kNetmailConference).value(), std::uint16_t{65535});

    // Only the low byte of the word, at offset 4890, is left in the file. The value 7 fits in that
    // byte, so it still reads as 7.
    node1.size = 4891;  // ends inside the bad-area word
    board.write("short.cfg", node1.bytes());
    auto short_file = fs.open("short.cfg", vfs::OpenMode::read).value_or(nullptr);
    // the high byte reads as zero
    EXPECT_EQ(read_node1_word(*short_file, node1::kBadConference).value(), std::uint16_t{7});
    // The fixture still holds 65535 and the long directory name, but both now lie beyond the end:
    // a word there reads as 0 and a string as empty, without an error.
    EXPECT_EQ(read_node1_word(*short_file, node1::kNetmailConference).value(), std::uint16_t{0});
    EXPECT_EQ(read_node1_string(*short_file, node1::kNodelistDirectory, 255).value(), "");
}

}  // namespace
}  // namespace kvtocvl
