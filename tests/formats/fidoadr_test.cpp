// Tests of the "~FIDO~" user names: merge, split and back.
// May use formats and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "formats/fidoadr.h"

namespace kvtocvl {
namespace {

// Gives the four parts as one list of unsigned numbers, so that a single EXPECT_EQ compares a
// whole address and a failure prints all of it.
std::vector<unsigned> words(const FIDOADR& a) {
    return {a.zone, a.net, a.node, a.point};
}

TEST(FidoadrTest, MergeWritesTheUserNameForm) {
    struct Case {
        FIDOADR address;
        std::string name;
    };
    // Point 0 is left out of the name together with its dot, while zone, net and node are written
    // even when they are 0. The last row is the longest name, 29 characters.
    for (const Case& c :
         std::vector<Case>{{{1, 2, 3, 0}, "~FIDO~1:2/3"},
                           {{1, 2, 3, 4}, "~FIDO~1:2/3.4"},
                           {{0, 0, 0, 0}, "~FIDO~0:0/0"},
                           {{65535, 65535, 65535, 65535}, "~FIDO~65535:65535/65535.65535"}}) {
        EXPECT_EQ(fidoadr_merge(c.address), c.name);
        LinkNameText text;
        EXPECT_EQ(fidoadr_merge(c.address, text), c.name);  // the longest fills the text
    }
    EXPECT_EQ(console_address({1, 2, 3, 0}), "1:2/3\n");
    EXPECT_EQ(console_address({1, 2, 3, 4}), "1:2/3.4\n");
}

TEST(FidoadrTest, SplitParsesTheAddressPart) {
    struct Case {
        std::string text;
        std::vector<unsigned> words;
    };
    // Each part is kept modulo 65536, so 70000 gives 4464 and -3 gives 65533. The last row shows
    // that split does not skip the prefix: "~FIDO~1" is no number, and the zone reads as 0.
    for (const Case& c : std::vector<Case>{
             {"1:2/3.4", {1, 2, 3, 4}},
             {"1:2/3            ", {1, 2, 3, 0}},
             {"3", {0, 0, 3, 0}},
             {"12/34", {0, 12, 34, 0}},
             {"1:2", {1, 0, 1, 0}},  // no "/": the node is read from the start
             {"1:/5", {1, 0, 5, 0}},
             {"1:2/-3", {1, 2, 65533, 0}},
             {"70000:1/2", {4464, 1, 2, 0}},
             {"", {0, 0, 0, 0}},
             {"/7", {0, 0, 7, 0}},
             {" +2:280/1.-1", {2, 280, 1, 65535}},
             {"99999999999999999999:1/1", {65535, 1, 1, 0}},  // 10^20 - 1 modulo 65536
             {"~FIDO~1:2/3", {0, 2, 3, 0}},
         }) {
        EXPECT_EQ(words(fidoadr_split(c.text)), c.words) << c.text;
    }
}

TEST(FidoadrTest, SplitReadsBackWhatMergeWrote) {
    for (const FIDOADR& address :
         std::vector<FIDOADR>{{2, 280, 1, 0}, {2, 280, 2, 5}, {65535, 0, 65535, 1}}) {
        // Split expects the address alone, so the six characters of "~FIDO~" are cut off first.
        EXPECT_EQ(words(fidoadr_split(fidoadr_merge(address).substr(6))), words(address));
    }
}

}  // namespace
}  // namespace kvtocvl
