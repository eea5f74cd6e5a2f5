// Tests of PTARS.DAT: addresses (the link users just added among them),
// status bytes, failures that keep the earlier table, and the FidoNet user
// limit.
// May use echo and the layers below it, users (to add the link users the
// table takes its addresses from, as a run does), and tests/support.
#include "echo/passthru.h"

#include <gtest/gtest.h>

#include "echo/area_list.h"
#include "support/board.h"
#include "support/failing_file_system.h"
#include "support/users_fixtures.h"
#include "users/links.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;
using testing::bytes_of;
using testing::index_entry;
using testing::Link;
using testing::operator+;
using testing::word_bytes;

// Starts with a two-byte count of addresses, low byte first, then the addresses of eight bytes
// each, then for each passthru area a 60-byte name followed by one status byte per address, in the
// order of the addresses.
const std::string kPtars = "CVL/FIDO/PASS/PTARS.DAT";
const std::string kSetup = "Setting up PASSTHRU areas. ";

// The frames cycle with n % 4 and start again at '|' on each call, so spins(2) + spins(2) is not
// the same text as spins(4). Expected outputs therefore use one call for each loop that restarts
// its spinner.
std::string spins(std::size_t count) {
    std::string text;
    for (std::size_t n = 0; n < count; ++n) {
        text += "|/-\\"[n % 4];
        text += '\b';
    }
    return text;
}

// The tag is padded with zeros to 60 bytes. It must not be longer than that, because the copy does
// not check the size of the field.
Bytes area_name(const std::string& tag) {
    Bytes field(60, 0);
    std::copy(tag.begin(), tag.end(), field.begin());
    return field;
}

Bytes address(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point) {
    return bytes_of(FIDOADR{zone, net, node, point});
}

// The lower-case "~fido~" name and the area LOCAL, whose conference is not kPassthruConference,
// both stay out of the table. FIDONEWS has area number 12, which the first link lists and the
// second does not, so its status bytes are 7 and 4.
TEST(WritePtarsTest, AddressesAndStatusBytes) {
    Board board;
    board.write_records(
        "CVL/CVLNDX.Z",
        std::vector<CVLNDX>{index_entry(1, "Alice Example"), index_entry(2, "~FIDO~2:280/1"),
                            index_entry(3, "~fido~9:9/9"), index_entry(4, "~FIDO~2:280/2.5")});
    testing::write_links(board, {Link({2, 280, 1, 0}, {12}), Link({2, 280, 2, 5}, {13})});
    board.write(kPtars, {9, 9, 9});
    RunContext& ctx = board.context();
    testing::add_area(ctx, "LOCAL", 5, 13);
    testing::add_area(ctx, "FIDONEWS", kPassthruConference, 12);
    resort(ctx.area2_list);

    EXPECT_EQ(write_ptars(ctx), 0);
    Bytes expected = Bytes{2, 0} + address(2, 280, 1, 0) + address(2, 280, 2, 5) +
                     area_name("FIDONEWS") + Bytes{7, 4};
    EXPECT_EQ(board.read(kPtars), expected);
    // Two bytes of count, two addresses of 8, a name of 60 and two status bytes: 2 + 16 + 60 + 2 =
    // 80.
    EXPECT_EQ(expected.size(), 80u);
    // Four index records are read, then the two links are gone through once for each of the two
    // addresses, with the spinner starting again each time.
    EXPECT_EQ(board.console.output(), kSetup + spins(4) + spins(2) + spins(2) + " \n");
}

// PTARS.DAT takes its addresses from the "~FIDO~" users of the name index,
// so from the link users that the step before it has just appended: after
// they are added it holds their addresses, and a second run, which adds
// none, writes it the same.
TEST(WritePtarsTest, TakesTheLinkUsersAddedBeforeIt) {
    Board board;
    const std::vector<apptype> apps = {testing::descriptor("CVLADDRESS")};
    board.write("CVL/USERS", Bytes(10 * sizeof(USERDAT), 0x41));
    board.write("CVL/USERS.INF", testing::info_file(1, apps));
    // The index starts without a FidoNet user, so both addresses expected below can only come from
    // the users that read_links adds.
    board.write_records("CVL/CVLNDX.Z", std::vector<CVLNDX>{index_entry(1, "Alice Example")});
    testing::write_links(board, {Link({2, 280, 1, 0}, {100}), Link({2, 280, 2, 5})});
    Bytes first_ptars;
    for (int run = 0; run < 2; ++run) {
        testing::WrappedRun wrapped(board, nullptr);
        RunContext& ctx = wrapped.context();
        testing::add_area(ctx, "LOCAL", 12, 7, 3);
        testing::add_area(ctx, "FIDONEWS", kPassthruConference, 100);
        // read_links has to come before write_ptars, which would otherwise find only Alice in the
        // index on the first run and write a count of 0.
        EXPECT_EQ(read_links(ctx), 0) << run;
        resort(ctx.area2_list);
        EXPECT_EQ(write_ptars(ctx), 0) << run;
        cleanup(ctx);
        // Only the first run's bytes are kept here; the file read after the loop is the second
        // run's, so the last check compares the two runs.
        if (run == 0) {
            first_ptars = board.read(kPtars);
        }
    }
    EXPECT_EQ(first_ptars, word_bytes(2) + address(2, 280, 1, 0) + address(2, 280, 2, 5) +
                               area_name("FIDONEWS") + Bytes({7, 4}));
    EXPECT_EQ(board.read(kPtars), first_ptars);
}

TEST(WritePtarsTest, OneStatusBytePerAddressWhateverTheLinks) {
    struct Case {
        std::string name;
        std::vector<CVLNDX> index;
        std::vector<Link> links;  // empty: no KECHOASN.DAT at all
        std::vector<std::pair<std::string, std::uint16_t>> passthru;
        Bytes expected;
        std::string output;
    };
    // "~FIDO~1:2/3" is 11 characters, so the NUL stands at index 11 and ".9" follows it. If
    // reading went on past the NUL, the address could pick up point 9; the expected point is 0.
    CVLNDX cut{index_entry(2, "~FIDO~1:2/3")};
    cut.Name[11] = '\0';
    cut.Name[12] = '.';
    cut.Name[13] = '9';
    // In the repeated user case 1:1/1 is written twice and area 0 gets 7, 4, 7, though only the
    // second link record for that address lists area 0, so matching cannot stop at the first
    // record. The link 1:1/9 belongs to no user and adds nothing. Zone 70000 becomes 70000 - 65536
    // = 4464. BETA before ALPHA shows that areas are not ordered by tag.
    for (const Case& c : std::vector<Case>{
             {"no passthru area, no link file",
              {index_entry(1, "~FIDO~1:2/3")},
              {},
              {},
              Bytes{1, 0} + address(1, 2, 3, 0),
              kSetup + spins(1) + " \n"},
             {"a name of the whole 25 characters",
              {index_entry(1, "~FIDO~12345:12345/123.123")},
              {},
              {},
              Bytes{1, 0} + address(12345, 12345, 123, 123),
              kSetup + spins(1) + " \n"},
             {"no FidoNet user",
              {index_entry(1, "Alice")},
              {Link({1, 2, 3, 0}, {0, 1})},
              {{"BETA", 0}, {"ALPHA", 1}},
              Bytes{0, 0} + area_name("BETA") + area_name("ALPHA"),
              kSetup + spins(1) + " \n"},
             {"no link, two links, a repeated user",
              {index_entry(1, "~FIDO~1:1/1"), index_entry(2, "~FIDO~1:1/2"),
               index_entry(3, "~FIDO~1:1/1")},
              {Link({1, 1, 2, 0}, {5}), Link({1, 1, 9, 0}, {0}), Link({1, 1, 1, 0}, {9}),
               Link({1, 1, 1, 0}, {0})},
              {{"ZERO", 0}, {"FIVE", 5}, {"HIGH", 9999}},
              Bytes{3, 0} + address(1, 1, 1, 0) + address(1, 1, 2, 0) + address(1, 1, 1, 0) +
                  area_name("ZERO") + Bytes{7, 4, 7} + area_name("FIVE") + Bytes{4, 7, 4} +
                  area_name("HIGH") + Bytes{4, 4, 4},
              kSetup + spins(3) + spins(4 * 9) + " \n"},
             {"names cut at a NUL, numbers modulo 65536",
              {cut, index_entry(3, "~FIDO~70000:1/2")},
              {Link({1, 2, 3, 0}, {4})},
              {{"FOUR", 4}},
              Bytes{2, 0} + address(1, 2, 3, 0) + address(4464, 1, 2, 0) + area_name("FOUR") +
                  Bytes{7, 4},
              kSetup + spins(2) + spins(1) + spins(1) + " \n"},
         }) {
        Board board;
        board.write_records("CVL/CVLNDX.Z", c.index);
        // A missing link file is accepted in these cases because they have no passthru area; with
        // one, as the KECHOASN.DAT case of the failure test shows, write_ptars returns 1.
        if (!c.links.empty()) {
            testing::write_links(board, c.links);
        }
        RunContext& ctx = board.context();
        testing::add_area(ctx, "NETMAIL", 1, 0);
        for (const auto& [tag, kv_area] : c.passthru) {
            testing::add_area(ctx, tag, kPassthruConference, kv_area);
        }
        resort(ctx.area2_list);
        EXPECT_EQ(write_ptars(ctx), 0) << c.name;
        EXPECT_EQ(board.read(kPtars), c.expected) << c.name;
        // The spinner after the index turns once per link for each status byte: four links, three
        // areas and three addresses give 4 * 9 = 36. Since four links are one whole cycle, a
        // single spins call gives the same text as nine restarts.
        EXPECT_EQ(board.console.output(), c.output) << c.name;
        cleanup(ctx);
    }
}

TEST(WritePtarsTest, FailuresKeepTheEarlierTable) {
    struct Case {
        std::string name;
        void (*prepare)(Board&);
        std::size_t fail_allocation;
        std::string output;
    };
    // The expected output tells how far the call got: nothing when it stops before the heading,
    // two turns when the node for the second index record cannot be allocated, and three when the
    // whole index was read before the link file was found missing.
    for (const Case& c : std::vector<Case>{
             {"CVLFIDO.CFG missing", [](Board& b) { b.remove("CVL/FIDO/CVLFIDO.CFG"); }, 0, ""},
             {"passthrough directory missing",
              [](Board& b) {
                  testing::set_text(b.directories.passthrough, "C:\\CVL\\FIDO\\NOWHERE\\");
                  b.write_cvlfido();
              },
              0, ""},
             {"CVLNDX.Z missing", [](Board& b) { b.remove("CVL/CVLNDX.Z"); }, 0, ""},
             {"address node", [](Board&) {}, 1, kSetup + spins(2)},
             {"KECHOASN.DAT missing", [](Board& b) { b.remove("KAVRIN/KECHOASN.DAT"); }, 0,
              kSetup + spins(3)},
         }) {
        Board board;
        board.write_records("CVL/CVLNDX.Z", std::vector<CVLNDX>{index_entry(1, "Alice"),
                                                                index_entry(2, "~FIDO~1:2/3"),
                                                                index_entry(3, "~FIDO~1:2/4")});
        testing::write_links(board, {Link({1, 2, 3, 0}, {4})});
        board.write(kPtars, {9, 9, 9});
        RunContext& ctx = board.context();
        testing::add_area(ctx, "FOUR", kPassthruConference, 4);
        resort(ctx.area2_list);
        // This has to follow the set-up, since write_links and the index write create files that
        // some cases remove. The allocation failure is also armed late, so that it strikes inside
        // write_ptars and not in add_area.
        c.prepare(board);
        board.memory.fail_at(c.fail_allocation);
        EXPECT_EQ(write_ptars(ctx), 1) << c.name;
        EXPECT_EQ(board.console.output(), c.output) << c.name;
        EXPECT_EQ(board.read(kPtars), Bytes({9, 9, 9})) << c.name;
        EXPECT_NE(board.console.errors(), "") << c.name;
        cleanup(ctx);
        // Holds for the failed calls too: once cleanup has run, neither the area nodes nor any
        // addresses collected before the failure may remain allocated.
        EXPECT_EQ(board.memory.live_blocks(), 0u) << c.name;
    }
}

TEST(WritePtarsTest, TooManyFidoNetUsers) {
    Board board;
    // The table's count is a 16-bit word, which can reach 65535 at most, so this many matching
    // names cannot be counted in it. The last record has a different address and, as the expected
    // 65536 turns show, gets no turn of the spinner.
    std::vector<CVLNDX> index(65536, index_entry(1, "~FIDO~1:2/3"));
    index.push_back(index_entry(1, "~FIDO~1:2/4"));
    board.write_records("CVL/CVLNDX.Z", index);
    board.write(kPtars, {9, 9, 9});
    RunContext& ctx = board.context();
    EXPECT_EQ(write_ptars(ctx), 1);
    EXPECT_EQ(board.console.output(),
              kSetup + spins(65536) + "Too many FidoNet users in C:\\CVL\\CVLNDX.Z.\n");
    EXPECT_EQ(board.read(kPtars), Bytes({9, 9, 9}));
    cleanup(ctx);
}

}  // namespace
}  // namespace kvtocvl
