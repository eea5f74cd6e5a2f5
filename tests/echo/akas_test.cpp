// Tests of the AKA step: AKAS.DAT's addresses and conference lists,
// the assignment rules and the failures.
// May use echo and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "echo/akas.h"
#include "formats/conference_text.h"
#include "support/echo_fixtures.h"

namespace kvtocvl {
namespace {

using testing::alias;
using testing::Board;
using testing::Bytes;
using testing::bytes_of;
using testing::kPassthru;
using testing::link;

// Checks read_aka by building a mailer directory on a Board, running the step and comparing
// AKAS.DAT, the console text and the error lines with what is expected. The step has two inputs
// here, both set up by prepare: the mailer's files and the area list in the context, where an
// AreaOf pairs a mailer area number with its conference. literal_assignment works out the same
// ownership with plain nested loops, and the random test holds the step to it. prepare has to run
// before a test overwrites a file or arms a failing allocation, because it writes those files and
// allocates nodes itself.
struct AreaOf {
    std::uint16_t kv_area;
    std::uint16_t conference;
};

// A board with main address `main_address`, the aliases and links given, and
// an area list holding the areas in the order given.
void prepare(Board& board, const FIDOADR& main_address, const std::vector<FIDOADR>& aliases,
             const std::vector<KAVRIN_USER>& links, const std::vector<AreaOf>& areas) {
    board.write_minimal_mailer();
    testing::Node1 node1;
    node1.main_address = main_address;
    board.write("KAVRIN/NODE1.CFG", node1.bytes());
    // With no aliases this stays empty and KALIAS.DAT becomes an empty file, for which read_aka
    // returns 0 without writing AKAS.DAT. A test that wants the table has to supply at least one
    // alias or rewrite the file.
    std::vector<KAVRIN_AKA> records;
    for (const FIDOADR& address : aliases) {
        records.push_back(alias(address));
    }
    board.write_records("KAVRIN/KALIAS.DAT", records);
    board.write_records("KAVRIN/KECHOASN.DAT", links);
    RunContext& ctx = board.context();
    // append places nodes at the end without sorting by tag or dropping duplicates, so a test can
    // list one area number twice and decide which entry is found first.
    for (const AreaOf& area : areas) {
        area2* node = ctx.area2_list.append();
        node->KV_Area = area.kv_area;
        node->area.CVL_Conference = area.conference;
    }
}

// Builds an expected AKAS.DAT record. The braces zero whatever is not set below, which matters
// because the tests compare whole records byte for byte.
THIS_ADDRESS_1522 aka_record(const FIDOADR& address, bool primary, const std::string& conferences) {
    THIS_ADDRESS_1522 record{};
    record.this_zone = address.zone;
    record.this_net = address.net;
    record.this_node = address.node;
    record.this_point = address.point;
    record.primary = primary ? 1 : 0;
    record.seen_by = primary ? 1 : 0;
    record.present = 1;
    testing::set_text(record.conference_str, conferences);
    return record;
}

// Picks the conference list out of each 92-byte record of an AKAS.DAT image, starting after the
// two bytes in front of the table. The loop condition skips an incomplete record at the end, and
// an image without records gives an empty vector.
std::vector<std::string> conference_texts(const Bytes& akas) {
    std::vector<std::string> texts;
    for (std::size_t offset = 2; offset + 92 <= akas.size(); offset += 92) {
        texts.emplace_back(testing::record_from<THIS_ADDRESS_1522>(akas, offset).conference_str);
    }
    return texts;
}

const FIDOADR kMain{1, 2, 3, 0};
const FIDOADR kPoint{1, 2, 3, 4};
// As a link's AKA this means that none was chosen, and such a link counts for the main address.
// One rule below also uses it as an alias.
const FIDOADR kNone{0, 0, 0, 0};

// The first link has no AKA, so its areas 30 and 40 give conferences 3 and 4 to the main address;
// the second names the alias and gives it 7. Conferences 1, 2, 5 and 6 have no owner but lie below
// the highest one used, and they join the main address's list, which therefore reads "1-6 ".
TEST(ReadAkaTest, MainAddressAndAliasWithTheirConferences) {
    Board board;
    prepare(board, kMain, {kPoint},
            {link({2, 280, 1, 0}, kNone, {30, 40}), link({2, 280, 2, 0}, kPoint, {70})},
            {{30, 3}, {40, 4}, {70, 7}});
    EXPECT_EQ(read_aka(board.context()), 0);
    EXPECT_EQ(board.console.output(),
              "AKA\n1:2/3\n1:2/3.4\nWriting AKA's to C:\\CVL\\FIDO\\AKAS.DAT.\n");
    EXPECT_EQ(board.read("CVL/FIDO/AKAS.DAT"),
              testing::table_bytes(bytes_of(std::vector<THIS_ADDRESS_1522>{
                  aka_record(kMain, true, "1-6 "), aka_record(kPoint, false, "7 ")})));
    // What is still allocated equals the number of area nodes, so the step has released its two
    // buffers and its address nodes and left the caller's list alone.
    EXPECT_EQ(board.memory.live_blocks(), board.context().area2_list.size());
}

TEST(ReadAkaTest, AssignmentRules) {
    struct Case {
        std::string name;
        std::vector<FIDOADR> aliases;
        std::vector<KAVRIN_USER> links;
        std::vector<AreaOf> areas;
        std::vector<std::string> texts;
    };
    const FIDOADR second{2, 20, 200, 0};
    // Each row gives one text per AKA, the main address first. In the second row the link for
    // 2:20/200 comes first in the file, yet conference 5 goes to the point address because that
    // alias is listed earlier; 2:20/200 keeps 6. In the row with a link naming the main address,
    // conference 9 does not even raise the upper end of the lists: they stop at 3.
    for (const Case& c : std::vector<Case>{
             {"no links", {kPoint}, {}, {{1, 5}}, {"", ""}},
             {"the first AKA in list order takes a conference",
              {kPoint, second},
              {link({9, 9, 9, 0}, second, {1, 2}), link({9, 9, 8, 0}, kPoint, {1})},
              {{1, 5}, {2, 6}},
              {"1-4 ", "5 ", "6 "}},
             {"passthru, 12000 and unknown areas add nothing",
              {kPoint},
              {link({9, 9, 9, 0}, kPoint, {1, 2, 3, 9999}), link({9, 9, 8, 0}, kNone, {4})},
              {{1, kPassthru}, {2, 12000}, {4, 2}},
              {"1-2 ", ""}},
             {"a link naming the main address itself belongs to no AKA",
              {kPoint},
              {link({9, 9, 9, 0}, kMain, {1}), link({9, 9, 8, 0}, kPoint, {2})},
              {{1, 9}, {2, 3}},
              {"1-2 ", "3 "}},
             {"an alias with the main address takes those links",
              {kMain},
              {link({9, 9, 9, 0}, kMain, {1})},
              {{1, 4}},
              {"1-3 ", "4 "}},
             {"an alias 0:0/0.0 never takes a conference from the main address",
              {kNone},
              {link({9, 9, 9, 0}, kNone, {1})},
              {{1, 4}},
              {"1-4 ", ""}},
             {"area 0 is looked up first in list order",
              {kPoint},
              {link({9, 9, 9, 0}, kPoint, {0})},
              {{0, 2}, {0, 1}},
              {"1 ", "2 "}},
         }) {
        Board board;
        prepare(board, kMain, c.aliases, c.links, c.areas);
        EXPECT_EQ(read_aka(board.context()), 0) << c.name;
        EXPECT_EQ(conference_texts(board.read("CVL/FIDO/AKAS.DAT")), c.texts) << c.name;
    }
}

// The assignment as the literal passes give it: for every AKA in list order,
// every link that answers to it, every area it selects.
std::vector<std::string> literal_assignment(const std::vector<FIDOADR>& akas,
                                            const std::vector<KAVRIN_USER>& links,
                                            const std::vector<AreaOf>& areas) {
    // A zero entry means that the conference has no owner yet, so the table must be cleared before
    // the passes. Owners are stored as the AKA's position plus one.
    auto confs = std::make_unique<OwnershipTable>();
    confs->fill(0);
    std::uint16_t hiconf = 0;
    for (std::size_t a = 0; a < akas.size(); ++a) {
        // The main address answers to links without an AKA, not to links that name it. A link
        // naming 1:2/3 is therefore matched only if an alias repeats that address.
        FIDOADR match = a == 0 ? kNone : akas[a];
        for (const KAVRIN_USER& l : links) {
            if (l.akazone != match.zone || l.akanet != match.net || l.akanode != match.node ||
                l.akapoint != match.point) {
                continue;
            }
            for (unsigned n = 0; n < kMailerAreaCount; ++n) {
                if (!is_connected(l, n)) {
                    continue;
                }
                // find_if stops at the first entry with this area number, so of {0, 2} and {0, 1}
                // the conference is 2.
                auto area = std::find_if(areas.begin(), areas.end(),
                                         [&](const AreaOf& x) { return x.kv_area == n; });
                // Besides leaving out passthru areas, this keeps the conference within the table
                // before it is used as an index.
                if (area == areas.end() || area->conference >= 10000) {
                    continue;
                }
                // The first AKA to claim a conference keeps it; later passes find a non-zero entry
                // and leave it.
                if ((*confs)[area->conference] == 0) {
                    (*confs)[area->conference] = static_cast<std::uint16_t>(a + 1);
                }
                // The highest conference rises even when another AKA already owns it, since this
                // line stands outside the ownership test.
                hiconf = std::max(hiconf, area->conference);
            }
        }
    }
    // The texts come from the same ConferenceTexts class that the project provides, so this
    // reference checks who owns a conference and not how ranges are spelled.
    const ConferenceTexts lists(*confs, hiconf);
    std::vector<std::string> texts;
    for (std::size_t a = 0; a < akas.size(); ++a) {
        char field[70] = {};
        lists.conference_text(static_cast<std::uint16_t>(a + 1), field);
        texts.emplace_back(field);
    }
    return texts;
}

TEST(ReadAkaTest, OnePassOverTheLinksMatchesThePassPerAka) {
    // The fixed seed repeats the same 40 rounds on each run, so a reported round number can be
    // reproduced.
    std::mt19937 random(77);
    for (int round = 0; round < 40; ++round) {
        std::vector<FIDOADR> aliases;
        // Up to three aliases share three point numbers, so repeated aliases and an alias equal to
        // the main address turn up often. Those are the cases where list order decides.
        for (unsigned k = random() % 4; k > 0; --k) {
            aliases.push_back(
                {1, 2, 3, static_cast<std::uint16_t>(random() % 3)});  // 1:2/3 is the main address
        }
        std::vector<KAVRIN_USER> links;
        for (unsigned k = random() % 6; k > 0; --k) {
            std::vector<unsigned> selected;
            for (unsigned j = random() % 6; j > 0; --j) {
                selected.push_back(random() % 12);
            }
            // About a third of the links name no AKA. The rest draw from the same three addresses
            // as the aliases, so some of them match nothing.
            FIDOADR aka = random() % 3 == 0
                              ? kNone
                              : FIDOADR{1, 2, 3, static_cast<std::uint16_t>(random() % 3)};
            links.push_back(link({5, 5, static_cast<std::uint16_t>(k), 0}, aka, selected));
        }
        std::vector<AreaOf> areas;
        // Area numbers are drawn with repeats from the 12 that links can select, which exercises
        // the first-match lookup as well as areas missing from the list. About one in five is
        // passthru.
        for (unsigned k = random() % 12; k > 0; --k) {
            areas.push_back(
                {static_cast<std::uint16_t>(random() % 12),
                 static_cast<std::uint16_t>(random() % 5 == 0 ? kPassthru : random() % 15)});
        }
        Board board;
        prepare(board, kMain, aliases, links, areas);
        // An empty KALIAS.DAT would leave no table to compare. The alias 7:7/7.7 is named by no
        // link, so it adds a record with an empty list and does not disturb the others.
        if (aliases.empty()) {
            board.write_records("KAVRIN/KALIAS.DAT", std::vector<KAVRIN_AKA>{alias({7, 7, 7, 7})});
            aliases.push_back({7, 7, 7, 7});
        }
        // The reference needs the main address at position 0, because that position is what it
        // treats as the main address.
        std::vector<FIDOADR> akas = {kMain};
        akas.insert(akas.end(), aliases.begin(), aliases.end());
        ASSERT_EQ(read_aka(board.context()), 0);
        ASSERT_EQ(conference_texts(board.read("CVL/FIDO/AKAS.DAT")),
                  literal_assignment(akas, links, areas))
            << "round " << round;
    }
}

TEST(ReadAkaTest, Failures) {
    struct Case {
        std::string name;
        // Null where the row needs nothing but a failing allocation.
        void (*prepare)(Board&);
        std::size_t fail_allocation;  // 0: none; 1, 2 the buffers, 3 on the nodes
        int status;
        std::string output;
        std::string warning;       // the step's own line on standard error, without "kvtocvl: "
        std::string missing = {};  // the file whose failed open's reason follows it
        bool replaced = false;     // it failed to be replaced (a directory stands there)
    };
    const std::string listed = "AKA\n1:2/3\n1:2/3.4\n";
    // The rows follow the step's progress, so the expected output grows down the table: a failed
    // buffer prints nothing, a failed alias node comes after the main address. An empty KALIAS.DAT
    // is the one row with status 0. In the last row 9999 alias records and the main address make
    // 10000 AKAS, one more than is accepted.
    for (const Case& c : std::vector<Case>{
             {"alias buffer", nullptr, 1, 1, "", "could not allocate memory for the AKA table"},
             {"link buffer", nullptr, 2, 1, "", "could not allocate memory for the AKA table"},
             {"NODE1.CFG missing", [](Board& b) { b.remove("KAVRIN/NODE1.CFG"); }, 0, 1,
              "Could not open C:\\KAVRIN\\NODE1.CFG.\n", "", "KAVRIN/NODE1.CFG"},
             {"main address node", nullptr, 3, 1, "AKA\nCould not allocate memory for pAddress",
              ""},
             {"alias node", nullptr, 4, 1, "AKA\n1:2/3\nCould not allocate memory for pAddress",
              ""},
             {"KALIAS.DAT missing", [](Board& b) { b.remove("KAVRIN/KALIAS.DAT"); }, 0, 1,
              "AKA\n1:2/3\nCould not open C:\\KAVRIN\\KALIAS.DAT.\n", "", "KAVRIN/KALIAS.DAT"},
             {"KALIAS.DAT empty", [](Board& b) { b.write("KAVRIN/KALIAS.DAT", {}); }, 0, 0,
              "AKA\n1:2/3\n", "C:\\KAVRIN\\KALIAS.DAT is empty: AKAS.DAT is not written"},
             {"KECHOASN.DAT missing", [](Board& b) { b.remove("KAVRIN/KECHOASN.DAT"); }, 0, 1,
              listed, "could not open C:\\KAVRIN\\KECHOASN.DAT: AKAS.DAT is not written",
              "KAVRIN/KECHOASN.DAT"},
             {"AKAS.DAT cannot be created",
              [](Board& b) { std::filesystem::create_directories(b.host("CVL/FIDO/AKAS.DAT")); }, 0,
              1, listed + "Could not open C:\\CVL\\FIDO\\AKAS.DAT.\n", "", "CVL/FIDO/AKAS.DAT",
              true},
             {"too many AKAs", [](Board& b) { b.write("KAVRIN/KALIAS.DAT", Bytes(97 * 9999, 0)); },
              0, 1, "AKA\n1:2/3\nToo many AKAs in C:\\KAVRIN\\KALIAS.DAT.\n", ""},
         }) {
        Board board;
        prepare(board, kMain, {kPoint}, {link({2, 280, 1, 0}, kNone, {1})}, {{1, 1}});
        RunContext& ctx = board.context();
        // The row's change comes after the common setup, which would otherwise write the removed
        // or damaged file again.
        if (c.prepare != nullptr) {
            c.prepare(board);
        }
        // Arming comes after prepare, so the area node made there is not counted and number 1 is
        // the step's first buffer.
        if (c.fail_allocation != 0) {
            board.memory.fail_at(c.fail_allocation);
        }
        EXPECT_EQ(read_aka(ctx), c.status) << c.name;
        EXPECT_EQ(board.console.output(), c.output) << c.name;
        std::string errors = c.warning.empty() ? "" : "kvtocvl: " + c.warning + "\n";
        if (c.replaced) {
            errors +=
                "kvtocvl: cannot replace " + board.host_text(c.missing) + ": Is a directory\n";
        } else if (!c.missing.empty()) {
            errors += board.missing_line(c.missing);
        }
        EXPECT_EQ(board.console.errors(), errors) << c.name;
        // In the row where a directory stands in the way, the path exists by design, so a
        // directory does not count as a written table. The check also covers the empty alias file,
        // which ends with status 0.
        EXPECT_FALSE(board.exists("CVL/FIDO/AKAS.DAT") &&
                     !std::filesystem::is_directory(board.host("CVL/FIDO/AKAS.DAT")))
            << c.name;
        // The area node still belongs to the context after a failure. Only once cleanup has
        // released it can the expected count be zero.
        cleanup(ctx);
        EXPECT_EQ(board.memory.live_blocks(), 0u) << c.name;
    }
}

TEST(ReadAkaTest, AsManyAkasAsTheOwnerNumbersAllow) {
    Board board;
    prepare(board, kMain, {}, {}, {});
    // 9998 alias records of 97 bytes plus the main address make 9999 AKAs, the largest number that
    // passes. The Failures test has the same file with one more record, which is refused.
    board.write("KAVRIN/KALIAS.DAT", Bytes(97 * 9998, 0));
    EXPECT_EQ(read_aka(board.context()), 0);
    EXPECT_EQ(board.read("CVL/FIDO/AKAS.DAT").size(), 2u + 92 * 9999);
}

}  // namespace
}  // namespace kvtocvl
