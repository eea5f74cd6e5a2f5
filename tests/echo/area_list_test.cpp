// Tests of the area list: tag order, duplicates, the node from the
// mailer record and the re-sort by conference.
// May use echo and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "echo/area_list.h"
#include "support/echo_fixtures.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::echo_area;
using testing::kPassthru;

// Checks that areas stored one by one take the right place in the area list, and that the later
// re-sort puts them in conference order. store sends a mailer record through the real insert,
// while areas_of and tags_of turn the list into plain vectors of tags and conferences for
// comparison. Two simple models, literal_storeit2 for the insert and literal_resort for the
// re-sort, get the same random input as the real code and must give the same order. The fixed
// examples settle ties, duplicates, cut tags and the place of passthru areas.
struct Area {
    std::string tag;
    std::uint16_t conference;
    bool operator==(const Area&) const = default;
};

// The walk over the list is not a passive read: it regroups the stored nodes, so a call halfway
// through a test changes how the next insert finds its place. The random test depends on this.
std::vector<Area> areas_of(const AreaList& list) {
    std::vector<Area> areas;
    for (const area2& node : list) {
        areas.push_back({node.area.Area_Name, node.area.CVL_Conference});
    }
    return areas;
}

std::vector<std::string> tags_of(const AreaList& list) {
    std::vector<std::string> tags;
    for (const area2& node : list) {
        tags.emplace_back(node.area.Area_Name);
    }
    return tags;
}

// Stores one area as the echo step would: the node comes from the list and read_echo_1522 fills
// and places it. Status 0 is expected for a duplicate tag too, which is dropped without an error.
// A failed ASSERT_NE leaves only this helper, not the test that called it.
void store(RunContext& ctx, const KAVRIN_AREA& record, std::uint16_t netmail = 0) {
    area2* node = ctx.area2_list.new_node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(read_echo_1522(ctx, record, *node, netmail), 0);
}

// The ordered insert walked node by node, as a reference.
void literal_storeit2(std::vector<Area>& list, const Area& area) {
    // The whole list is searched before a place is chosen, because passthru areas break the tag
    // order and an equal tag may stand anywhere. The area stored first stays, whatever the
    // conference of the second.
    for (const Area& stored : list) {
        if (stored.tag == area.tag) {
            return;
        }
    }
    auto position = list.begin();
    // A passthru area runs to the end of the list whatever its tag. Another area stops at the
    // first stored tag that is not smaller, and that may be a passthru area: with GAMES and then
    // passthru BETA stored, CHAT stops at GAMES and goes in front of it.
    while (position != list.end() &&
           (area.conference == kPassthru ||
            std::lexicographical_compare(position->tag.begin(), position->tag.end(),
                                         area.tag.begin(), area.tag.end(), [](char a, char b) {
                                             // Bytes are compared as unsigned, so that 0xE9 or
                                             // 0xF0 sorts after the ASCII letters even where char
                                             // is signed.
                                             return static_cast<unsigned char>(a) <
                                                    static_cast<unsigned char>(b);
                                         }))) {
        ++position;
    }
    list.insert(position, area);
}

// FIDONEWS is appended behind ALLFIX and GAMES, and ZYXEL follows it. BETA is then appended behind
// ZYXEL and stays last. NETMAIL passes ALLFIX, CHAT, GAMES and FIDONEWS, all smaller, and stops in
// front of ZYXEL.
TEST(AreaListTest, TagOrderWithPassthruAreasInFrontOfGreaterTags) {
    Board board;
    RunContext& ctx = board.context();
    for (const KAVRIN_AREA& record :
         {echo_area("GAMES", 12, 1), echo_area("ALLFIX", 10, 2),
          echo_area("FIDONEWS", kPassthru, 3), echo_area("ZYXEL", 14, 4),
          echo_area("BETA", kPassthru, 5), echo_area("CHAT", 11, 6), echo_area("NETMAIL", 1, 0),
          echo_area("BAD", 2, 0)}) {
        store(ctx, record);
    }
    EXPECT_EQ(tags_of(ctx.area2_list),
              (std::vector<std::string>{"ALLFIX", "BAD", "CHAT", "GAMES", "FIDONEWS", "NETMAIL",
                                        "ZYXEL", "BETA"}));
}

TEST(AreaListTest, DuplicatesCaseAndLongTags) {
    Board board;
    RunContext& ctx = board.context();
    // 59 characters is the longest tag a node keeps. The "-first" and "-second" endings are cut
    // off, which makes the two tags equal, so the second is dropped and conference 5 stays. Case
    // is not folded: Games and GAMES are two areas.
    const std::string long_tag(59, 'L');
    for (const KAVRIN_AREA& record :
         {echo_area("Games", 3, 1), echo_area("GAMES", 4, 2), echo_area(long_tag + "-first", 5, 3),
          echo_area(long_tag + "-second", 6, 4), echo_area("GAMES", 7, 5),
          echo_area(std::string(70, 'Z'), 8, 6), echo_area("GAME", 9, 7),
          echo_area("games\xE9", 10, 8)}) {
        store(ctx, record);
    }
    EXPECT_EQ(areas_of(ctx.area2_list), (std::vector<Area>{{"GAME", 9},
                                                           {"GAMES", 4},
                                                           {"Games", 3},
                                                           {long_tag, 5},
                                                           {std::string(59, 'Z'), 8},
                                                           {"games\xE9", 10}}));
    // Every area is listed, the dropped ones too.
    EXPECT_EQ(board.console.output(),
              testing::area_line("Games", 3) + testing::area_line("GAMES", 4) +
                  testing::area_line(long_tag, 5) + testing::area_line(long_tag, 6) +
                  testing::area_line("GAMES", 7) + testing::area_line(std::string(59, 'Z'), 8) +
                  testing::area_line("GAME", 9) + testing::area_line("games\xE9", 10));
}

TEST(AreaListTest, NodeFromTheMailerRecord) {
    Board board;
    RunContext& ctx = board.context();
    // Origin index -1 has to arrive as 65535 in the 16-bit field, and 4000000000 is too large for
    // a signed 32-bit number, so it shows that LMR is kept unsigned.
    KAVRIN_AREA record = echo_area("LOCAL.CHAT", 7, 321, -1, 4000000000u);
    record.ConvertHighAscii = 1;
    record.KeepPrivate = 1;
    store(ctx, record, 9);
    // The counterpart with netmail left at 0: ConvertHighAscii 2 and KeepPrivate -1 give the
    // record that area_record builds with its default flags.
    KAVRIN_AREA other = echo_area("OTHER", 8, 5, 0);
    other.ConvertHighAscii = 2;
    other.KeepPrivate = -1;
    store(ctx, other);
    const area2& first = ctx.area2_list.front();
    EXPECT_EQ(testing::bytes_of(first.area),
              testing::bytes_of(testing::area_record("LOCAL.CHAT", 7, 65535, 'Y', 'Y', 'C')));
    EXPECT_EQ(first.KV_Area, 321);
    EXPECT_EQ(first.LMR, 4000000000u);
    EXPECT_EQ(testing::bytes_of(ctx.area2_list.back().area),
              testing::bytes_of(testing::area_record("OTHER", 8, 0)));
}

// Some rounds walk the half-built list, which puts its nodes in list order
// in one block: the areas stored after that are placed by the tags learnt
// again from the list itself.
TEST(AreaListTest, MatchesTheNodeByNodeInsertOnRandomLists) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 300; ++round) {
        Board board;
        RunContext& ctx = board.context();
        std::vector<Area> reference;
        int count = static_cast<int>(random() % 40);
        // Half of the rounds walk the list at the middle area; in the others -1 is never reached
        // and the list is built without a break.
        const int handover = random() % 2 == 0 ? count / 2 : -1;
        for (int i = 0; i < count; ++i) {
            if (i == handover) {
                ASSERT_EQ(areas_of(ctx.area2_list), reference) << "round " << round;
            }
            // Some tags share their first 16 bytes and differ after them.
            std::string tag = random() % 4 == 0 ? std::string(16, 'P') : "";
            for (unsigned length = random() % 4; length > 0; --length) {
                // The index picks one of four characters and not the terminator. Tags of at most
                // three such characters repeat often, which tests duplicates, while mixed case and
                // the high byte test the byte order.
                tag += "aAb\xF0"[random() % 4];
            }
            // A third of the areas are passthru, so ordinary tags often have to be placed in a
            // list that is no longer sorted by tag.
            auto conference =
                static_cast<std::uint16_t>(random() % 3 == 0 ? kPassthru : random() % 20);
            literal_storeit2(reference, {tag, conference});
            store(ctx, echo_area(tag, conference, static_cast<std::uint16_t>(i)));
        }
        ASSERT_EQ(areas_of(ctx.area2_list), reference) << "round " << round;
    }
}

// The re-sort as an in-place walk: take out a node that is greater than its
// successor and link it back in front of the first node, from the successor
// on, that is not smaller; start again from the head.
std::vector<std::pair<std::uint16_t, std::uint16_t>> literal_resort(
    std::vector<std::uint16_t> conferences) {
    // Positions are numbered from 1 before anything moves, so the second value still tells where a
    // node stood in the tag-ordered list.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> list;  // conference, index
    for (std::size_t i = 0; i < conferences.size(); ++i) {
        list.emplace_back(conferences[i], static_cast<std::uint16_t>(i + 1));
    }
    std::size_t old = 0;
    while (old + 1 < list.size()) {
        if (list[old].first > list[old + 1].first) {
            auto taken = list[old];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(old));
            std::size_t at = old;
            // Only smaller conferences are passed, so equal ones keep their order. With {7, 7, 3}
            // the second 7 moves behind the 3, then the first 7 does and stops in front of the
            // second, which gives 3, 7, 7 with indexes 3, 1, 2.
            while (at < list.size() && list[at].first < taken.first) {
                ++at;
            }
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), taken);
            // The smaller node that moved forward may now be smaller than the one before it, so
            // the walk has to begin again at the head.
            old = 0;
        } else {
            ++old;
        }
    }
    return list;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> resorted(
    const std::vector<std::uint16_t>& conferences) {
    // The list is built on this Memory, so it is declared first and therefore destroyed after the
    // list.
    Memory memory;
    AreaList list(memory);
    for (std::uint16_t conference : conferences) {
        list.append()->area.CVL_Conference = conference;
    }
    resort(list);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> result;
    // An entry's index counts from 1, hence the subtraction when the node is looked up.
    for (const AREA_INDEX_ENTRY& entry : list.by_conference()) {
        // The entry's conference is its node's: the nodes stay in list order.
        EXPECT_EQ(list.nodes()[entry.index - 1u].area.CVL_Conference, entry.CVL_Conference);
        result.emplace_back(entry.CVL_Conference, entry.index);
    }
    return result;
}

// Passthru areas end up last because their conference number is the largest. In the first example
// they are the fifth and eighth nodes and keep that order, while NETMAIL, the sixth node, comes
// first with conference 1.
TEST(AreaListTest, ResortNumbersThenOrdersByConference) {
    // ALLFIX 10, BAD 2, CHAT 11, GAMES 12, FIDONEWS, NETMAIL 1, ZYXEL 14, BETA.
    EXPECT_EQ(
        resorted({10, 2, 11, 12, kPassthru, 1, 14, kPassthru}),
        (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
            {1, 6}, {2, 2}, {10, 1}, {11, 3}, {12, 4}, {14, 7}, {kPassthru, 5}, {kPassthru, 8}}));
    EXPECT_EQ(resorted({7, 7, 3}),
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{3, 3}, {7, 1}, {7, 2}}));
    EXPECT_EQ(resorted({kPassthru, kPassthru, 4}),
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                  {4, 3}, {kPassthru, 1}, {kPassthru, 2}}));
    EXPECT_EQ(resorted({5}), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{5, 1}}));
    // Up to 29 nodes share eight conferences and passthru, so ties are frequent; without them a
    // sort that swaps equal conferences would go unnoticed. A length of 0 covers the empty list.
    std::mt19937 random(4);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint16_t> conferences(random() % 30);
        for (std::uint16_t& conference : conferences) {
            conference = static_cast<std::uint16_t>(random() % 4 == 0 ? kPassthru : random() % 8);
        }
        ASSERT_EQ(resorted(conferences), literal_resort(conferences)) << "round " << round;
    }
}

}  // namespace
}  // namespace kvtocvl
