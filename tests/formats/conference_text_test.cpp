// Tests of the conference list texts: runs, singles, owners
// and the longest texts.
// May use formats and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/conference_text.h"

namespace kvtocvl {
namespace {

// Conferences left out of the map keep 0, which means no owner; they go to owner 1, the first to
// ask.
std::unique_ptr<OwnershipTable> table_of(const std::map<unsigned, std::uint16_t>& owner_of) {
    auto table = std::make_unique<OwnershipTable>();
    table->fill(0);
    for (const auto& [conference, owner] : owner_of) {
        (*table)[conference] = owner;
    }
    return table;
}

// The texts of owners 1 to `owners`.
std::vector<std::string> texts(const std::map<unsigned, std::uint16_t>& owner_of,
                               std::uint16_t hiconf, unsigned owners) {
    // The table is a temporary that is destroyed at the end of this statement, so ConferenceTexts
    // must take what it needs in its constructor and keep no reference to it.
    const ConferenceTexts lists(*table_of(owner_of), hiconf);
    std::vector<std::string> result;
    for (unsigned owner = 1; owner <= owners; ++owner) {
        char field[70];
        // Filling with a nonzero byte lets the loop below prove that conference_text itself clears
        // the rest of the field. A text can be at most 69 characters, as the string is read up to
        // a NUL within the 70 bytes.
        std::memset(field, 0x5A, sizeof field);
        lists.conference_text(static_cast<std::uint16_t>(owner), field);
        std::string text(field);
        for (std::size_t i = text.size(); i < sizeof field; ++i) {
            EXPECT_EQ(field[i], '\0') << "the field is zero after the text";
        }
        result.push_back(text);
    }
    return result;
}

// The board's own procedure, conference by conference: owner k, asked after
// owners 1 to k - 1, takes every conference whose entry is at most k and marks
// it taken.
std::string literal_text(OwnershipTable& table, unsigned hiconf, unsigned owner) {
    // Entry 0 passes for any owner, which is how unowned conferences fall to owner 1. The method
    // relies on kTaken being greater than every owner asked for, or a listed conference would be
    // claimed again.
    auto belongs = [&](unsigned c) { return table[c] <= owner; };
    std::string text;
    for (unsigned c = 1; c <= hiconf; ++c) {
        if (!belongs(c)) {
            continue;
        }
        std::string number = std::to_string(c);
        // A number may bring the text to 69 characters, but a dash or space is added only below
        // 68. A number that does not fit is dropped whole, while a shorter one or a separator may
        // still follow.
        if (text.size() + number.size() < 70) {
            text += number;
        }
        // Marked even when its number did not fit, so a conference cut from one owner's text does
        // not turn up in the next owner's.
        table[c] = kTaken;
        if (c < hiconf && belongs(c + 1)) {
            if (text.size() < 68) {
                text += '-';
            }
            // Testing c < hiconf first keeps the run from going past hiconf. The loop leaves c on
            // the last conference of the run, and the outer loop then steps beyond it.
            while (c < hiconf && belongs(c + 1)) {
                table[++c] = kTaken;
            }
            number = std::to_string(c);
            if (text.size() + number.size() < 70) {
                text += number;
            }
        }
        if (text.size() < 68) {
            text += ' ';
        }
    }
    return text;
}

std::string numbers(unsigned from, unsigned to, unsigned step) {
    std::string text;
    for (unsigned n = from; n <= to; n += step) {
        text += std::to_string(n) + " ";
    }
    return text;
}

TEST(ConferenceTextTest, RunsSinglesAndOwners) {
    struct Case {
        std::string name;
        std::map<unsigned, std::uint16_t> owner_of;
        std::uint16_t hiconf;
        std::vector<std::string> texts;
    };
    std::map<unsigned, std::uint16_t> odd_even;
    for (unsigned c = 1; c <= 199; ++c) {
        odd_even[c] = c % 2 == 1 ? 1 : 2;
    }
    // Owner 1: "1 3 5 7 9 " and 19 two-digit items make 67 characters, then
    // the run 101-105; owner 2 holds everything between.
    std::map<unsigned, std::uint16_t> long_then_run;
    for (unsigned c = 1; c <= 47; c += 2) {
        long_then_run[c] = 1;
    }
    for (unsigned c = 101; c <= 105; ++c) {
        long_then_run[c] = 1;
    }
    // try_emplace leaves existing entries alone, so only the conferences not yet given to owner 1
    // go to owner 2.
    for (unsigned c = 1; c <= 120; ++c) {
        long_then_run.try_emplace(c, 2);
    }
    std::string sixty_seven;
    sixty_seven = numbers(1, 47, 2);
    ASSERT_EQ(sixty_seven.size(), 67u);

    // In the three owners case 3, 4, 7 and 8 have no entry, so owner 1 gets them and 7-8 joins its
    // own 6 as "6-8". In the last case "101" would make 67 + 3 = 70 and is dropped, the dash still
    // fits at 67, then "105" and the closing space do not, which leaves a bare "-" at the end.
    for (const Case& c : std::vector<Case>{
             {"one run", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, 5, {"1-5 "}},
             {"unowned join owner 1", {{7, 2}}, 7, {"1-6 ", "7 "}},
             {"gap filled by owner 1", {{1, 1}, {3, 1}, {4, 2}}, 4, {"1-3 ", "4 "}},
             {"three owners",
              {{1, 2}, {2, 2}, {5, 2}, {6, 1}, {9, 2}},
              9,
              {"3-4 6-8 ", "1-2 5 9 ", ""}},
             {"hiconf 0", {{1, 1}, {2, 2}}, 0, {"", ""}},
             {"conference 0 never listed", {{0, 1}, {1, 2}}, 1, {"", "1 "}},
             {"a run stops at hiconf", {{3, 2}, {4, 2}, {5, 2}, {6, 2}}, 4, {"1-2 ", "3-4 "}},
             {"owner never asked for", {{2, 36}, {3, 65535}}, 3, {"1 ", ""}},
             {"69 and 68 characters",
              odd_even,
              199,
              {"1 3 5 7 9 11 13 15 17 19 21 23 25 27 29 31 33 35 37 39 41 43 45 47 49",
               "2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 32 34 36 38 40 42 44 46 48 "}},
             {"67 characters then a run", long_then_run, 120, {sixty_seven + "-"}},
         }) {
        // The number of expected texts also sets how many owners are asked, so an empty text at
        // the end of a case checks an owner with no conferences.
        std::vector<std::string> got =
            texts(c.owner_of, c.hiconf, static_cast<unsigned>(c.texts.size()));
        EXPECT_EQ(got, c.texts) << c.name;
    }
}

TEST(ConferenceTextTest, TheLongestTextsKeepTheirLength) {
    auto got = texts({}, 9999, 1);  // everything unowned: one run
    EXPECT_EQ(got, std::vector<std::string>{"1-9999 "});
    std::map<unsigned, std::uint16_t> alternate;
    for (unsigned c = 1; c <= 9999; ++c) {
        alternate[c] = c % 2 == 1 ? 1 : 2;
    }
    got = texts(alternate, 9999, 2);
    // The odd numbers reach 67 characters after "47 ", and "49" makes 69 with no room for a space.
    // The even ones end with "48 " at 68, where "50" would make 70.
    EXPECT_EQ(got[0].size(), 69u);
    EXPECT_EQ(got[1].size(), 68u);
}

TEST(ConferenceTextTest, SameTextsAsTheConferenceByConferenceProcedure) {
    // The seed is fixed and the numbers are reduced with %, so every run tests the same 200 tables
    // and a reported round can be repeated.
    std::mt19937 random(20261222);
    for (int round = 0; round < 200; ++round) {
        unsigned owners = 1 + random() % 6;
        unsigned hiconf = random() % 400;
        std::map<unsigned, std::uint16_t> owner_of;
        // Entries go up to three conferences beyond hiconf, so that some runs would continue past
        // it if the limit were ignored.
        for (unsigned c = 0; c <= hiconf + 3 && c < kConferenceLimit; ++c) {
            // With two owners pick is 0 to 4: 0 is unowned, 1 and 2 are asked for, 3 is an owner
            // just above them, and 4 becomes an entry from 65408 to 65535.
            unsigned pick = random() % (owners + 3);
            // 0: no owner; above `owners`: an owner never asked for
            owner_of[c] =
                static_cast<std::uint16_t>(pick == owners + 2 ? 65408 + random() % 128 : pick);
        }
        auto table = table_of(owner_of);
        std::vector<std::string> expected;
        // Owners must be asked in rising order on the same table, because each call marks what it
        // takes. texts builds its own table from owner_of, so these marks do not reach it.
        for (unsigned owner = 1; owner <= owners; ++owner) {
            expected.push_back(literal_text(*table, hiconf, owner));
        }
        EXPECT_EQ(texts(owner_of, static_cast<std::uint16_t>(hiconf), owners), expected)
            << "round " << round;
    }
}

}  // namespace
}  // namespace kvtocvl
