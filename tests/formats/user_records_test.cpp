// Tests of the board's user files: field offsets and the users
// information file's layout.
// May use formats and the layers below it, and tests/support.
#include "formats/user_records.h"

#include <gtest/gtest.h>

#include "sample_board.h"
#include "support/board.h"
#include "support/users_fixtures.h"
#include "vfs/host_file_system.h"
#include "vfs/record_io.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;
using testing::descriptor;
using testing::operator+;

// The structures are read from and written to the files as they are, so each offset here is part
// of the file format.
TEST(UserRecordsTest, FieldsLieAtTheirFileOffsets) {
    EXPECT_EQ(offsetof(USERDAT, Password), 49u);
    EXPECT_EQ(offsetof(USERDAT, Flags1), 100u);
    EXPECT_EQ(offsetof(USERDAT, TotalDLToday), 115u);
    EXPECT_EQ(offsetof(USERDAT, Comment1), 123u);
    EXPECT_EQ(offsetof(USERDAT, Comment2), 153u);
    EXPECT_EQ(offsetof(USERDAT, UserSelFlags), 203u);
    EXPECT_EQ(offsetof(USERDAT, DeleteUser), 224u);
    // Entry 39 at 381 puts the start of LMR at 381 - 39 x 4 = 225, directly after DeleteUser at
    // 224.
    EXPECT_EQ(offsetof(USERDAT, LMR) + 39 * sizeof(bsreal), 381u);
    EXPECT_EQ(offsetof(apptype, SizeOfRec), 17u);
    EXPECT_EQ(offsetof(apptype, SizeOfConfRec), 19u);
    EXPECT_EQ(offsetof(hdrtype, NumOfApps), 10u);
    EXPECT_EQ(offsetof(accounttype, DropSecLevel), 136u);
    EXPECT_EQ(offsetof(passwordtype, LastChange), 36u);
    EXPECT_EQ(offsetof(addresstype, Country), 145u);

    accounttype account{};
    account.DebitCall = 1.5;
    Bytes record = testing::bytes_of(account);
    // DebitCall takes bytes 16 to 23. 1.5 is 0x3FF8000000000000 as a double, so 0xF8 and 0x3F come
    // last.
    Bytes debit_call(record.begin() + 16, record.begin() + 24);
    EXPECT_EQ(debit_call, Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}))
        << "amounts are little-endian IEEE doubles";
    EXPECT_EQ(account.DebitCall.get(), 1.5);
}

// There are 40 areas more than conferences. ConfByteLen is one bit per area and ExtConfLen one bit
// per conference, both rounded up to whole bytes. The conference part is twice the first, three
// times the second and four bytes per conference: for 9 conferences, 2 x 7 + 3 x 2 + 4 x 9 = 56.
TEST(InfoLayoutTest, ConferenceSizesFollowNumOfConf) {
    struct Case {
        std::uint16_t NumOfConf;
        std::uint32_t NumAreas, ConfByteLen, ExtConfLen;
        std::uint64_t conference_part;
    };
    for (const Case& c : std::vector<Case>{
             {0, 40, 5, 0, 10},
             {1, 41, 6, 1, 19},
             {8, 48, 6, 1, 47},
             {9, 49, 7, 2, 56},
             {60, 100, 13, 8, 2 * 13 + 3 * 8 + 240},
             {65535, 65575, 8197, 8192, 2 * 8197 + 3 * 8192 + 4 * 65535ull},  // no 16-bit wrap
         }) {
        InfoLayout layout = layout_for(c.NumOfConf);
        EXPECT_EQ(layout.NumAreas, c.NumAreas) << c.NumOfConf;
        EXPECT_EQ(layout.ConfByteLen, c.ConfByteLen) << c.NumOfConf;
        EXPECT_EQ(layout.ExtConfLen, c.ExtConfLen) << c.NumOfConf;
        EXPECT_EQ(testing::conference_part_size(layout), c.conference_part) << c.NumOfConf;
    }
    // 30 bytes and one for each area; with no conferences there are still 40 areas.
    EXPECT_EQ(testing::application_size(Application::qwknet, layout_for(0)), 70u);
}

// Reads the descriptors of an information file written on the board.
InfoLayout read_layout(Board& board, const Bytes& info) {
    board.write("CVL/USERS.INF", info);
    RunContext& ctx = board.context();
    std::unique_ptr<vfs::File> file =
        ctx.fs.open("C:\\CVL\\USERS.INF", vfs::OpenMode::read).value_or(nullptr);
    // The reads go through one file in order: the header comes first, and the descriptors begin
    // where it ends. The header is also needed first because its NumOfConf gives the number of
    // areas, from which read_descriptors works out sizes.
    hdrtype header{};
    EXPECT_TRUE(vfs::read_record(*file, header));
    InfoLayout layout = layout_for(header.NumOfConf);
    apptype buffer{};
    EXPECT_TRUE(read_descriptors(*file, header.NumOfApps, buffer, layout));
    return layout;
}

// A known name has a fixed meaning, so its psa is 0 and the sizes in its descriptor are not used:
// CVLADDRESS with 7 and 7 still takes 160 bytes. For other names psa is the fixed size plus the
// size per area times 100 areas, such as 10 + 2 x 100 = 210 for "OTHER".
TEST(InfoLayoutTest, NamedApplicationsAndZeroFillsByPosition) {
    Board board;
    InfoLayout layout = read_layout(
        board,
        testing::info_file(
            60, {descriptor("CVLADDRESS", 7, 7), descriptor("OTHER", 10, 2),
                 descriptor("cvladdress", 3, 1), descriptor("CVLALIAS"), descriptor("CVLNOTES"),
                 descriptor("CVLQWKNET", 30, 1), descriptor("CVLVERIFY"), descriptor("CVLPASSWORD"),
                 descriptor("CVLSTATS"), descriptor("CVLACCOUNT"), descriptor("CVLALIAS"),
                 descriptor("CVLADDRESSX"), descriptor("EMPTY", 0, 0)}));
    using A = Application;
    // The order is that of the descriptors, since the parts of a record are found by position.
    // Names match whole and in upper case only, so "cvladdress" and "CVLADDRESSX" are both other,
    // while a repeated CVLALIAS is an alias again and takes its 25 bytes twice.
    std::vector<std::pair<A, std::uint32_t>> expected = {
        {A::address, 0}, {A::other, 210}, {A::other, 103},  {A::alias, 0}, {A::notes, 0},
        {A::qwknet, 0},  {A::verify, 0},  {A::password, 0}, {A::stats, 0}, {A::account, 0},
        {A::alias, 0},   {A::other, 0},   {A::other, 0}};
    ASSERT_EQ(layout.slots.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
        EXPECT_EQ(layout.slots[p].application, expected[p].first) << p;
        EXPECT_EQ(layout.slots[p].psa, expected[p].second) << p;
    }
    EXPECT_EQ(testing::info_record_size(layout), 33u + testing::conference_part_size(layout) + 160 +
                                                     210 + 103 + 25 + 300 + 130 + 25 + 42 + 30 +
                                                     137 + 25);
}

TEST(InfoLayoutTest, ManyDescriptorsHugeSizesAndAShortFile) {
    // Each full descriptor asks for 65576 x 65535 = 4297523160 bytes, which is kept as 2555864.
    std::vector<apptype> apps(60, descriptor("BIG", 65535, 65535));
    Bytes info = testing::info_file(65535, apps);
    info.resize(info.size() - 14);  // the last descriptor ends after the low byte of SizeOfConfRec
    Board board;
    InfoLayout layout = read_layout(board, info);
    ASSERT_EQ(layout.slots.size(), 60u);
    // 65575 x 65535 + 65535 does not fit 32 bits; the size is kept modulo 2^32.
    EXPECT_EQ(layout.slots[58].psa, static_cast<std::uint32_t>(65575ull * 65535 + 65535));
    EXPECT_EQ(layout.slots[59].application, Application::other);
    // With its high byte gone, SizeOfConfRec reads as 0x00FF, that is 255 instead of 65535.
    EXPECT_EQ(layout.slots[59].psa, 65575u * 255 + 65535) << "the missing bytes read as zero";
}

TEST(SampleUsersTest, InformationRecordsFollowTheDescriptors) {
    Board board;
    sample::write_sample_board(board.root());
    Bytes users = board.read("CVL/USERS");
    Bytes index = board.read("CVL/CVLNDX.Z");
    // Must hold before the division below, or a partial last record would be dropped from the
    // count unnoticed.
    ASSERT_EQ(users.size() % sizeof(USERDAT), 0u);
    std::size_t count = users.size() / sizeof(USERDAT);
    EXPECT_EQ(index.size(), count * sizeof(CVLNDX));
    InfoLayout layout = read_layout(board, board.read("CVL/USERS.INF"));
    // read_layout has written the file again, but with the same bytes, so this is still the
    // sample's content.
    Bytes info = board.read("CVL/USERS.INF");
    // The file is the header, one descriptor for each slot and then one record per user, all of
    // the same size. Any difference means that the layout and the writer of the sample disagree on
    // a size.
    EXPECT_EQ(info.size(), sizeof(hdrtype) + layout.slots.size() * sizeof(apptype) +
                               count * testing::info_record_size(layout));
    for (std::size_t n = 0; n < count; ++n) {
        USERDAT user = testing::record_from<USERDAT>(users, n * sizeof(USERDAT));
        CVLNDX entry = testing::record_from<CVLNDX>(index, n * sizeof(CVLNDX));
        // Both names are compared over their full 25 bytes, padding included, as the fields need
        // not end in a NUL.
        EXPECT_EQ(std::string(user.Name, 25), std::string(entry.Name, 25));
        // Record numbers count from 1 while n counts from 0. In the sample the index and the
        // information records follow the order of the users file, so both numbers equal the user's
        // own position.
        EXPECT_EQ(entry.RecNum, n + 1);
        EXPECT_EQ(user.UserInfRec, n + 1);
    }
}

}  // namespace
}  // namespace kvtocvl
